/*
 * Keeps the latest event-log lines, each stamped with the clock's time, behind a mutex so any
 * thread can write them and read a copy. Each write also emits a signal that carries the colour
 * and whether the oldest line was dropped.
 */
#include "device/onlinelog.h"

#include "core/clock.h"
#include "core/dateformats.h"

namespace q9::device {

// Replaces each %s or %d in texto, in order, with the next value, and leaves any other % sequence
// as it is. Extra values are ignored, and extra placeholders stay in the text. For example, "A %s
// b %d" with {"x","7"} gives "A x b 7".
QString PreencheTexto(const QString &texto, const QStringList &valores)
{
    QString out;
    qsizetype from = 0;
    for (const QString &v : valores) {
        qsizetype at = texto.indexOf(QLatin1Char('%'), from);
        while (at >= 0 && at + 1 < texto.size() && texto[at + 1] != QLatin1Char('s')
               && texto[at + 1] != QLatin1Char('d'))
            at = texto.indexOf(QLatin1Char('%'), at + 1);
        if (at < 0 || at + 1 >= texto.size())
            break;
        out += texto.mid(from, at - from) + v;
        from = at + 2;
    }
    return out + texto.mid(from);
}

OnlineLog::OnlineLog(const core::Clock &clock, QObject *parent) : QObject(parent), m_clock(clock)
{
    qRegisterMetaType<q9::device::CorLog>("q9::device::CorLog");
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

} // namespace q9::device
