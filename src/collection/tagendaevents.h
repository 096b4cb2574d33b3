#pragma once

#include "core/callbackgate.h"
#include "core/clock.h"

#include <QDateTime>
#include <QList>
#include <QObject>
#include <QString>
#include <QTime>
#include <QTimer>
#include <atomic>
#include <functional>

namespace q9::db {
class TConnectionMonitor;
}

namespace q9::collection {

// One weekday of one weekly schedule row, or one one-off retry.
struct TEventoColeta
{
    int deviceCode = 0;
    QString dayCode;   // "DOM" … "SAB"; the weekday of the moment for a one-off
    QTime time;        // time of day
    bool oneOff = false;
    QDateTime next;    // the moment the entry is next due
};

// The collection scheduler: weekly entries per device and weekday, plus the
// one-off retries of failed collections. A timer on the owner's thread looks
// for due entries; an entry is due once its moment has come, so a check that
// comes late (busy program, database pause) still fires it, exactly once.
// Due devices leave as collectionDue(device code).
class TAgendaEvents : public QObject
{
    Q_OBJECT
public:
    static constexpr int kIntervalMs = 10000;

    explicit TAgendaEvents(const core::Clock &clock = core::Clock::system(),
                           QObject *parent = nullptr);
    ~TAgendaEvents() override;

    // Adds one entry per three-letter code of days ("SEGQUASEX"); a code not
    // in the day table counts as Sunday.
    void AddEntries(int deviceCode, const QString &days, bool oneOff, const QTime &time);
    // A retry at an absolute moment (now + 1, 2 or 5 minutes): fires once, then goes.
    void AddOneOff(int deviceCode, const QDateTime &when);
    // The same, minutes from now; returns the moment for the retry notice.
    QDateTime AddOneOffIn(int deviceCode, int minutes);
    // Every entry of the device whose time has the same hour and minute.
    void RemoveEntries(int deviceCode, const QTime &time);
    // The weekly entries of one device (before they are read again).
    void RemoveWeekly(int deviceCode);
    // The entries one schedule row added: one weekly entry per day code at
    // its hour and minute. Other rows at the same minute and retries stay.
    void RemoveRow(int deviceCode, const QString &days, const QTime &time);
    // Both return whether entries are left.
    bool RemoveOneOffs();
    bool RemoveWeekly();
    void Clear();

    // The due-check: emits collectionDue once per due device and moves the
    // weekly entries to their next moment after now. Skipped while paused.
    void VerificaAgenda();

    // Held while the database is lost; only the monitor's recovery lifts it.
    void attachMonitor(db::TConnectionMonitor &monitor);
    bool Paused() const { return m_paused.load(std::memory_order_acquire); }
    // The biometric scheduler keeps time and pauses with this one.
    const core::Clock &clock() const { return m_clock; }
    void setPaused(bool paused);

    // True while there are entries to look at.
    bool Active() const { return !m_entries.isEmpty(); }
    QList<TEventoColeta> Entries() const { return m_entries; }

    void start(int intervalMs = kIntervalMs);
    void stop();
    bool running() const { return m_timer.isActive(); }

Q_SIGNALS:
    void collectionDue(int deviceCode);

private:
    // The first moment at or after the day of "from" on the given weekday,
    // at the given time, that is strictly later than "from".
    static QDateTime nextMoment(int weekday, const QTime &time, const QDateTime &from);
    bool removeIf(const std::function<bool(const TEventoColeta &)> &match);

    const core::Clock &m_clock;
    QList<TEventoColeta> m_entries;
    QTimer m_timer;
    std::atomic<bool> m_paused{false};
    // The monitor's signals come directly on whichever thread saw the loss.
    core::CallbackGate m_monitorCalls;
};

} // namespace q9::collection
