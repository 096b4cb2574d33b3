#pragma once

#include <QLockFile>
#include <QObject>
#include <QString>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class QLocalServer;
class QLocalSocket;

namespace q9::app {

// Keeps one working instance per machine: a lock file in the runtime
// directory, and beside it a local socket on which the holder takes the
// commands of a later start ("RAISE", "QUIT") and tells its mode ("MODE").
// A lock left by a killed holder is taken over.
class InstanceGuard : public QObject
{
    Q_OBJECT
public:
    // Failed: the lock file cannot be written (logged); the caller must not run.
    enum class Acquire { Acquired, HeldByOther, Failed };

    static inline const QString kRaise = QStringLiteral("RAISE");
    static inline const QString kQuit = QStringLiteral("QUIT");
    static inline const QString kMode = QStringLiteral("MODE");
    // Modes a holder answers to MODE.
    static inline const QString kService = QStringLiteral("service");
    static inline const QString kDesktop = QStringLiteral("desktop");

    // `mode` is what this process answers to MODE once it holds the lock;
    // `dir` holds the lock and the socket (default: Paths::runtimeDir()).
    explicit InstanceGuard(const QString &mode, const QString &dir = {}, QObject *parent = nullptr);
    ~InstanceGuard() override;

    // Takes the lock and starts answering commands.
    Acquire tryAcquire();
    bool isHolder() const { return m_holder; }
    void release();

    // One command to the holder; its one-line answer, or nothing when no
    // holder answered within the time.
    std::optional<QString> sendToRunning(const QString &command, int timeoutMs = 3000) const;
    // kService or kDesktop as the holder says; empty when none answers.
    QString runningMode(int timeoutMs = 3000) const;

    using Sleep = std::function<void(std::chrono::milliseconds)>;
    // After a QUIT: polls until the holder has gone and takes the lock in its
    // place. False when it still holds it after `timeout`; the holder is never
    // killed.
    bool waitUntilFree(std::chrono::milliseconds timeout = std::chrono::seconds(60),
                       std::chrono::milliseconds poll = std::chrono::seconds(1));
    void setSleep(Sleep sleep) { m_sleep = std::move(sleep); }

    QString lockPath() const;
    QString socketPath() const;

Q_SIGNALS:
    void raiseRequested();
    void quitRequested();

private:
    void listen();
    void serve(QLocalSocket *client);

    QString m_mode;
    QString m_dir;
    std::unique_ptr<QLockFile> m_lock;
    QLocalServer *m_server = nullptr;
    bool m_holder = false;
    Sleep m_sleep;
};

} // namespace q9::app
