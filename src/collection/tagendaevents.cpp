#include "collection/tagendaevents.h"

#include "core/daycodes.h"
#include "db/tconnectionmonitor.h"

namespace q9::collection {

TAgendaEvents::TAgendaEvents(const core::Clock &clock, QObject *parent)
    : QObject(parent), m_clock(clock)
{
    connect(&m_timer, &QTimer::timeout, this, &TAgendaEvents::VerificaAgenda);
}

TAgendaEvents::~TAgendaEvents()
{
    // A worker may be announcing a lost database this very moment.
    m_monitorCalls.revoke();
}

QDateTime TAgendaEvents::nextMoment(int weekday, const QTime &time, const QDateTime &from)
{
    const QDate today = from.date();
    const int ahead = (weekday - today.dayOfWeek() % 7 + 7) % 7;
    QDateTime moment(today.addDays(ahead), time);
    if (from >= moment)
        moment = moment.addDays(7);
    return moment;
}

void TAgendaEvents::AddEntries(int deviceCode, const QString &days, bool oneOff, const QTime &time)
{
    const QDateTime now = m_clock.now();
    for (const QString &code : core::DayCodes::split(days)) {
        const int weekday = qMax(0, core::DayCodes::indexOf(code));
        TEventoColeta entry;
        entry.deviceCode = deviceCode;
        entry.dayCode = core::DayCodes::table().at(weekday);
        entry.time = time;
        entry.oneOff = oneOff;
        entry.next = nextMoment(weekday, time, now);
        m_entries.append(entry);
    }
}

void TAgendaEvents::AddOneOff(int deviceCode, const QDateTime &when)
{
    TEventoColeta entry;
    entry.deviceCode = deviceCode;
    entry.dayCode = core::DayCodes::codeOf(when.date());
    entry.time = when.time();
    entry.oneOff = true;
    entry.next = when;
    m_entries.append(entry);
}

QDateTime TAgendaEvents::AddOneOffIn(int deviceCode, int minutes)
{
    const QDateTime when = m_clock.now().addSecs(qint64(minutes) * 60);
    AddOneOff(deviceCode, when);
    return when;
}

bool TAgendaEvents::removeIf(const std::function<bool(const TEventoColeta &)> &match)
{
    m_entries.removeIf(match);
    return Active();
}

void TAgendaEvents::RemoveEntries(int deviceCode, const QTime &time)
{
    removeIf([&](const TEventoColeta &e) {
        return e.deviceCode == deviceCode && e.time.hour() == time.hour()
               && e.time.minute() == time.minute();
    });
}

void TAgendaEvents::RemoveRow(int deviceCode, const QString &days, const QTime &time)
{
    for (const QString &code : core::DayCodes::split(days)) {
        // Stored as AddEntries stores it: an unknown code became Sunday.
        const QString day = core::DayCodes::table().at(qMax(0, core::DayCodes::indexOf(code)));
        for (qsizetype i = 0; i < m_entries.size(); ++i) {
            const TEventoColeta &e = m_entries.at(i);
            if (!e.oneOff && e.deviceCode == deviceCode && e.dayCode == day && e.time.hour() == time.hour()
                && e.time.minute() == time.minute()) {
                m_entries.removeAt(i);
                break;
            }
        }
    }
}

void TAgendaEvents::RemoveWeekly(int deviceCode)
{
    removeIf([&](const TEventoColeta &e) { return !e.oneOff && e.deviceCode == deviceCode; });
}

bool TAgendaEvents::RemoveOneOffs()
{
    return removeIf([](const TEventoColeta &e) { return e.oneOff; });
}

bool TAgendaEvents::RemoveWeekly()
{
    return removeIf([](const TEventoColeta &e) { return !e.oneOff; });
}

void TAgendaEvents::Clear()
{
    m_entries.clear();
}

void TAgendaEvents::VerificaAgenda()
{
    if (Paused() || m_entries.isEmpty())
        return;
    const QDateTime now = m_clock.now();
    QList<int> due;
    for (auto it = m_entries.begin(); it != m_entries.end();) {
        if (now < it->next) {
            ++it;
            continue;
        }
        // One collection takes everything the device holds: a device whose
        // several entries came due together (after a pause) is asked once.
        if (!due.contains(it->deviceCode))
            due.append(it->deviceCode);
        if (it->oneOff) {
            it = m_entries.erase(it);
            continue;
        }
        // Straight to the first moment after now, so a check that came days
        // late fires once instead of once per missed week.
        it->next = nextMoment(core::DayCodes::indexOf(it->dayCode), it->time, now);
        ++it;
    }
    // Emitted after the list is settled: a handler may add or remove entries.
    for (int device : due)
        Q_EMIT collectionDue(device);
}

void TAgendaEvents::attachMonitor(db::TConnectionMonitor &monitor)
{
    // Direct: the pause must hold from the moment the loss is seen, on
    // whichever thread saw it; the check itself stays on this object's thread.
    const core::CallbackGate::Pass pass = m_monitorCalls.pass();
    connect(&monitor, &db::TConnectionMonitor::connectionLost, this,
            [this, pass] { pass.run([this] { setPaused(true); }); }, Qt::DirectConnection);
    connect(&monitor, &db::TConnectionMonitor::connectionRecovered, this, [this, pass] {
        pass.run([this] {
            setPaused(false);
            QMetaObject::invokeMethod(this, &TAgendaEvents::VerificaAgenda, Qt::QueuedConnection);
        });
    }, Qt::DirectConnection);
    setPaused(monitor.Lost());
}

void TAgendaEvents::setPaused(bool paused)
{
    m_paused.store(paused, std::memory_order_release);
}

void TAgendaEvents::start(int intervalMs)
{
    m_timer.start(intervalMs);
}

void TAgendaEvents::stop()
{
    m_timer.stop();
}

} // namespace q9::collection
