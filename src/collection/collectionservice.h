#pragma once

#include "core/notifier.h"
#include "db/tq9options.h"
#include "collection/eventcollection.h"
#include "collection/recordcollection.h"

#include <QMap>
#include <QMutex>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <atomic>
#include <functional>
#include <memory>
#include <optional>

namespace q9::device {
class DeviceRegistry;
}
namespace q9::operations {
class OperationPool;
class TProgressManager;
}
namespace q9::kernel {
class TKernel;
}
namespace q9::core {
class Clock;
}

namespace q9::collection {

class TAgendaEvents;

// Starts record collections (menu, "Coletar todos agora", the scheduler,
// automatic collection) on the operation workers and reports them, by device
// code, through signals on the GUI thread. Holds the RS-485 rule: devices on
// one line share a channel, so only one of them collects at a time.
class CollectionService : public QObject
{
    Q_OBJECT
public:
    using OptionsSource = std::function<db::Q9OptionsData()>;

    // What a click on a collection's balloon does.
    enum class BalloonAction { None, OutputList, CancelRetries };
    Q_ENUM(BalloonAction)

    CollectionService(kernel::TKernel &kernel, device::DeviceRegistry &registry,
                      operations::OperationPool &pool, OptionsSource options,
                      const core::Clock &clock, QObject *parent = nullptr);
    ~CollectionService() override;

    // False when refused: unknown device, already collecting, or a line busy
    // with another collection (then a retry in 2 minutes is asked). A device
    // that keeps an AFD gets the event collection: scheduled at once, else
    // after its dialog (eventParametersRequested).
    bool AddCollection(int deviceCode, bool agendada);
    // A device that keeps an AFD: the event collection, with the parameters
    // of its dialog, or (none) those stored for the device, as scheduled.
    bool AddEventCollection(int deviceCode, std::optional<TColetaEventosParams> params);
    // Records waiting and "Operação ao detectar registros" = automatic.
    void CollectAutomatic(int deviceCode);
    // A due entry of the collection schedule.
    void CollectScheduled(int deviceCode);
    // "Recuperar registros": asks, then restores the devices' last deleted records.
    void RecoverRecords(const QList<int> &deviceCodes);

    // Retries go to the scheduler, and their balloon offers to cancel them.
    void setScheduler(TAgendaEvents *agenda);
    // Running collections are the progress targets of their devices.
    void setProgress(operations::TProgressManager *progress);
    // Opens the list of output files; until it is set, no balloon offers it.
    void setOutputListWindow(std::function<void()> open) { m_openOutputList = std::move(open); }

    void Abort(int deviceCode);
    void AbortAll();
    bool isCollecting(int deviceCode) const { return m_running.contains(deviceCode); }
    int runningCount() const { return int(m_running.size()); }

Q_SIGNALS:
    void collectionStarted(int deviceCode, bool agendada);
    void statusChanged(int deviceCode, const QString &text);
    void packetProgress(int deviceCode, int index, int count);
    // The library's progress of the packet in hand (bytes of bytesMax).
    void byteProgress(int deviceCode, int bytes, int bytesMax);
    void storeProgress(int deviceCode, int index, int count);
    void logLine(int deviceCode, const QString &text, q9::collection::CorRelatorio cor);
    void mainStatusChanged(const QString &text);
    // The scheduler adds a one-off collection of the device this many minutes ahead.
    void retryRequested(int deviceCode, int minutes);
    void collectionFinished(int deviceCode, const q9::collection::CollectionOutcome &outcome);
    // A manual or automatic collection of a device that keeps an AFD: the
    // event-collection dialog asks its parameters, then calls AddEventCollection.
    void eventParametersRequested(int deviceCode);
    // From a worker; shown by the notifier on the GUI thread, in order.
    void balloonRequested(const QString &title, const QString &text, q9::core::BalloonKind kind, int seconds,
                          q9::collection::CollectionService::BalloonAction action);

private:
    struct Running
    {
        int threadIndex = -1;
        std::shared_ptr<std::atomic<bool>> abort;
        bool eventos = false;
        std::shared_ptr<QObject> progress;   // the device's progress target while it runs
    };

    // Registers a running collection and makes it its device's progress target.
    void track(int deviceCode, Running running);
    void showBalloon(const QString &title, const QString &text, core::BalloonKind kind, int seconds,
                     BalloonAction action);
    // The retry's balloon, whose click cancels every retry the scheduler holds.
    void offerRetryCancel(int deviceCode, const CollectionOutcome &outcome);

    void finish(int deviceCode, const CollectionOutcome &outcome);
    // In normal mode, where the event log is hidden, a failure becomes a balloon.
    void tellFailure(int deviceCode, const CollectionOutcome &outcome);
    static constexpr int kFailureBalloonSeconds = 30;
    static constexpr int kRetryBalloonSeconds = 30;

    // What a worker reports through: the service may go while a job runs
    // (shutdown), so jobs reach it only through this, under its lock.
    struct Relay
    {
        QMutex mutex;
        CollectionService *owner = nullptr;
    };
    template <typename Emit>
    static void relay(const std::shared_ptr<Relay> &r, Emit &&send);

    kernel::TKernel &m_kernel;
    device::DeviceRegistry &m_registry;
    operations::OperationPool &m_pool;
    OptionsSource m_options;
    const core::Clock &m_clock;
    QMap<int, Running> m_running;
    // Devices that announced records while their collection ran: the count it
    // began with may not hold them, so they are collected again once it ends.
    QSet<int> m_announced;
    QPointer<TAgendaEvents> m_agenda;
    QPointer<operations::TProgressManager> m_progress;
    std::function<void()> m_openOutputList;
    std::shared_ptr<Relay> m_relay = std::make_shared<Relay>();
};

} // namespace q9::collection
