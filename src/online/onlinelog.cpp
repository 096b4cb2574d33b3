#include "online/onlinelog.h"

#include "core/clock.h"
#include "core/dateformats.h"

namespace q9::online {

OnlineLog::OnlineLog(const core::Clock &clock, QObject *parent) : QObject(parent), m_clock(clock)
{
    qRegisterMetaType<q9::online::CorLog>("q9::online::CorLog");
}

void OnlineLog::escreve(const QString &text, CorLog cor)
{
    const QString line = core::DateFormats::logStamp(m_clock.now().time()) + text;
    bool dropped = false;
    {
        QMutexLocker lock(&m_mutex);
        if (m_linhas.size() >= kMaxLinhas) {
            m_linhas.removeFirst();
            dropped = true;
        }
        m_linhas.append(line);
    }
    Q_EMIT lineAdded(line, cor, dropped);
}

QStringList OnlineLog::linhas() const
{
    QMutexLocker lock(&m_mutex);
    return m_linhas;
}

} // namespace q9::online
