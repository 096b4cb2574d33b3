#include "app/servicerunner.h"

#include "app/startupdirectories.h"
#include "app/unixsignalwatcher.h"
#include "core/errorlog.h"
#include "core/paths.h"
#include "core/settingsstore.h"
#include "db/databasestartup.h"
#include "db/tconnectionmonitor.h"
#include "db/tconnectionq9.h"
#include "db/tdmmain.h"
#include "db/tq9options.h"
#include "i18n/tvq9idioma.h"

#include <QCoreApplication>
#include <QFileInfo>

#include <csignal>

namespace q9::app {

ServiceRunner::ServiceRunner(QObject *parent)
    : QObject(parent), m_monitor(std::make_unique<db::TConnectionMonitor>())
{
    m_retry.setSingleShot(true);
    m_retry.setInterval(kRetryMs);
    connect(&m_retry, &QTimer::timeout, this, &ServiceRunner::tryOpen);
    m_signals = new UnixSignalWatcher({SIGTERM, SIGINT}, this);
    connect(m_signals, &UnixSignalWatcher::signalReceived, this, &ServiceRunner::shutdown);
}

ServiceRunner::~ServiceRunner()
{
    core::Notifier::install(nullptr);
}

void ServiceRunner::start()
{
    core::Notifier::install(&m_notifier);
    db::TConnectionQ9::installDisplayNameProvider();

    // The start-up file records the mode of the last start when it exists.
    if (QFileInfo::exists(core::Paths::startupFile())) {
        core::SettingsStore startup = core::SettingsStore::machine();
        startup.setValue(QStringLiteral("service"), 1);
        startup.sync();
    }
    StartupDirectories::prepareEmbeddedLockDir();
    StartupDirectories::Prepare();
    core::LogText(QStringLiteral("Conectando ao banco de dados..."));
    m_dm = std::make_unique<db::TdmMain>(*m_monitor, QStringLiteral("q9-service"));
    tryOpen();
}

void ServiceRunner::tryOpen()
{
    if (m_shutDown)
        return;
    const db::DatabaseStartup::Outcome outcome = db::DatabaseStartup::Open(*m_dm, false);
    if (!outcome.open) {
        // One line per outage, not one every two seconds for days.
        if (!m_announcedWait)
            core::LogText(QStringLiteral("Falha de conexão com banco de dados, reconetando"));
        m_announcedWait = true;
        m_retry.start();
        return;
    }
    m_open = true;
    m_options = std::make_unique<db::TQ9Options>();
    m_options->LoadOptions(*m_dm);
    loadLanguage();
    core::LogText(QStringLiteral("Serviço iniciado: ") + db::TConnectionQ9::DatabaseDisplayName());
    Q_EMIT databaseReady();
}

void ServiceRunner::loadLanguage()
{
    // The log of a service speaks the operator's language too; without a
    // usable engine the texts stay as written.
    m_language = std::make_unique<i18n::TVQ9Idioma>();
    if (m_language->state() != i18n::TVQ9Idioma::EngineState::Ready) {
        core::LogText(m_language->errorString());
        m_language.reset();
        return;
    }
    m_language->LoadLanguage(m_options->data().LanguageFile);
    m_language->install();
}

void ServiceRunner::shutdown()
{
    if (m_shutDown)
        return;
    m_shutDown = true;
    m_retry.stop();
    // Producers first, the database last.
    m_options.reset();
    m_dm.reset();
    core::LogText(QStringLiteral("Terminando..."));
    m_language.reset();
    QCoreApplication::exit(0);
}

} // namespace q9::app
