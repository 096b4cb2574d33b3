#pragma once

#include <QMutex>
#include <QObject>
#include <atomic>
#include <functional>

namespace q9::db {

// The one "database lost" state that every thread's data module shares.
// Each transition is announced once, whichever thread noticed it; the
// collection scheduler registers a hook to pause while the database is gone.
class TConnectionMonitor : public QObject
{
    Q_OBJECT
public:
    using PauseHook = std::function<void(bool paused)>;

    explicit TConnectionMonitor(QObject *parent = nullptr);

    bool Lost() const { return m_lost.load(std::memory_order_acquire); }

    // Return true when the call changed the state (and announced it).
    bool markLost();
    bool markRecovered();

    // Called on the thread that saw the transition; keep it short.
    void setPauseHook(PauseHook hook);

Q_SIGNALS:
    void connectionLost();
    void connectionRecovered();

private:
    void callHook(bool paused);

    std::atomic<bool> m_lost{false};
    QMutex m_hookMutex;
    PauseHook m_hook;
};

} // namespace q9::db
