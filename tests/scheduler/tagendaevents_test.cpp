// The collection scheduler on a manual clock: when entries fire, how often,
// and the pause while the database is lost.
#include "core/clock.h"
#include "db/tconnectionmonitor.h"
#include "collection/tagendaevents.h"

#include <QCoreApplication>
#include <QSignalSpy>
#include <gtest/gtest.h>

using q9::core::ManualClock;
using q9::collection::TAgendaEvents;

namespace {

// 2026-03-02 is a Monday.
const QDate kMonday(2026, 3, 2);

// Offset 0 is Monday 2 March, -1 the Sunday before, 7 the next Monday.
QDateTime at(int dayOffset, int h, int m, int s = 0)
{
    return QDateTime(kMonday.addDays(dayOffset), QTime(h, m, s));
}

class Agenda : public ::testing::Test
{
protected:
    // Runs one synchronous check and returns the device codes it emitted, in order; the spy lives
    // only for this call, so earlier emissions are not counted.
    QList<int> check()
    {
        QSignalSpy spy(&agenda, &TAgendaEvents::collectionDue);
        agenda.VerificaAgenda();
        QList<int> devices;
        for (const auto &args : spy)
            devices << args.at(0).toInt();
        return devices;
    }

    // The clock is declared before the agenda so it is built first; the agenda reads the time
    // through it, starting one minute before 08:00.
    ManualClock clock{at(0, 7, 59)};
    TAgendaEvents agenda{clock};
};

TEST_F(Agenda, NextMomentFollowsWeekdayAndTimeOfCreation)
{
    struct Case { QDateTime created; QString days; QTime time; QDateTime expected; };
    const Case cases[] = {
        {at(0, 9, 0), "SEG", QTime(8, 0), at(7, 8, 0)},     // passed today: next week
        {at(0, 7, 59), "SEG", QTime(8, 0), at(0, 8, 0)},    // later today: today
        {at(0, 8, 0), "SEG", QTime(8, 0), at(7, 8, 0)},     // this very moment counts as passed
        {at(-1, 23, 0), "SEG", QTime(8, 0), at(0, 8, 0)},   // Sunday for Monday: tomorrow
        {at(0, 7, 0), "DOM", QTime(8, 0), at(6, 8, 0)},
        {at(0, 7, 0), "XYZ", QTime(8, 0), at(6, 8, 0)},     // unknown code counts as Sunday
    };
    for (const Case &c : cases) {
        // A fresh agenda per case; the clock is set before AddEntries because the next moment is
        // computed when the entry is added.
        TAgendaEvents fresh(clock);
        clock.set(c.created);
        fresh.AddEntries(4, c.days, false, c.time);
        ASSERT_EQ(fresh.Entries().size(), 1);
        EXPECT_EQ(fresh.Entries()[0].next, c.expected)
            << c.days.toStdString() << " created " << c.created.toString().toStdString();
    }
}

// An 08:00 entry checked at 08:03 fires once, then moves to the next Monday 08:00; a check 20 s
// into that minute fires again.
TEST_F(Agenda, MissedMinuteFiresOnceThenWaitsAWeek)
{
    agenda.AddEntries(4, "SEG", false, QTime(8, 0));
    EXPECT_TRUE(check().isEmpty());

    // The program was busy through 08:00 and looks again at 08:03.
    clock.set(at(0, 8, 3));
    EXPECT_EQ(check(), QList<int>{4});
    EXPECT_TRUE(check().isEmpty());
    EXPECT_EQ(agenda.Entries()[0].next, at(7, 8, 0));

    clock.set(at(7, 8, 0, 20));
    EXPECT_EQ(check(), QList<int>{4});
}

TEST_F(Agenda, LongGapFiresOnceAndResumesAfterNow)
{
    agenda.AddEntries(4, "SEG", false, QTime(8, 0));
    // After three weeks it fires only once, and the next moment is the Monday after now (day 28),
    // not the week after the missed one.
    clock.set(at(22, 10, 0));   // three weeks later, a Tuesday
    EXPECT_EQ(check(), QList<int>{4});
    EXPECT_TRUE(check().isEmpty());
    EXPECT_EQ(agenda.Entries()[0].next, at(28, 8, 0));
}

TEST_F(Agenda, FiresOnlyOnChosenWeekdays)
{
    // Day codes are concatenated three letters at a time: "SEGQUASEX" makes three entries and
    // "SABDOM" two, hence five.
    agenda.AddEntries(4, "SEGQUASEX", false, QTime(8, 0));
    agenda.AddEntries(9, "SABDOM", false, QTime(12, 30));
    ASSERT_EQ(agenda.Entries().size(), 5);

    QMap<int, QStringList> firedOn;
    for (int day = 0; day < 14; ++day) {
        // Samples taken 5 s into each scheduled minute, plus an 18:00 sample that should never
        // fire, over two weeks.
        for (const QTime &t : {QTime(8, 0, 5), QTime(12, 30, 5), QTime(18, 0)}) {
            clock.set(QDateTime(kMonday.addDays(day), t));
            for (int device : check())
                firedOn[device] << clock.now().toString(QStringLiteral("ddd HH:mm"));
        }
    }
    EXPECT_EQ(firedOn[4], (QStringList{"Mon 08:00", "Wed 08:00", "Fri 08:00", "Mon 08:00",
                                       "Wed 08:00", "Fri 08:00"}));
    EXPECT_EQ(firedOn[9], (QStringList{"Sat 12:30", "Sun 12:30", "Sat 12:30", "Sun 12:30"}));
}

TEST_F(Agenda, OneOffFiresOnceAtItsMomentAndIsGone)
{
    clock.set(at(2, 14, 10));
    // Due at 14:15: nothing at 14:14:59, one firing at 14:15:01, then the entry is gone, so a week
    // later nothing fires.
    agenda.AddOneOff(4, clock.now().addSecs(5 * 60));
    clock.set(at(2, 14, 14, 59));
    EXPECT_TRUE(check().isEmpty());
    clock.set(at(2, 14, 15, 1));
    EXPECT_EQ(check(), QList<int>{4});
    EXPECT_TRUE(agenda.Entries().isEmpty());
    clock.set(at(9, 14, 15, 1));
    EXPECT_TRUE(check().isEmpty());
}

TEST_F(Agenda, OneOffPastMidnightFiresTheNextDay)
{
    clock.set(at(3, 23, 57));
    // Five minutes from 23:57 returns 00:02 on the next day, and it fires only then.
    EXPECT_EQ(agenda.AddOneOffIn(4, 5), at(4, 0, 2));
    clock.set(at(3, 23, 59, 50));
    EXPECT_TRUE(check().isEmpty());
    clock.set(at(4, 0, 2, 10));
    EXPECT_EQ(check(), QList<int>{4});
    EXPECT_TRUE(agenda.Entries().isEmpty());
}

// Device 7 is due through three entries and device 3 through two, yet each is emitted once, in the
// order their entries were added; the one-off is dropped, so 5 entries become 4.
TEST_F(Agenda, DueDevicesAreAskedOncePerCheckInOrder)
{
    agenda.AddEntries(7, "SEGTER", false, QTime(8, 0));
    agenda.AddEntries(3, "SEG", false, QTime(8, 0));
    agenda.AddEntries(7, "SEG", false, QTime(8, 0));   // same row twice
    agenda.AddOneOff(3, at(0, 7, 59, 30));
    clock.set(at(1, 9, 0));   // Monday's and Tuesday's minutes both passed
    EXPECT_EQ(check(), (QList<int>{7, 3}));
    EXPECT_EQ(agenda.Entries().size(), 4);
}

TEST_F(Agenda, RemovalsMatchTheirEntries)
{
    agenda.AddEntries(4, "SEG", false, QTime(8, 0, 10));
    agenda.AddEntries(4, "TER", false, QTime(8, 0, 50));
    agenda.AddEntries(4, "SEG", false, QTime(8, 1));
    agenda.AddEntries(5, "SEG", false, QTime(8, 0, 10));
    agenda.AddOneOff(4, at(0, 8, 0));
    agenda.AddOneOff(5, at(0, 9, 0));

    // Matching ignores seconds: device 4's 08:00:10, 08:00:50 and one-off 08:00 entries go, while
    // 08:01 and device 5 stay.
    agenda.RemoveEntries(4, QTime(8, 0));   // hours and minutes only, one-offs included
    ASSERT_EQ(agenda.Entries().size(), 3);
    // The return values follow whether any entry is left (two, then one, then none), agreeing with
    // Active() at the end.
    EXPECT_TRUE(agenda.RemoveOneOffs());
    ASSERT_EQ(agenda.Entries().size(), 2);
    for (const auto &e : agenda.Entries())
        EXPECT_FALSE(e.oneOff);

    agenda.AddOneOff(5, at(0, 9, 0));
    agenda.RemoveWeekly(4);
    EXPECT_EQ(agenda.Entries().size(), 2);
    EXPECT_TRUE(agenda.RemoveWeekly());
    ASSERT_EQ(agenda.Entries().size(), 1);
    EXPECT_TRUE(agenda.Entries()[0].oneOff);
    EXPECT_FALSE(agenda.RemoveOneOffs());
    EXPECT_FALSE(agenda.Active());
}

TEST_F(Agenda, PausedWhileDatabaseIsLostUntilRecovery)
{
    q9::db::TConnectionMonitor monitor;
    agenda.attachMonitor(monitor);
    agenda.AddEntries(4, "SEG", false, QTime(8, 0));
    agenda.AddOneOff(5, at(0, 8, 1));

    // While the monitor is lost, checks emit nothing; removing or adding entries and running the
    // timer do not lift the pause.
    monitor.markLost();
    clock.set(at(0, 8, 5));
    EXPECT_TRUE(check().isEmpty());
    // Nothing the scheduler does by itself lifts the pause.
    agenda.RemoveOneOffs();
    agenda.AddOneOff(5, at(0, 8, 2));
    agenda.start(1);
    QCoreApplication::processEvents();
    EXPECT_TRUE(agenda.Paused());
    EXPECT_TRUE(check().isEmpty());
    // The timer is stopped so the emissions below can come only from the check that recovery runs.
    agenda.stop();

    // Recovery lifts it and looks at once: both waiting entries fire.
    QSignalSpy spy(&agenda, &TAgendaEvents::collectionDue);
    monitor.markRecovered();
    EXPECT_FALSE(agenda.Paused());
    ASSERT_TRUE(spy.wait(2000));
    // After the first signal, pending events are processed so the second emission is in before
    // counting; the 08:00 entry (device 4) fires before the 08:02 one-off (device 5).
    QCoreApplication::processEvents();
    ASSERT_EQ(spy.size(), 2);
    EXPECT_EQ(spy[0].at(0).toInt(), 4);
    EXPECT_EQ(spy[1].at(0).toInt(), 5);
}

TEST_F(Agenda, AttachingToALostDatabaseStartsPaused)
{
    q9::db::TConnectionMonitor monitor;
    monitor.markLost();
    // attachMonitor reads the monitor's current state, so a database that was already lost pauses
    // the agenda at once.
    agenda.attachMonitor(monitor);
    EXPECT_TRUE(agenda.Paused());
}

TEST_F(Agenda, TimerRunsTheCheck)
{
    agenda.AddEntries(4, "SEG", false, QTime(8, 0));
    // Thirty seconds into the due minute, only the timer's own check can emit the signal; no
    // manual check is made.
    clock.set(at(0, 8, 0, 30));
    QSignalSpy spy(&agenda, &TAgendaEvents::collectionDue);
    agenda.start(10);
    ASSERT_TRUE(spy.wait(2000));
    EXPECT_EQ(spy[0].at(0).toInt(), 4);
}

} // namespace
