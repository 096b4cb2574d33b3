#pragma once

#include "core/notifier.h"

#include <QObject>
#include <QTimer>

namespace q9::app {

class ProgramCore;
class UnixSignalWatcher;

// `velmarq9 service`: the headless program. Checks the required libraries,
// opens (or creates) the configured database, retrying every 2 s with one
// connection object until it is reachable, starts the same core as the
// desktop (devices and their channels), waits out a lost database, and runs
// until SIGTERM/SIGINT, when it shuts down in order and the event loop ends
// with exit code 0 (1 when a start step failed).
class ServiceRunner : public QObject
{
    Q_OBJECT
public:
    static constexpr int kRetryMs = 2000;
    static constexpr int kReconnectMs = 5000;

    explicit ServiceRunner(QObject *parent = nullptr);
    ~ServiceRunner() override;

    // False when a required library is missing (logged): the service must not run.
    bool start();
    void shutdown();
    bool databaseOpen() const { return m_open; }

Q_SIGNALS:
    void databaseReady();

private:
    void tryOpen();
    void stop(int exitCode);
    void tryReconnect();

    core::HeadlessNotifier m_notifier;
    ProgramCore *m_core = nullptr;
    UnixSignalWatcher *m_signals = nullptr;
    QTimer m_retry;
    QTimer m_reconnect;
    bool m_open = false;
    bool m_shutDown = false;
    bool m_announcedWait = false;
};

} // namespace q9::app
