#pragma once

#include "core/notifier.h"

#include <QObject>
#include <QTimer>
#include <memory>

namespace q9::db {
class TConnectionMonitor;
class TdmMain;
class TQ9Options;
} // namespace q9::db

namespace q9::i18n {
class TVQ9Idioma;
} // namespace q9::i18n

namespace q9::app {

class UnixSignalWatcher;

// `velmarq9 service`: the headless program. Opens (or creates) the configured
// database, retrying every 2 s with one connection object until it is
// reachable, loads the options, and runs until SIGTERM/SIGINT, when it shuts
// down in order and the event loop ends with exit code 0.
class ServiceRunner : public QObject
{
    Q_OBJECT
public:
    static constexpr int kRetryMs = 2000;

    explicit ServiceRunner(QObject *parent = nullptr);
    ~ServiceRunner() override;

    void start();
    void shutdown();
    bool databaseOpen() const { return m_open; }

Q_SIGNALS:
    void databaseReady();

private:
    void tryOpen();
    void loadLanguage();

    core::HeadlessNotifier m_notifier;
    std::unique_ptr<db::TConnectionMonitor> m_monitor;
    std::unique_ptr<db::TdmMain> m_dm;
    std::unique_ptr<db::TQ9Options> m_options;
    std::unique_ptr<i18n::TVQ9Idioma> m_language;
    UnixSignalWatcher *m_signals = nullptr;
    QTimer m_retry;
    bool m_open = false;
    bool m_shutDown = false;
    bool m_announcedWait = false;
};

} // namespace q9::app
