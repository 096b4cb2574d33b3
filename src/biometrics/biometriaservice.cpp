/*
 * Owns the biometric schedule on its own thread. It loads KV39 rows into TBiometriaAgendaEvents,
 * and when an entry falls due, run hands it to the OperationPool, where a
 * BiometriaScheduledTransfer works on the worker's database connection. Results come back through
 * callbacks that post to the service via the shared m_self pointer; stop() clears it, so later
 * posts are dropped. The service also passes biometric settings to the kernel and loads the
 * matching store, either directly or on a worker.
 */
#include "biometrics/biometriaservice.h"

#include "biometrics/biometriascheduledtransfer.h"
#include "collection/tagendaevents.h"
#include "core/errorlog.h"
#include "core/notifier.h"
#include "device/deviceregistry.h"
#include "kernel/tkernel.h"
#include "operations/operationpool.h"

#include <QMetaObject>
#include <limits>

namespace q9::biometrics {

BiometriaService::BiometriaService(kernel::TKernel &kernel, device::DeviceRegistry &registry,
                                   operations::OperationPool &pool, db::TdmMain &dm,
                                   const collection::TAgendaEvents &collection, RetryFiles files, QObject *parent)
    : QObject(parent), m_kernel(kernel), m_registry(registry), m_pool(pool), m_dm(dm), m_collection(collection),
      m_store(dm, std::move(files)), m_scheduler(collection), m_self(std::make_shared<std::atomic<BiometriaService *>>(this))
{
    // Registered so TEventoEnvio can travel through queued signal connections.
    qRegisterMetaType<TEventoEnvio>();
    connect(&m_scheduler, &TBiometriaAgendaEvents::transferDue, this, &BiometriaService::run);
    // The registry deletes a device's KV39 rows with it; its entries go here.
    connect(&m_registry, &device::DeviceRegistry::deviceRemoved, this, &BiometriaService::removeDevice);
}

BiometriaService::~BiometriaService()
{
    // Clears m_self before the members go, so work still queued on the pool posts nothing to a
    // destroyed service.
    stop();
}

void BiometriaService::stop()
{
    m_scheduler.stop();
    *m_self = nullptr;
}

db::ExecResult BiometriaService::loadSchedule(const std::function<void()> &preparing)
{
    // Stopped while the weekly entries are rebuilt, then started again. On a read error the
    // scheduler stays stopped.
    m_scheduler.stop();
    m_scheduler.RemoveWeekly();
    const auto rows = m_store.rows();
    if (!rows)
        return db::ExecResult::failure(rows.error);
    // preparing is called only when there are rows to load.
    if (!rows.value.isEmpty() && preparing)
        preparing();
    for (const AgendaBiometriaRow &row : rows.value)
        addRow(row);
    m_scheduler.start();
    return db::ExecResult::success();
}

void BiometriaService::applySettings(int searchTimeout, int securityLevel)
{
    m_kernel.DefineModoBio(searchTimeout);
    m_kernel.DefineNivelBio(securityLevel);
}

MatchingStoreOutcome BiometriaService::loadMatchingStore(const MatchingStoreLoader::Progress &progress)
{
    return MatchingStoreLoader(m_dm, m_kernel).LoadMatchingStore(progress);
}

void BiometriaService::loadMatchingStoreOnWorker(QObject *context,
                                                 std::function<void(const MatchingStoreOutcome &)> done,
                                                 bool onlyWithTemplates)
{
    // A key no device has: loads run one after the other, beside device work.
    constexpr int kMatchingStoreKey = std::numeric_limits<int>::min();
    // Shared by the worker and the completion callback. done receives a default outcome when
    // onlyWithTemplates is set and SemDigitais reports true, because the load is then skipped.
    auto outcome = std::make_shared<MatchingStoreOutcome>();
    kernel::TKernel *kernel = &m_kernel;
    m_pool.enqueue(kMatchingStoreKey,
                   [outcome, kernel, onlyWithTemplates](db::TdmMain &dm) {
                       MatchingStoreLoader loader(dm, *kernel);
                       if (!onlyWithTemplates || !loader.SemDigitais())
                           *outcome = loader.LoadMatchingStore();
                   },
                   context, [outcome, done = std::move(done)] { done(*outcome); });
}

void BiometriaService::run(const TEventoEnvio &entry)
{
    // A copy, so the transfer works on the device as it was when the entry fired.
    const std::optional<device::TThreadData> device = m_registry.snapshot(entry.deviceCode);
    if (!device) {
        // The device went: its rows went with it.
        m_scheduler.RemoveDevice(entry.deviceCode);
        return;
    }
    const device::TThreadData snapshot = *device;
    const std::shared_ptr<std::atomic<BiometriaService *>> self = m_self;
    // Runs fn on the GUI thread while the service lives.
    auto post = [self](std::function<void(BiometriaService &)> fn) {
        // Checked twice, before queuing and again on the service's thread, because stop() may run
        // in between.
        if (BiometriaService *s = self->load())
            QMetaObject::invokeMethod(s, [self, fn] {
                if (BiometriaService *alive = self->load())
                    fn(*alive);
            }, Qt::QueuedConnection);
    };
    // Only pointers and a copy of RetryFiles cross to the worker, which builds its own repository
    // and store on its dm.
    kernel::TKernel *lib = &m_kernel;
    const core::Clock *clock = &m_collection.clock();
    const RetryFiles files = m_store.files();
    // The pool key combines the device code and the thread index.
    m_pool.enqueue(operations::OperationPool::chave(entry.deviceCode, snapshot.threadIndex),
                   [entry, snapshot, post, lib, clock, files](db::TdmMain &dm) {
                       TemplateRepository repo(dm);
                       AgendaBiometriaStore store(dm, files);
                       TransferReporter reporter;
                       reporter.log = [post](const BioLogLine &l) {
                           post([l](BiometriaService &s) { Q_EMIT s.logLine(l.text, l.cor); });
                       };
                       reporter.status = [post](const QString &t) {
                           post([t](BiometriaService &s) { Q_EMIT s.statusText(t); });
                       };
                       // Corrupt data is logged at once on the worker; the balloon waits for the
                       // service's thread.
                       reporter.corrupt = [post](const QString &t) {
                           core::LogText(t);
                           post([t](BiometriaService &) {
                               core::Notifier::instance().showBalloon(QString(), t, core::BalloonKind::Info, 20);
                           });
                       };
                       // Schedule changes found on the worker are applied through post, never
                       // directly from the worker.
                       ScheduleSink sink{
                           [post](const AgendaBiometriaRow &row) { post([row](BiometriaService &s) { s.addRow(row); }); },
                           [post](int key) { post([key](BiometriaService &s) { s.m_scheduler.RemoveRow(key); }); }};
                       BiometriaScheduledTransfer(*lib, repo, store, sink, *clock, reporter)
                           .TransferScheduled(entry, snapshot);
                   });
}

} // namespace q9::biometrics
