/*
 * Keeps one lost-or-recovered flag for all threads; each mark call flips it with a
 * compare-exchange, so only the thread whose flip succeeds runs the pause hook and emits the
 * signal.
 */
#include "db/tconnectionmonitor.h"

namespace q9::db {

TConnectionMonitor::TConnectionMonitor(QObject *parent) : QObject(parent) {}

bool TConnectionMonitor::markLost()
{
    bool expected = false;
    if (!m_lost.compare_exchange_strong(expected, true, std::memory_order_acq_rel))
        return false;
    callHook(true);
    Q_EMIT connectionLost();
    return true;
}

bool TConnectionMonitor::markRecovered()
{
    bool expected = true;
    if (!m_lost.compare_exchange_strong(expected, false, std::memory_order_acq_rel))
        return false;
    callHook(false);
    Q_EMIT connectionRecovered();
    return true;
}

void TConnectionMonitor::setPauseHook(PauseHook hook)
{
    QMutexLocker lock(&m_hookMutex);
    m_hook = std::move(hook);
}

void TConnectionMonitor::callHook(bool paused)
{
    PauseHook hook;
    {
        QMutexLocker lock(&m_hookMutex);
        // The hook is copied under the lock and called after the lock is released, so a hook that
        // calls setPauseHook does not deadlock.
        hook = m_hook;
    }
    if (hook)
        hook(paused);
}

} // namespace q9::db
