#pragma once

#include "biometrics/agendabiometriastore.h"
#include "biometrics/matchingstoreloader.h"
#include "biometrics/tbiometriaagendaevents.h"

#include <QObject>
#include <atomic>
#include <functional>
#include <memory>

namespace q9::collection {
class TAgendaEvents;
}
namespace q9::db {
class TdmMain;
}
namespace q9::device {
class DeviceRegistry;
}
namespace q9::kernel {
class TKernel;
}
namespace q9::operations {
class OperationPool;
}

namespace q9::biometrics {

// The program's fingerprint services on the GUI thread: the distribution
// scheduler with its schedule rows, the biometric settings of the device
// library and the matching store. Due transfers run on the device's
// operation worker; what they change in the scheduler comes back here.
class BiometriaService : public QObject
{
    Q_OBJECT
public:
    BiometriaService(kernel::TKernel &kernel, device::DeviceRegistry &registry, operations::OperationPool &pool,
                     db::TdmMain &dm, const collection::TAgendaEvents &collection, RetryFiles files = RetryFiles(),
                     QObject *parent = nullptr);
    ~BiometriaService() override;
    // Shutdown: nothing fires any more and late reports of workers are dropped.
    void stop();

    TBiometriaAgendaEvents &scheduler() { return m_scheduler; }
    AgendaBiometriaStore &store() { return m_store; }

    // Every KV39 row into the scheduler; preparing runs once when there are rows.
    db::ExecResult loadSchedule(const std::function<void()> &preparing = {});
    // The search time limit and the security level of online verification.
    void applySettings(int searchTimeout, int securityLevel);
    MatchingStoreOutcome loadMatchingStore(const MatchingStoreLoader::Progress &progress = {});
    // The same on an operation worker with its own connection (a window's
    // request); `done` runs on this thread afterwards unless `context` is gone.
    // With `onlyWithTemplates` nothing is loaded or said while KV23 is empty
    // (after an employee was saved).
    void loadMatchingStoreOnWorker(QObject *context, std::function<void(const MatchingStoreOutcome &)> done,
                                   bool onlyWithTemplates = false);
    // A row the dialogs wrote, or a device that went.
    void addRow(const AgendaBiometriaRow &row) { m_scheduler.AddEntries(row.entry, row.days); }
    void removeDevice(int deviceCode) { m_scheduler.RemoveDevice(deviceCode); }

Q_SIGNALS:
    // From any thread; receivers on the GUI thread get them queued.
    void logLine(const QString &shown, q9::online::CorLog cor);
    void statusText(const QString &shown);

private:
    void run(const TEventoEnvio &entry);

    kernel::TKernel &m_kernel;
    device::DeviceRegistry &m_registry;
    operations::OperationPool &m_pool;
    db::TdmMain &m_dm;
    const collection::TAgendaEvents &m_collection;
    AgendaBiometriaStore m_store;
    TBiometriaAgendaEvents m_scheduler;
    // Cleared on destruction, so a worker's late report goes nowhere.
    std::shared_ptr<std::atomic<BiometriaService *>> m_self;
};

} // namespace q9::biometrics
