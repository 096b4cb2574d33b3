#pragma once

#include "core/callbackgate.h"
#include "device/tthreaddata.h"
#include "online/gravaregistroonline.h"
#include "online/processarequisicao.h"

#include <QList>
#include <QMutex>
#include <QObject>
#include <QThread>
#include <QWaitCondition>
#include <atomic>
#include <functional>
#include <memory>

namespace q9::core {
class Clock;
}
namespace q9::db {
class TdmMain;
class TQ9Options;
}
namespace q9::kernel {
class TKernel;
}

namespace q9::device {
class DeviceRegistry;
}

namespace q9::online {

class OnlineLog;
class ProcessaRequisicao;

// Receives the online events of the device library. Requests are decided on
// one dedicated thread with its own database connection, strictly one at a
// time in arrival order, those that wait together as one burst with one
// commit; status and records-waiting events are handled on the thread that
// owns the manager (the GUI thread), which owns the registry.
//
// The decision thread sees devices only as snapshots taken here whenever the
// registry reports a change.
class TVManagerOnline : public QObject
{
    Q_OBJECT
public:
    using DataModuleFactory = std::function<std::unique_ptr<db::TdmMain>()>;
    using StoreFactory = std::function<std::unique_ptr<OnlineStore>(OnlineStore::Balao balloon)>;

    // `store` replaces the record persistence (tests); by default punches go
    // through it. The data module is made on the decision thread.
    TVManagerOnline(kernel::TKernel &kernel, device::DeviceRegistry &registry, db::TQ9Options &options,
                    DataModuleFactory dataModule, const core::Clock &clock,
                    StoreFactory store = {}, QObject *parent = nullptr);
    ~TVManagerOnline() override;

    // The code of the device on that channel (and, on an RS-485 line, with
    // that number), or -1. Any thread.
    int IndiceEquipamento(int threadIndex, int number) const;
    std::shared_ptr<const device::TThreadData> LocalizaEquipamento(int threadIndex, int number) const;

    OnlineLog &log() { return *m_log; }
    const OnlineTimings &timings() const { return m_timings; }
    // Takes new snapshots of every device (the registry's signals call it).
    void refreshDevices();
    void refreshDevice(int code);

    // Maintenance of the database file: the burst under way ends, requests
    // are left to their devices (as past their time-out) and the decision
    // thread's connection closes, until resume().
    void suspend();
    void resume() { m_suspended = false; }

Q_SIGNALS:
    // Records wait in a device and the options ask for an automatic collection.
    void CollectAutomatic(int code);
    // A device came up or went down: the status images are redrawn.
    void statusImagesChanged();
    // An open configuration dialog of the device refreshes its synchronisation indicator.
    void synchronisationChanged(int code);
    // The decision thread answered a burst of this many requests, and every
    // answer came back: its log lines are written, late answers taken back.
    void burstDecided(int requests);

private:
    // Any thread: queues the request's channel for the decision thread.
    void OnRegistro(int threadIndex);
    void drainQueue();
    // Decision thread: forgets the requests not taken yet.
    void dropQueued();
    // Wakes a burst waiting in its queue for a request (the state it waits on changed).
    void wakeWaiting();
    // Decision thread: the bursts whose answers all came back are settled.
    void settle();
    void OnStatus(int threadIndex, int deviceId, int status);
    void OnExistOff(int threadIndex, int qtRegs, int numRel);
    void showBalloon(const QString &text, core::BalloonKind kind, int seconds);

    using DeviceTable = QList<std::shared_ptr<const device::TThreadData>>;

    kernel::TKernel &m_kernel;
    device::DeviceRegistry &m_registry;
    db::TQ9Options &m_options;
    const core::Clock &m_clock;
    std::unique_ptr<OnlineLog> m_log;
    OnlineTimings m_timings;

    mutable QMutex m_tableMutex;
    std::shared_ptr<const DeviceTable> m_table;

    QMutex m_queueMutex;
    QList<int> m_queue;
    QWaitCondition m_queueChanged; // a request came, or what a burst waits for may have ended
    bool m_queueScheduled = false;    // a burst is queued to the decision thread
    std::atomic<bool> m_stopping{false};
    std::atomic<bool> m_suspended{false};

    // The library raises OnRegistro on its I/O thread: revoked before
    // anything it touches goes.
    core::CallbackGate m_requests;
    QThread m_thread;
    QObject *m_context = nullptr;                  // lives on the decision thread
    std::unique_ptr<db::TdmMain> m_dm;             // decision thread only
    std::unique_ptr<db::TdmMain> m_commitDm;       // decision thread only, the bursts' other connection
    std::unique_ptr<OnlineStore> m_store;          // decision thread only
    std::unique_ptr<ProcessaRequisicao> m_processor; // decision thread only
};

} // namespace q9::online
