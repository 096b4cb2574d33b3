/*
 * Runs the headless program. `start` checks the libraries, records service mode, prepares the
 * directories and opens the database. It then either finishes the start at once or leaves a
 * single-shot 2 s timer to call `tryOpen` until the connection answers. `tryOpen` starts the
 * core's services and devices and emits `databaseReady`. A lost database starts a 5 s timer that
 * pokes the connection until the core reports recovery. SIGTERM/SIGINT reach `stop`, which runs
 * once, stops both timers, shuts the core down and ends the event loop.
 */
#include "app/servicerunner.h"

#include "app/programcore.h"
#include "app/requiredcomponents.h"
#include "app/tstartq9.h"
#include "app/unixsignalwatcher.h"
#include "core/errorlog.h"
#include "core/translate.h"
#include "db/tconnectionq9.h"
#include "db/tdmmain.h"

#include <QCoreApplication>

#include <csignal>

namespace q9::app {

ServiceRunner::ServiceRunner(QObject *parent)
    : QObject(parent), m_core(new ProgramCore(this))
{
    // Single-shot: each failed attempt re-arms it in `tryOpen`, so attempts never overlap.
    m_retry.setSingleShot(true);
    m_retry.setInterval(kRetryMs);
    connect(&m_retry, &QTimer::timeout, this, &ServiceRunner::tryOpen);
    m_reconnect.setInterval(kReconnectMs);
    connect(&m_reconnect, &QTimer::timeout, this, &ServiceRunner::tryReconnect);
    m_signals = new UnixSignalWatcher({SIGTERM, SIGINT}, this);
    connect(m_signals, &UnixSignalWatcher::signalReceived, this, &ServiceRunner::shutdown);
    // Status texts of a service become log lines.
    m_core->setStatusSink([](const QString &text) { core::LogText(core::Translate(text)); });
    // The reconnect timer repeats until `databaseRecovered` stops it.
    connect(m_core, &ProgramCore::databaseLost, this, [this] {
        core::LogText(QStringLiteral("Banco desconectado"));
        m_reconnect.start();
    });
    connect(m_core, &ProgramCore::databaseRecovered, &m_reconnect, &QTimer::stop);
}

ServiceRunner::~ServiceRunner()
{
    // The notifier is a member, so the global must not outlive this object.
    core::Notifier::install(nullptr);
}

bool ServiceRunner::start()
{
    // Installed before the component check, which shows its message through the notifier.
    core::Notifier::install(&m_notifier);
    if (!RequiredComponents::Verifica())
        return false;

    TStartQ9::GravaModoAtual(true);
    m_core->prepareDirectories();
    core::LogText(QStringLiteral("Conectando ao banco de dados..."));
    if (m_core->openDatabase(false))
        tryOpen();
    else
        m_retry.start();
    // Reached with `m_open` still false only when the first open failed and the retry timer is
    // armed.
    if (!m_open && !m_announcedWait) {
        // One line per outage, not one every two seconds for days.
        core::LogText(QStringLiteral("Falha de conexão com banco de dados, reconetando"));
        m_announcedWait = true;
    }
    return true;
}

void ServiceRunner::tryOpen()
{
    if (m_shutDown)
        return;
    // Also reached directly from `start` after a successful open, so an existing connection is
    // used as is.
    if (!m_core->dm() || !m_core->dm()->IsConnected()) {
        if (!m_core->retryOpenDatabase(false)) {
            m_retry.start();
            return;
        }
    }
    m_open = true;
    if (!m_core->startServices()) {
        stop(1); // the log says why
        return;
    }
    m_core->loadDevices();
    core::LogText(QStringLiteral("Serviço iniciado: ") + db::TConnectionQ9::DatabaseDisplayName());
    Q_EMIT databaseReady();
}

void ServiceRunner::tryReconnect()
{
    // IsConnected rebuilds the connection; the monitor then announces the
    // recovery and the core reconnects the channels.
    if (m_core->dm())
        m_core->dm()->IsConnected();
}

void ServiceRunner::shutdown()
{
    stop(0);
}

void ServiceRunner::stop(int exitCode)
{
    // Makes a second call harmless, e.g. a signal after a failed service start.
    if (m_shutDown)
        return;
    m_shutDown = true;
    m_retry.stop();
    m_reconnect.stop();
    m_core->shutdown();
    QCoreApplication::exit(exitCode);
}

} // namespace q9::app
