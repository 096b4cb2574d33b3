/*
 * Keeps the online event log as a mutex-guarded list of time-stamped lines, capped at kMaxLines,
 * and announces each new line through lineAdded.
 */
#include "online/onlinelog.h"

#include "core/clock.h"
#include "core/dateformats.h"

namespace q9::online {

OnlineLog::OnlineLog(const core::Clock &clock, QObject *parent) : QObject(parent), m_clock(clock)
{
    qRegisterMetaType<q9::online::CorLog>("q9::online::CorLog");
}

void OnlineLog::write(const QString &text, CorLog colour)
{
    const QString line = core::DateFormats::logStamp(m_clock.now().time()) + text;
    bool dropped = false;
    {
        QMutexLocker lock(&m_mutex);
        if (m_lines.size() >= kMaxLines) {
            m_lines.removeFirst();
            dropped = true;
        }
        m_lines.append(line);
    }
    // Emitted after the lock is released, so a directly connected slot that calls lines() does not
    // wait on the same mutex.
    Q_EMIT lineAdded(line, colour, dropped);
}

QStringList OnlineLog::lines() const
{
    QMutexLocker lock(&m_mutex);
    return m_lines;
}

} // namespace q9::online
