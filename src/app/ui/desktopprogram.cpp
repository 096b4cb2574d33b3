/*
 * Runs the desktop program from the application object to its exit code. `decideInstance` settles
 * whether this process runs, exits, or has stopped a running service to take its place. Then come
 * the component check, the optional demo fleet and the recorded mode. Inside an inner scope a
 * `ProgramCore` feeds the splash, opens the database and starts the services. The main window is
 * wired to the guard, the signal watcher and the session manager, and the event loop runs. After
 * the scope the guard is released and a taken-over service is restarted. Each return uninstalls
 * the notifier.
 */
#include "app/ui/desktopprogram.h"

#include "app/demofleet.h"
#include "app/instanceguard.h"
#include "app/logoffdecision.h"
#include "app/programcore.h"
#include "app/requiredcomponents.h"
#include "app/tstartq9.h"
#include "app/ui/tfrmprincipal.h"
#include "app/ui/tfrmsplash.h"
#include "app/unixsignalwatcher.h"
#include "core/errorlog.h"
#include "core/notifier.h"
#include "core/processinfo.h"
#include "core/translate.h"
#include "core/ui/guinotifier.h"
#include "device/deviceregistry.h"
#include "operations/operationpool.h"
#include "kernel/tkernel.h"

#include <QApplication>
#include <QPointer>
#include <QSessionManager>
#include <QTimer>

#include <csignal>

namespace q9::app::ui {

namespace {

const QString kTakeOver = QStringLiteral(
    "O software está sendo executado em modo serviço.\rDeseja finalizar o serviço e iniciar o Velmar Configurações Q9?");

enum class Decision { Run, TookOver, Exit0, Exit1 };

// A running desktop is raised; a running service may hand over.
Decision decideInstance(InstanceGuard &guard)
{
    // Acquired runs here; Failed exits with 1.
    switch (guard.tryAcquire()) {
    case InstanceGuard::Acquire::Acquired:
        return Decision::Run;
    case InstanceGuard::Acquire::Failed:
        return Decision::Exit1;
    case InstanceGuard::Acquire::HeldByOther:
        break;
    }
    // Another desktop instance is asked to show its window, and this one ends with 0.
    if (guard.runningMode() != InstanceGuard::kService) {
        guard.sendToRunning(InstanceGuard::kRaise);
        return Decision::Exit0;
    }
    // Any answer but Yes leaves the service running and ends this process with 0.
    if (core::fncMensagem(kTakeOver, core::BoxKind::InfoYesNoCancel) != core::BoxButton::Yes)
        return Decision::Exit0;
    guard.sendToRunning(InstanceGuard::kQuit);
    // The service must release the lock first; otherwise this process ends with 1 after a warning.
    if (!guard.waitUntilFree()) {
        core::fncMensagem(QStringLiteral("O serviço não terminou. Tente novamente mais tarde."),
                          core::BoxKind::WarningOk);
        return Decision::Exit1;
    }
    return Decision::TookOver;
}

// The demo fleet's devices answer once their channels are open: receive
// each one's configuration on its worker so it becomes confirmed.
void confirmDemoDevices(ProgramCore &core, const QList<int> &codes)
{
    for (int code : codes) {
        const std::optional<device::TThreadData> rec = core.registry()->snapshot(code);
        // A code the registry does not know is skipped.
        if (!rec)
            continue;
        // The job owns its own copy of the record, independent of this loop.
        auto snapshot = std::make_shared<device::TThreadData>(*rec);
        kernel::TKernel *kernel = core.kernel();
        device::DeviceRegistry *registry = core.registry();
        // The job is keyed by device code and thread index. Afterwards the registry reloads that
        // code so the confirmed state shows.
        core.pool()->enqueue(operations::OperationPool::chave(code, rec->threadIndex),
                             [kernel, snapshot](db::TdmMain &dm) { DemoFleet::Confirma(*kernel, dm, *snapshot); },
                             registry, [registry, code] { registry->reload(code); });
    }
}

} // namespace

int DesktopProgram::run(int &argc, char **argv, const QStringList &args)
{
    // Before any thread exists (the display connection starts some), so no
    // thread of the toolkit or the database engine receives them.
    UnixSignalWatcher::blockEarly({SIGTERM, SIGINT});
    QApplication app(argc, argv);
    app.setApplicationName(QStringLiteral("VelmarQ9"));
    // Hiding or closing windows does not end the loop; only the window's `finished` or an explicit
    // exit does.
    app.setQuitOnLastWindowClosed(false);
    auto *unixSignals = new UnixSignalWatcher({SIGTERM, SIGINT}, &app);

    core::ui::GuiNotifier notifier;
    core::Notifier::install(&notifier);

    InstanceGuard guard(InstanceGuard::kDesktop);
    const Decision decision = decideInstance(guard);
    if (decision == Decision::Exit0 || decision == Decision::Exit1) {
        core::Notifier::install(nullptr);
        return decision == Decision::Exit0 ? 0 : 1;
    }
    // The user stopped the service to work here: it comes back at exit.
    const bool restartServiceOnExit = decision == Decision::TookOver;

    const bool serviceArg = core::ProcessInfo::isServiceMode();
    // The QPointer turns null if the splash is destroyed, so every later use checks it first.
    QPointer<TfrmSplash> splash = new TfrmSplash(serviceArg);
    splash->show();
    auto status = [&splash](const QString &text) {
        if (splash)
            splash->proMostraStatus(text);
    };
    status(QStringLiteral("Verificando componentes ..."));
    // The check has already shown and logged the missing file.
    if (!RequiredComponents::Verifica()) {
        core::Notifier::install(nullptr);
        return 1;
    }
    const bool demo = args.contains(QStringLiteral("--demo"));
    std::unique_ptr<DemoFleet> fleet;
    if (demo) {
        // Switched before ProgramCore exists, so its directory and database steps come after it.
        DemoFleet::useDemoDataDir();
        fleet = std::make_unique<DemoFleet>();
        QString error;
        if (!fleet->start(&error)) {
            core::LogError(error, QStringLiteral("--demo"));
            core::showMessage(error, core::BoxKind::ErrorOk);
            core::Notifier::install(nullptr);
            return 1;
        }
    }
    // Records the mode from the command line; a write failure is only logged.
    TStartQ9::GravaModoAtual(serviceArg);

    int exitCode = 0;
    {
        // The scope destroys the window and the core before the guard is released and the service
        // restarted.
        ProgramCore core;
        core.setStatusSink(status);
        core.setProgressSink([&splash](int pos, int max) {
            if (!splash)
                return;
            // Position 0 starts a new range of `max` steps; every position then advances the bar.
            if (pos == 0)
                splash->proIniciaProgresso(max);
            splash->proAvancaProgresso(pos);
        });
        core.prepareDirectories();
        if (!core.openDatabase(true)) {
            if (splash)
                splash->fecha();
            core::Notifier::install(nullptr);
            return 0; // the data module has told the user why
        }
        status(QStringLiteral("Carregando Interface..."));
        QList<int> demoCodes;
        if (fleet) {
            const auto registered = fleet->Registra(*core.dm());
            // A failed registration is logged; the program goes on with the codes that came back.
            if (!registered.ok)
                core::LogError(registered.error, QStringLiteral("--demo"));
            demoCodes = registered.value;
        }
        if (!core.startServices()) {
            core::Notifier::install(nullptr);
            return 1; // the unexpected-error box has said why
        }

        TfrmPrincipal window(core, &notifier);
        QObject::connect(&guard, &InstanceGuard::raiseRequested, &window, &TfrmPrincipal::mostraJanela);
        QObject::connect(&guard, &InstanceGuard::quitRequested, &window, &TfrmPrincipal::encerra);
        QObject::connect(unixSignals, &UnixSignalWatcher::signalReceived, &window, &TfrmPrincipal::encerra);
        QObject::connect(&window, &TfrmPrincipal::finished, &app, [] { QCoreApplication::exit(0); });
        // Log-off, as the session manager announces it (X11 session
        // management; other sessions end the program with SIGTERM).
        QObject::connect(&app, &QGuiApplication::commitDataRequest, &window, [&window](QSessionManager &session) {
            // Decided from the stored start mode and whether the session allows interaction.
            // CloseAndAllow closes the window and Refuse cancels the log-off. `release` runs in
            // every case.
            const LogOffDecision::Outcome outcome = LogOffDecision::decide(
                TStartQ9::Le().ServiceStart, [&session] { return session.allowsInteraction(); });
            if (outcome == LogOffDecision::Outcome::CloseAndAllow)
                window.mnFecharClick();
            else if (outcome == LogOffDecision::Outcome::Refuse)
                session.cancel();
            session.release();
        });

        // Either a service-mode or a start-up run begins with the window hidden.
        const bool startHidden = core::ProcessInfo::isServiceMode() || core::ProcessInfo::isStartupRun();
        if (fleet)
            QObject::connect(&window, &TfrmPrincipal::devicesLoadedChanged, &window,
                             [&core, demoCodes] { confirmDemoDevices(core, demoCodes); });
        window.showMaximized();
        if (splash)
            splash->fecha();
        // A zero timer defers the start until the event loop runs, after the window is shown and
        // the splash closed.
        QTimer::singleShot(0, &window, [&window, startHidden] { window.IniciaAdiado(startHidden); });
        exitCode = app.exec();
    }
    // Released before the restart request so the service can take the lock.
    guard.release();
    if (restartServiceOnExit)
        proReiniciaServico();
    core::Notifier::install(nullptr);
    return exitCode;
}

} // namespace q9::app::ui
