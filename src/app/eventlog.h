#pragma once

#include <QByteArray>
#include <QList>
#include <QMetaType>
#include <QMutex>
#include <QObject>
#include <QString>
#include <deque>

namespace q9::core {
class Clock;
}
namespace q9::online {
enum class CorLog;
}
namespace q9::collection {
enum class CorRelatorio;
}

namespace q9::app {

// One line of the event log.
struct EventLogLine
{
    enum Colour { Information, Failure, Result, Template }; // blue, red, black, green
    QString text;   // "HH:NN:SS:ZZZ - " + the message
    Colour colour = Information;

    bool operator==(const EventLogLine &) const = default;
};

// The event log of the main window, headless: timestamped coloured lines
// from any thread, kept up to a bound, saved as RTF. Lives on the GUI thread;
// lineAdded reaches windows there queued when a worker writes.
class EventLog : public QObject
{
    Q_OBJECT
public:
    static constexpr int kDefaultCapacity = 5000;

    explicit EventLog(const core::Clock &clock, int capacity = kDefaultCapacity, QObject *parent = nullptr);

    // Thread safe. The text is taken as given (already translated).
    void add(const QString &text, EventLogLine::Colour colour);
    void informacao(const QString &text) { add(text, EventLogLine::Information); }
    void falha(const QString &text) { add(text, EventLogLine::Failure); }
    void resultado(const QString &text) { add(text, EventLogLine::Result); }
    // A line another log stamped already (the online log keeps the moment
    // of the request, not of its arrival here).
    void addStamped(const QString &line, EventLogLine::Colour colour);
    void clear(); // "Limpar Log"

    // The colours of the online log and of collection reports in this log.
    static EventLogLine::Colour colourOf(online::CorLog cor);
    static EventLogLine::Colour colourOf(collection::CorRelatorio cor);

    QList<EventLogLine> lines() const;

    // The log as an RTF document in Windows-1252 with a colour table.
    QByteArray toRtf() const;
    static QByteArray toRtf(const QList<EventLogLine> &lines);
    // Writes the RTF atomically; false (and logged) when it cannot.
    bool saveRtf(const QString &path) const;
    // "log.rtf" in the user data directory.
    bool salvaLog() const;
    // "Exibir em rtf": "meutxt.rtf" in the temporary directory; the path
    // written, empty on failure. The window opens it.
    QString exibirEmRtf() const;

Q_SIGNALS:
    void lineAdded(const q9::app::EventLogLine &line);
    void cleared();

private:
    const core::Clock &m_clock;
    const int m_capacity;
    mutable QMutex m_mutex;
    std::deque<EventLogLine> m_lines;
};

} // namespace q9::app

Q_DECLARE_METATYPE(q9::app::EventLogLine)
