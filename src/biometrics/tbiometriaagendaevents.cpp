/*
 * Keeps one entry per weekday of each schedule row and turns due entries into transferDue signals.
 * AddEntries takes each entry's next moment from the collection scheduler's clock. A timer calls
 * VerificaAgenda, which collects the due entries, moves weekly entries on and drops follow-up
 * rows, and only then emits. Entries can be removed by row, by device, or all weekly ones at once.
 */
#include "biometrics/tbiometriaagendaevents.h"

#include "biometrics/biometrictexts.h"
#include "collection/tagendaevents.h"
#include "core/clock.h"
#include "core/daycodes.h"
#include "core/notifier.h"
#include "core/translate.h"

namespace q9::biometrics {

namespace {

// The first moment on the given weekday at the given time that is strictly
// later than "from" (today counts).
QDateTime nextMoment(int weekday, const QTime &time, const QDateTime &from)
{
    const QDate today = from.date();
    // dayOfWeek runs from 1 (Monday) to 7 (Sunday), and % 7 maps Sunday to 0, the first table
    // index. From a Wednesday (3), weekday 1 gives (1 - 3 + 7) % 7 = 5 days ahead, which lands on
    // the next Monday.
    const int ahead = (weekday - today.dayOfWeek() % 7 + 7) % 7;
    QDateTime moment(today.addDays(ahead), QTime(time.hour(), time.minute()));
    // Seconds are dropped from the time. If that moment has already come, equal counts, the entry
    // waits a week. For example, Monday 08:00 checked at exactly Monday 08:00 moves to the
    // following Monday.
    if (from >= moment)
        moment = moment.addDays(7);
    return moment;
}

} // namespace

TBiometriaAgendaEvents::TBiometriaAgendaEvents(const collection::TAgendaEvents &collection, QObject *parent)
    : QObject(parent), m_collection(collection)
{
    connect(&m_timer, &QTimer::timeout, this, &TBiometriaAgendaEvents::VerificaAgenda);
}

void TBiometriaAgendaEvents::AddEntries(const TEventoEnvio &row, const QString &days)
{
    const QDateTime now = m_collection.clock().now();
    for (const QString &code : core::DayCodes::split(days)) {
        // A negative index from an unknown code is clamped to 0, so the entry takes the first day
        // of the table.
        const int weekday = qMax(0, core::DayCodes::indexOf(code));
        TEventoEnvio entry = row;
        entry.dayCode = core::DayCodes::table().at(weekday);
        entry.next = nextMoment(weekday, row.time, now);
        m_entries.append(entry);
    }
    if (!row.weekly()) {
        const QString &text = row.direction == 1 ? texts::kReagendadoEnvio : texts::kReagendadoRecebimento;
        core::Notifier::instance().showBalloon(QString(), core::Translate(text) + row.time.toString(QStringLiteral("hh:mm")),
                                               core::BalloonKind::Info, 20);
    }
}

void TBiometriaAgendaEvents::RemoveRow(int rowKey)
{
    m_entries.removeIf([rowKey](const TEventoEnvio &e) { return e.rowKey == rowKey; });
}

void TBiometriaAgendaEvents::RemoveDevice(int deviceCode)
{
    m_entries.removeIf([deviceCode](const TEventoEnvio &e) { return e.deviceCode == deviceCode; });
}

void TBiometriaAgendaEvents::RemoveWeekly()
{
    m_entries.removeIf([](const TEventoEnvio &e) { return e.weekly(); });
}

void TBiometriaAgendaEvents::VerificaAgenda()
{
    if (m_collection.Paused() || m_entries.isEmpty())
        return;
    const QDateTime now = m_collection.clock().now();
    QList<TEventoEnvio> due;
    QList<int> followUps;
    for (TEventoEnvio &e : m_entries) {
        if (now < e.next)
            continue;
        // A row is due once even when several of its days came due together.
        if (std::none_of(due.cbegin(), due.cend(), [&](const TEventoEnvio &d) { return d.rowKey == e.rowKey; }))
            due.append(e);
        if (e.weekly())
            e.next = nextMoment(core::DayCodes::indexOf(e.dayCode), e.time, now);
        else
            followUps.append(e.rowKey);
    }
    for (int key : followUps)
        RemoveRow(key);
    // Emitted after the list is settled: a handler adds follow-up rows.
    for (const TEventoEnvio &e : due)
        Q_EMIT transferDue(e);
}

} // namespace q9::biometrics
