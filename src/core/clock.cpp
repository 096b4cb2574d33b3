/*
 * Gives the process one shared SystemClock, and a ManualClock whose time changes only through
 * `set` and `advanceMs`, each call taking its mutex.
 */
#include "core/clock.h"

namespace q9::core {

const Clock &Clock::system()
{
    // A function-local static: built once on first use, thread-safely since C++11, and shared by
    // every caller.
    static const SystemClock clock;
    return clock;
}

ManualClock::ManualClock(const QDateTime &start) : m_now(start) {}

QDateTime ManualClock::now() const
{
    QMutexLocker lock(&m_mutex);
    return m_now;
}

void ManualClock::set(const QDateTime &moment)
{
    QMutexLocker lock(&m_mutex);
    m_now = moment;
}

void ManualClock::advanceMs(qint64 ms)
{
    QMutexLocker lock(&m_mutex);
    m_now = m_now.addMSecs(ms);
}

} // namespace q9::core
