/*
 * Builds the program's long-lived services in a fixed order and tears them down in reverse
 * dependency order. openDatabase creates the main data module on the shared connection monitor;
 * startServices then runs startSteps, which creates the kernel, options, access lock, language,
 * registry, progress manager, a two-worker operation pool, the collection service, the agenda,
 * biometrics and the online manager, each given references to objects made before it. Later calls
 * such as loadDevices, reloadOptions and suspendDatabaseUsers rely on that start having happened,
 * though most check their pointers first. The monitor's lost and recovered signals are queued to
 * this object's thread and passed on unless shutdown has run, and m_shutDown also stops stepped
 * device loads and option reloads.
 */
#include "app/programcore.h"
#include "app/accesslock.h"

#include "app/startupdirectories.h"
#include "biometrics/biometriaservice.h"
#include "core/errorlog.h"
#include "core/notifier.h"
#include "core/translate.h"
#include "db/databasestartup.h"
#include "db/tconnectionmonitor.h"
#include "db/tconnectionq9.h"
#include "db/tdmmain.h"
#include "db/tq9options.h"
#include "device/deviceregistry.h"
#include "operations/operationpool.h"
#include "operations/progressmanager.h"
#include "online/tvmanageronline.h"
#include "i18n/tvq9idioma.h"
#include "kernel/tkernel.h"
#include "collection/collectionservice.h"
#include "records/recordstartup.h"
#include "collection/tagendaevents.h"
#include "collection/tagendaeventsstore.h"
#include "core/clock.h"

#include <QElapsedTimer>
#include <QTimer>

namespace q9::app {

namespace {

// Any protocol not matched here, an empty one included, gets the FireBird text.
QString connectingText(const QString &protocol)
{
    if (protocol == QLatin1String("mssql"))
        return QStringLiteral("Conectando ao Microsoft SQLServer ...");
    if (protocol == QLatin1String("mysql-4.1"))
        return QStringLiteral("Conectando ao MySQLServer 4.1 ...");
    if (protocol == QLatin1String("mysql-5"))
        return QStringLiteral("Conectando ao MySQLServer 5 ...");
    if (protocol == QLatin1String("oracle-9i"))
        return QStringLiteral("Conectando ao Oracle ...");
    return QStringLiteral("Conectando ao FireBird ...");
}

} // namespace

// m_monitor is declared before every other owned object, so it is destroyed after all of them,
// including every data module that was built on it.
ProgramCore::ProgramCore(QObject *parent)
    : QObject(parent), m_monitor(std::make_unique<db::TConnectionMonitor>())
{
    // The monitor announces on whichever thread noticed; the registry and
    // the windows are GUI-thread objects.
    connect(m_monitor.get(), &db::TConnectionMonitor::connectionLost, this, &ProgramCore::onLost,
            Qt::QueuedConnection);
    connect(m_monitor.get(), &db::TConnectionMonitor::connectionRecovered, this,
            &ProgramCore::onRecovered, Qt::QueuedConnection);
}

// Runs the ordered teardown instead of leaving members to die in declaration order; shutdown
// returns at once if it already ran.
ProgramCore::~ProgramCore()
{
    shutdown();
}

void ProgramCore::status(const QString &text) const
{
    // The sink translates: the splash does so itself.
    if (m_status)
        m_status(text);
}

void ProgramCore::prepareDirectories()
{
    status(QStringLiteral("Verificando estrutura de diretórios..."));
    db::TConnectionQ9::installDisplayNameProvider();
    StartupDirectories::prepareEmbeddedLockDir();
    // A non-empty result from Prepare means a failure; the box is shown and start-up carries on.
    if (!StartupDirectories::Prepare().isEmpty())
        core::fncMensagem(StartupDirectories::kFailedText, core::BoxKind::WarningOk);
}

bool ProgramCore::openDatabase(bool interactive)
{
    status(QStringLiteral("Carregando banco de dados..."));
    const db::TConnectionQ9 settings;
    status(connectingText(settings.Protocol));
    // Each call replaces any earlier main module; the workers' modules are made without this name.
    m_dm = std::make_unique<db::TdmMain>(*m_monitor, QStringLiteral("q9-main"));
    return retryOpenDatabase(interactive);
}

bool ProgramCore::retryOpenDatabase(bool interactive)
{
    // Lets retry be the first call: openDatabase creates the module and calls back here, so there
    // is no loop, because m_dm is set by then.
    if (!m_dm)
        return openDatabase(interactive);
    // The status line changes only once, at done 0, while every pair reaches the progress sink if
    // one is set, for example (0,12), (1,12) up to (12,12).
    const auto upgrading = [this](int done, int total) {
        if (done == 0)
            status(QStringLiteral("Atualizando banco de dados..."));
        if (m_progressSink)
            m_progressSink(done, total);
    };
    if (!db::DatabaseStartup::Open(*m_dm, interactive, upgrading).open)
        return false;
    // Failures are logged; a store that cannot get ready refuses to store.
    records::RecordStartup::Prepare(*m_dm);
    return true;
}

QString ProgramCore::unexpectedErrorText(const QString &error)
{
    // QChar(13) is a carriage return, matching the \r that ends the first translated line.
    return core::Translate(QStringLiteral("Ocorreu um erro inesperado com a mensagem: \r")) + error + QChar(13)
           + core::Translate(kReportRequest);
}

bool ProgramCore::startServices()
{
    QString error;
    // An exception from any step becomes the error text, so thrown and returned failures are
    // logged and shown the same way.
    try {
        error = startSteps();
    } catch (const std::exception &e) {
        error = QString::fromLocal8Bit(e.what());
    }
    if (error.isEmpty())
        return true;
    core::LogError(QStringLiteral("EStartError"), error, QStringLiteral("Iniciando"));
    core::showMessage(unexpectedErrorText(error), core::BoxKind::ErrorOk);
    return false;
}

QString ProgramCore::startSteps()
{
    status(QStringLiteral("Carregando Kernel ..."));
    try {
        m_kernel = std::make_unique<kernel::TKernel>();
    } catch (const std::exception &) {
        // Unlike the other step errors, this text is translated here before it is logged and
        // shown.
        return core::Translate(QStringLiteral("KernelQ9.dll não está registrada."));
    }

    status(QStringLiteral("Carregando Perfil ..."));
    m_options = std::make_unique<db::TQ9Options>();
    // Without its options the program would run on made-up ones.
    QString optionsError;
    // On failure LoadOptions fills optionsError and startSteps stops before the lock, language and
    // devices are made.
    if (!m_options->LoadOptions(*m_dm, &optionsError))
        return optionsError;
    const db::TConnectionQ9 settings;
    // Only the Oracle name is shortened; "mysql-5" with version 7076 gives "mysql-5 > 7076".
    const QString protocol = settings.Protocol == QLatin1String("oracle-9i")
                                 ? QStringLiteral("Oracle")
                                 : settings.Protocol;
    m_databaseDescription = protocol + QStringLiteral(" > ")
                            + QString::number(m_options->data().Version);
    m_lock = std::make_unique<AccessLock>(*m_options, *m_dm);

    status(QStringLiteral("Carregando Idioma ..."));
    loadLanguage();

    status(QStringLiteral("Iniciando Gerenciador de Progresso ..."));
    m_registry = std::make_unique<device::DeviceRegistry>(*m_dm, *m_kernel);
    m_progress = std::make_unique<operations::TProgressManager>(*m_kernel, *m_registry);
    // Each worker opens its own connection on its own thread.
    db::TConnectionMonitor *monitor = m_monitor.get();
    // Captures the monitor pointer rather than this; each call yields a new, already connected
    // module that its caller owns.
    auto newDataModule = [monitor] {
        auto dm = std::make_unique<db::TdmMain>(*monitor);
        dm->Connect();
        return dm;
    };
    m_pool = std::make_unique<operations::OperationPool>(newDataModule, 2);
    // A channel's priority weighs its devices' collections and transfers.
    kernel::TKernel *kernel = m_kernel.get();
    // A negative key asks nothing of the kernel and gets priority 0.
    m_pool->setPriorityOf([kernel](int key) { return key >= 0 ? kernel->Prioridade(key) : 0; });

    status(QStringLiteral("Carregando Coletas Agendadas ..."));
    const core::Clock &clock = core::Clock::system();
    db::TQ9Options *options = m_options.get();
    m_collections = std::make_unique<collection::CollectionService>(
        *m_kernel, *m_registry, *m_pool, [options] { return options->data(); }, clock);
    m_agenda = std::make_unique<collection::TAgendaEvents>(clock);
    m_agenda->attachMonitor(*m_monitor);
    m_agendaStore = std::make_unique<collection::TAgendaEventsStore>(*m_dm, m_agenda.get());
    // loadSchedule, which starts the agenda, runs only after this connect, so the first due events
    // already reach the collection service.
    connect(m_agenda.get(), &collection::TAgendaEvents::collectionDue, m_collections.get(),
            &collection::CollectionService::CollectScheduled);
    m_collections->setScheduler(m_agenda.get());
    m_collections->setProgress(m_progress.get());
    loadSchedule();
    // Needs the kernel, registry, pool, data module and agenda, all made above.
    startBiometrics();

    status(QStringLiteral("Iniciando Gerenciador de Acesso ..."));
    m_online = std::make_unique<online::TVManagerOnline>(*m_kernel, *m_registry, *m_options,
                                                         newDataModule, clock);
    connect(m_online.get(), &online::TVManagerOnline::CollectAutomatic, m_collections.get(),
            &collection::CollectionService::CollectAutomatic);
    return {};
}

void ProgramCore::loadSchedule()
{
    // Also called from reloadOptions, where these may already be gone.
    if (!m_agendaStore || !m_options)
        return;
    // The agenda is stopped while its entries are replaced and restarted afterwards even when
    // loading failed.
    m_agenda->stop();
    bool preparing = false;
    const auto loaded = m_agendaStore->CarregaAgenda(m_options->data().OnDetectOff == 3, [this, &preparing] {
        // preparing records whether the store called back, so the status line is cleared only if
        // this changed it.
        preparing = true;
        status(QStringLiteral("Preparando Coletas Agendadas..."));
    });
    if (!loaded.ok)
        core::LogError(loaded.error, QStringLiteral("Carregando Coletas Agendadas ..."));
    if (preparing)
        status(QString());
    m_agenda->start();
}

void ProgramCore::loadLanguage()
{
    m_language = m_enginePath.isEmpty() ? std::make_unique<i18n::TVQ9Idioma>()
                                        : std::make_unique<i18n::TVQ9Idioma>(m_enginePath);
    // With no usable engine, m_language is left null, so language() returns null and callers must
    // handle that.
    if (m_language->state() != i18n::TVQ9Idioma::EngineState::Ready) {
        // A present but unusable engine: the program runs untranslated.
        core::LogError(m_language->errorString(), QStringLiteral("Carregando Idioma ..."));
        m_language.reset();
        return;
    }
    // The language file comes from the options, so this must run after LoadOptions, as startSteps
    // does.
    m_language->LoadLanguage(m_options->data().LanguageFile);
    m_language->install();
}

bool ProgramCore::suspendDatabaseUsers(int timeoutMs)
{
    // Without a pool, startServices did not finish; nothing is stopped and the call fails.
    if (!m_pool)
        return false;
    // Producers stop first, so no new job reaches the pool while it waits for running ones to end.
    if (m_agenda)
        m_agenda->stop();
    if (m_collections)
        m_collections->AbortAll();
    if (m_online)
        m_online->suspend();
    if (!m_pool->suspend(timeoutMs)) {
        core::LogError(QStringLiteral("ProgramCore"), QStringLiteral("a job did not end: the database stays in use"));
        // On timeout everything is restarted, so a failed suspend leaves the program running as
        // before.
        resumeDatabaseUsers();
        return false;
    }
    return true;
}

void ProgramCore::resumeDatabaseUsers()
{
    // The pool resumes first, so the online manager and agenda find workers when they restart.
    if (m_pool)
        m_pool->resume();
    if (m_online)
        m_online->resume();
    if (m_agenda)
        m_agenda->start();
}

void ProgramCore::reloadOptions()
{
    // After shutdown the options and data module are gone.
    if (!m_options || !m_dm || m_shutDown)
        return;
    m_options->LoadOptions(*m_dm);
    if (m_registry && m_kernel) {
        for (int code : m_registry->codes()) {
            const device::TThreadData *rec = m_registry->record(code);
            // Each device with a channel gets zero pending records; a refusal is logged with that
            // thread's last kernel error and the loop goes on to the next device.
            if (rec && rec->hasChannel() && !m_kernel->DefineRegistrosPendentes(rec->threadIndex, 0))
                core::LogError(QStringLiteral("EKernelError"), kernel::TKernel::DescricaoErro(m_kernel->UltimoErro(rec->threadIndex)),
                               QStringLiteral("Carregando opções"));
        }
    }
    loadSchedule();
    loadBiometricSchedule();
    applyBiometricOptions();
    status(QString());
}

void ProgramCore::startBiometrics()
{
    // Takes the agenda by reference, so this must run after m_agenda is created.
    m_biometria = std::make_unique<biometrics::BiometriaService>(*m_kernel, *m_registry, *m_pool, *m_dm, *m_agenda);
    loadBiometricSchedule();
    applyBiometricOptions();
    status(QStringLiteral("Carregando Digitais ..."));
    m_biometria->loadMatchingStore();
}

void ProgramCore::loadBiometricSchedule()
{
    if (!m_biometria)
        return;
    status(QStringLiteral("Carregando Envios de Biometrias Agendados ..."));
    bool preparing = false;
    const db::ExecResult loaded = m_biometria->loadSchedule([this, &preparing] {
        preparing = true;
        status(QStringLiteral("Preparando Envio de Biometrias Agendadas..."));
    });
    if (!loaded)
        core::LogError(loaded.error, QStringLiteral("Carregando Envios de Biometrias Agendados ..."));
    if (preparing)
        status(QString());
}

// The online verification's two settings: its time limit and security level.
void ProgramCore::applyBiometricOptions()
{
    if (!m_kernel || !m_options)
        return;
    status(QStringLiteral("Carregando Configurações de Biometria ..."));
    const db::Q9OptionsData o = m_options->data();
    // The level is not set when the mode is refused; one log entry covers both.
    if (!m_kernel->DefineModoBio(o.SearchTimeout) || !m_kernel->DefineNivelBio(o.NivelSecBio))
        core::LogError(QStringLiteral("EKernelError"), QStringLiteral("biometric mode or level refused"),
                       QStringLiteral("Carregando opções"));
}

bool ProgramCore::loadDevices()
{
    if (!m_registry)
        return false;
    status(QStringLiteral("Carregando Equipamentos ..."));
    // One transaction: the embedded engine writes its header page at every start.
    const bool shared = m_dm->beginShared();
    bool ok = m_registry->CarregaEquipamentos();
    if (shared && !m_dm->endShared().ok)
        ok = false;
    // Set even after a failure, so devicesLoaded means the attempt ended, not that it succeeded.
    m_devicesLoaded = true;
    return ok;
}

void ProgramCore::loadDevicesInSteps(int stepMs, std::function<void(bool ok)> done)
{
    if (!m_registry) {
        done(false);
        return;
    }
    status(QStringLiteral("Carregando Equipamentos ..."));
    // Read once, ordered by description, so devices load in list order.
    const db::QueryResult rows =
        m_dm->OpenQuery(QStringLiteral("SELECT KV01_AT_COD FROM KV01 ORDER BY KV01_ST_DESC"));
    if (!rows.ok) {
        // No shared transaction is open yet, so there is nothing to end.
        m_devicesLoaded = true;
        done(false);
        return;
    }
    // The state is shared by every scheduled step and must outlive this call.
    auto codes = std::make_shared<QList<int>>();
    for (int i = 0; i < rows.rowCount(); ++i)
        codes->append(int(rows.integer(i, QStringLiteral("KV01_AT_COD"))));
    auto ok = std::make_shared<bool>(true);
    // One transaction for the whole load: the embedded engine writes its
    // header page at every transaction start.
    const bool shared = m_dm->beginShared();
    auto next = std::make_shared<std::function<void(int)>>();
    *next = [this, codes, ok, stepMs, done, next, shared](int from) {
        // After shutdown the chain stops and done never runs.
        if (m_shutDown)
            return;
        QElapsedTimer step;
        step.start();
        int to = from;
        // Each turn loads at least one device even when stepMs is 0 or already passed; with stepMs
        // 50 and 10 ms per device, about five load per turn.
        while (to < codes->size() && (to == from || step.elapsed() < stepMs))
            *ok = m_registry->CarregaEquipamentos(codes->at(to++)) && *ok;
        if (to < codes->size()) {
            // A zero timer returns to the event loop between turns; with this as context the step
            // is dropped if the core is destroyed first.
            QTimer::singleShot(0, this, [next, to] { (*next)(to); });
            return;
        }
        if (shared && !m_dm->endShared().ok)
            *ok = false; // rows created for these devices come again next time
        m_devicesLoaded = true;
        // done is copied first because clearing *next destroys the closure that holds the captured
        // done.
        auto finish = done;
        next->operator=(nullptr); // breaks the self-reference
        finish(*ok);
    };
    (*next)(0);
}

void ProgramCore::onLost()
{
    // The registry follows the monitor itself (channels off, flags kept).
    if (!m_shutDown)
        Q_EMIT databaseLost();
}

void ProgramCore::onRecovered()
{
    if (!m_shutDown)
        Q_EMIT databaseRecovered();
}

void ProgramCore::shutdown()
{
    // Makes shutdown idempotent, so the destructor's call is harmless after an explicit one.
    if (m_shutDown)
        return;
    m_shutDown = true;
    // Producers first: no device work may start once the database is gone.
    status(QStringLiteral("Desligando Coletas Agendadas..."));
    // The agenda and biometrics stop before their stores and the online manager are freed.
    if (m_agenda)
        m_agenda->stop();
    if (m_biometria)
        m_biometria->stop();
    m_agendaStore.reset();
    m_agenda.reset();
    status(QStringLiteral("Desligando Online..."));
    m_online.reset();
    status(QStringLiteral("Desligando Coletas Automáticas..."));
    if (m_collections)
        m_collections->AbortAll();
    // Running collections are aborted first, so freeing the pool waits on fewer jobs.
    m_pool.reset();
    m_biometria.reset(); // after the workers: a running transfer reports to it
    m_collections.reset();
    // Channels close while the progress manager and kernel still exist.
    if (m_registry)
        m_registry->closeChannels();
    m_progress.reset();
    status(QStringLiteral("Desligando Kernel..."));
    m_registry.reset();
    // The kernel goes after the registry and progress manager, which were built on it.
    m_kernel.reset();
    status(QStringLiteral("Desconectando Banco..."));
    // The lock and options go before the data module they were given.
    m_lock.reset();
    m_options.reset();
    m_dm.reset();
    status(QStringLiteral("Terminando..."));
    // Freed last, so status texts sent during shutdown can still be translated.
    m_language.reset();
}

} // namespace q9::app
