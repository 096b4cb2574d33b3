/*
 * Keeps a bounded, mutex-guarded list of coloured lines that any thread may append to, announces
 * each one through lineAdded, and turns a snapshot of the list into an RTF document in code page
 * 1252. add stamps a message with the clock's time and passes it to addStamped, which stores it
 * and drops the oldest lines beyond the capacity. lines copies the list under the lock, and toRtf
 * formats that copy, so writers never wait while the document is built. saveRtf writes the
 * document through a save file, and salvaLog and exibirEmRtf choose where it goes.
 */
#include "app/eventlog.h"

#include "core/clock.h"
#include "core/cp1252codec.h"
#include "core/dateformats.h"
#include "core/errorlog.h"
#include "core/paths.h"
#include "online/onlinelog.h"
#include "collection/recordcollection.h"

#include <QDir>
#include <QSaveFile>

namespace q9::app {

namespace {

// The colour table: index 0 is the default colour, so a line's colour is
// its EventLogLine::Colour + 1.
constexpr const char *kColourTable =
    "{\\colortbl ;\\red0\\green0\\blue255;\\red255\\green0\\blue0;\\red0\\green0\\blue0;\\red0\\green128\\blue0;}";

void appendEscaped(QByteArray &out, const QString &text)
{
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t ch = text.at(i).unicode();
        if (ch == u'\\' || ch == u'{' || ch == u'}') {
            out += '\\';
            out += char(ch);
        } else if (ch == u'\r' || ch == u'\n') {
            // Message texts break lines with \r (sometimes \r\n): one break each.
            if (ch == u'\r' && i + 1 < text.size() && text.at(i + 1) == u'\n')
                ++i;
            out += "\\line ";
        } else if (ch == u'\t') {
            out += "\\tab ";
        } else if (ch >= 0x20 && ch < 0x80) {
            out += char(ch);
        } else if (ch < 0x20) {
            // Other control characters have no place in a document.
        } else if (const int b = core::Cp1252Codec::fromUnicode(ch); b >= 0x80) {
            out += QByteArray("\\'") + QByteArray::number(b, 16).rightJustified(2, '0');
        } else {
            // \uN takes a signed 16-bit value; "?" is what older readers show.
            out += "\\u" + QByteArray::number(qint16(ch)) + '?';
        }
    }
}

} // namespace

// The capacity is raised to at least one line, and registering the metatype lets lineAdded carry
// an EventLogLine over a queued connection.
EventLog::EventLog(const core::Clock &clock, int capacity, QObject *parent)
    : QObject(parent), m_clock(clock), m_capacity(qMax(1, capacity))
{
    qRegisterMetaType<EventLogLine>();
}

void EventLog::add(const QString &text, EventLogLine::Colour colour)
{
    // Only the time of day is passed to the stamp, so a line never shows the date.
    addStamped(core::DateFormats::logStamp(m_clock.now().time()) + text, colour);
}

void EventLog::addStamped(const QString &text, EventLogLine::Colour colour)
{
    EventLogLine line{text, colour};
    {
        QMutexLocker lock(&m_mutex);
        m_lines.push_back(line);
        while (int(m_lines.size()) > m_capacity)
            m_lines.pop_front();
    }
    // The signal is sent after the lock is released, so a slot on this thread that calls lines()
    // does not block on m_mutex.
    Q_EMIT lineAdded(line);
}

EventLogLine::Colour EventLog::colourOf(online::CorLog cor)
{
    // Preto, and any value not listed, falls through to Result.
    switch (cor) {
    case online::CorLog::Azul: return EventLogLine::Information;
    case online::CorLog::Vermelho: return EventLogLine::Failure;
    case online::CorLog::Verde: return EventLogLine::Template;
    case online::CorLog::Preto: break;
    }
    return EventLogLine::Result;
}

EventLogLine::Colour EventLog::colourOf(collection::CorRelatorio cor)
{
    switch (cor) {
    case collection::CorRelatorio::Azul: return EventLogLine::Information;
    case collection::CorRelatorio::Vermelho: return EventLogLine::Failure;
    case collection::CorRelatorio::Preto: break;
    }
    return EventLogLine::Result;
}

void EventLog::clear()
{
    {
        QMutexLocker lock(&m_mutex);
        m_lines.clear();
    }
    // As in addStamped, cleared is emitted outside the lock.
    Q_EMIT cleared();
}

QList<EventLogLine> EventLog::lines() const
{
    QMutexLocker lock(&m_mutex);
    // Returns a copy, so the caller holds a snapshot that later adds do not change.
    return QList<EventLogLine>(m_lines.begin(), m_lines.end());
}

QByteArray EventLog::toRtf() const
{
    return toRtf(lines());
}

QByteArray EventLog::toRtf(const QList<EventLogLine> &lines)
{
    QByteArray out = "{\\rtf1\\ansi\\ansicpg1252\\deff0\\uc1{\\fonttbl{\\f0\\fnil\\fcharset0 Tahoma;}}\r\n";
    out += kColourTable;
    out += "\r\n\\viewkind4\\pard\\f0\\fs16 ";
    for (const EventLogLine &line : lines) {
        // \cfN selects table entry colour+1, so Failure (1) gives \cf2, red, and Template (3)
        // gives \cf4, green.
        out += "\\cf" + QByteArray::number(int(line.colour) + 1) + ' ';
        appendEscaped(out, line.text);
        out += "\\par\r\n";
    }
    out += "}\r\n";
    return out;
}

bool EventLog::saveRtf(const QString &path) const
{
    QSaveFile file(path);
    // QSaveFile replaces the file only on commit, so a failed open, write or commit leaves any
    // earlier file at path untouched; the error string and path go to the error log.
    if (!file.open(QIODevice::WriteOnly) || file.write(toRtf()) < 0 || !file.commit()) {
        core::LogError(QStringLiteral("EventLog"), file.errorString(), path);
        return false;
    }
    return true;
}

bool EventLog::salvaLog() const
{
    const QString dir = core::Paths::userDataDir();
    // The name is appended without a separator, so userDataDir must end with one. A directory that
    // cannot be made returns false without calling saveRtf.
    return core::Paths::ensureDir(dir) && saveRtf(dir + QStringLiteral("log.rtf"));
}

QString EventLog::exibirEmRtf() const
{
    // Every call overwrites the same file in the temporary directory.
    const QString path = QDir(QDir::tempPath()).filePath(QStringLiteral("meutxt.rtf"));
    return saveRtf(path) ? path : QString();
}

} // namespace q9::app
