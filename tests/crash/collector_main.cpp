// A collecting process the crash test can kill at any moment: it opens the
// database the connection settings name (VELMARQ9_CONFIG_DIR), prepares the
// record store as the program does at start-up, then collects every device
// once, the devices in parallel on the two operation workers.
//
//   crash_collector <user data folder>
//
// stdout, one line each, flushed at once so the killer sees them in time:
//   ready                       store prepared, collections starting
//   packet <code> <i> <n>       packet i of n of a device begins
//   done <code> <state> <collected> <left>
//   log <code> <the collection's last report line>
// Exit 0 when every collection ended in success or found nothing, 1 when one
// failed, 2 when the database could not be opened.

#include "core/clock.h"
#include "core/notifier.h"
#include "core/paths.h"
#include "db/tconnectionmonitor.h"
#include "db/tdmmain.h"
#include "device/deviceregistry.h"
#include "operations/operationpool.h"
#include "kernel/tkernel.h"
#include "collection/collectionservice.h"
#include "records/recordstartup.h"

#include <QCoreApplication>
#include <QMutex>
#include <QSet>
#include <QTimer>
#include <cstdio>

namespace {

QMutex outputMutex;

void say(const QString &line)
{
    QMutexLocker lock(&outputMutex);
    std::fputs(qPrintable(line + QLatin1Char('\n')), stdout);
    std::fflush(stdout);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (argc < 2) {
        std::fputs("usage: crash_collector <user data folder>\n", stderr);
        return 2;
    }
    q9::core::Paths::overrideUserDataDir(QString::fromLocal8Bit(argv[1]));
    // Start-up installs the default layout from here, as from the installed program.
    q9::core::Paths::overrideShippedDataDir(QStringLiteral(CRASH_SHIPPED_DIR));
    q9::core::HeadlessNotifier notifier([](const QString &text) { say(QStringLiteral("note ") + text); });
    q9::core::Notifier::install(&notifier);

    q9::db::TConnectionMonitor monitor;
    auto dm = std::make_unique<q9::db::TdmMain>(monitor);
    const q9::db::DbResult connected = dm->Connect();
    if (!connected) {
        say(QStringLiteral("error ") + connected.error);
        return 2;
    }
    for (const QString &failure : q9::records::RecordStartup::Prepare(*dm))
        say(QStringLiteral("startup ") + failure);

    q9::kernel::TKernel kernel;
    q9::device::DeviceRegistry registry(*dm, kernel);
    if (!registry.CarregaEquipamentos()) {
        say(QStringLiteral("error devices not loaded"));
        return 2;
    }
    auto pool = std::make_unique<q9::operations::OperationPool>(
        [&monitor] {
            auto workerDm = std::make_unique<q9::db::TdmMain>(monitor);
            workerDm->Connect();
            return workerDm;
        },
        2);
    q9::collection::CollectionService service(kernel, registry, *pool,
                                           [] { return q9::db::Q9OptionsData{}; },
                                           q9::core::Clock::system());

    using q9::collection::CollectionService;
    QObject::connect(&service, &CollectionService::packetProgress, &service,
                     [](int code, int index, int count) {
                         say(QStringLiteral("packet %1 %2 %3").arg(code).arg(index).arg(count));
                     }, Qt::DirectConnection);

    QSet<int> pending;
    bool allGood = true;
    QObject::connect(&service, &CollectionService::collectionFinished, &app,
                     [&](int code, const q9::collection::CollectionOutcome &out) {
                         say(QStringLiteral("done %1 %2 %3 %4").arg(code).arg(out.estado)
                                 .arg(out.coletados).arg(out.restantes));
                         if (!out.log.isEmpty())
                             say(QStringLiteral("log %1 %2").arg(code).arg(out.log.last().texto));
                         allGood = allGood && (out.estado == q9::collection::ColetaSucesso
                                               || out.estado == q9::collection::ColetaSemRegistros);
                         pending.remove(code);
                         if (pending.isEmpty())
                             app.exit(allGood ? 0 : 1);
                     });

    QTimer::singleShot(0, &app, [&] {
        say(QStringLiteral("ready"));
        for (int code : registry.codes()) {
            if (service.AddCollection(code, false))
                pending.insert(code);
            else
                say(QStringLiteral("refused %1").arg(code));
        }
        if (pending.isEmpty())
            app.exit(1);
    });
    const int rc = app.exec();
    pool.reset();   // the workers end before the service and registry go
    q9::core::Notifier::install(nullptr);
    return rc;
}
