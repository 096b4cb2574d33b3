#pragma once

#include <QMutex>
#include <QObject>
#include <QStringList>

namespace q9::core {
class Clock;
}

namespace q9::online {

// Colours of event-log lines.
enum class CorLog { Preto, Azul, Verde, Vermelho };

// The online part of the event log: at most 500 lines, the oldest dropped
// first. Written from the decision thread, shown by the main window through
// lineAdded (queued to it by Qt).
class OnlineLog : public QObject
{
    Q_OBJECT
public:
    static constexpr int kMaxLines = 500;

    explicit OnlineLog(const core::Clock &clock, QObject *parent = nullptr);

    // "HH:NN:SS:ZZZ - " + text; thread safe.
    void write(const QString &text, CorLog colour);
    QStringList lines() const;

Q_SIGNALS:
    // `line` carries the time prefix; `dropped` tells the view to drop its oldest line.
    void lineAdded(const QString &line, q9::online::CorLog colour, bool dropped);

private:
    const core::Clock &m_clock;
    mutable QMutex m_mutex;
    QStringList m_lines;
};

} // namespace q9::online
