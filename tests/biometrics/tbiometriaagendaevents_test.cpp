// The biometric scheduler on the collection scheduler's manual clock: when
// rows fire, how often, and the shared pause.
#include "biometrics/tbiometriaagendaevents.h"
#include "collection/tagendaevents.h"
#include "core/clock.h"
#include "core/notifier.h"

#include <QSignalSpy>
#include <gtest/gtest.h>

using namespace q9::biometrics;
using q9::core::ManualClock;

namespace {

// All times in these tests are offsets from this date, 2 March 2026, which falls on a Monday, so
// day offset 0 matches the "SEG" day code.
const QDate kMonday(2026, 3, 2);

QDateTime at(int dayOffset, int h, int m)
{
    return QDateTime(kMonday.addDays(dayOffset), QTime(h, m));
}

// Only key, device, time and progress are set, and every other field keeps its default; progress
// defaults to the weekly kind.
TEventoEnvio row(int key, int device, const QTime &time, int progress = kProgressoSemanal)
{
    TEventoEnvio e;
    e.rowKey = key;
    e.deviceCode = device;
    e.time = time;
    e.progress = progress;
    return e;
}

class BioAgenda : public ::testing::Test
{
protected:
    void SetUp() override { q9::core::Notifier::install(&notifier); }
    void TearDown() override { q9::core::Notifier::install(nullptr); }

    // A fresh spy per call counts only the transferDue signals of this one VerificaAgenda pass,
    // and the fired row keys come back in emission order.
    QList<int> check()
    {
        QSignalSpy spy(&agenda, &TBiometriaAgendaEvents::transferDue);
        agenda.VerificaAgenda();
        QList<int> keys;
        for (const auto &args : spy)
            keys << args.at(0).value<TEventoEnvio>().rowKey;
        return keys;
    }

    q9::core::ScriptedNotifier notifier;
    // Members are built in declaration order: the clock first, then the collection scheduler that
    // reads it, then the biometric scheduler built on that. The clock starts Monday 09:00.
    ManualClock clock{at(0, 9, 0)};
    q9::collection::TAgendaEvents collection{clock};
    TBiometriaAgendaEvents agenda{collection};
};

TEST_F(BioAgenda, WeeklyRowCreatedMondayAfterItsTimeFiresTheFollowingMondayOnce)
{
    agenda.AddEntries(row(1, 10, QTime(8, 0)), QStringLiteral("SEG"));
    EXPECT_TRUE(notifier.balloons().empty()) << "weekly rows are not announced";
    // The row was added at 09:00 Monday, after its 08:00 slot, so it must not fire at 08:00 on
    // that day (day 0) or on any day through Sunday.
    for (int day = 0; day < 7; ++day) {
        clock.set(at(day, 8, 0));
        EXPECT_TRUE(check().isEmpty()) << day;
    }
    clock.set(at(7, 8, 0));
    EXPECT_EQ(check(), QList<int>{1});
    // Thirty seconds later is still 08:00 on day 7, and a second fire in the same minute would
    // repeat the transfer.
    clock.set(at(7, 8, 0).addSecs(30));
    EXPECT_TRUE(check().isEmpty()) << "once in its minute";
    // After firing, the entry's next time moves one week on, from day 7 to day 14 at 08:00.
    EXPECT_EQ(agenda.Entries().value(0).next, at(14, 8, 0));
}

TEST_F(BioAgenda, FollowUpLeavesByItsRowAndSparesAWeeklyRowAtTheSameMinute)
{
    agenda.AddEntries(row(1, 10, QTime(9, 2)), QStringLiteral("SEGTER"));
    // Only this follow-up row, which covers all seven days, raises a balloon, so exactly one is
    // expected.
    agenda.AddEntries(row(2, 10, QTime(9, 2), kProgressoArquivo), QStringLiteral("SEGTERQUAQUISEXSABDOM"));
    ASSERT_EQ(notifier.balloons().size(), 1u);
    EXPECT_EQ(notifier.balloons()[0].text, QStringLiteral("O envio de biometrias foi reagendado para 09:02"));
    clock.set(at(0, 9, 2));
    // Both rows fire at 09:02 Monday in the order they were added. Afterwards only row 1's Monday
    // and Tuesday entries remain.
    EXPECT_EQ(check(), (QList<int>{1, 2}));
    ASSERT_EQ(agenda.Entries().size(), 2);
    for (const TEventoEnvio &e : agenda.Entries())
        EXPECT_EQ(e.rowKey, 1);
}

TEST_F(BioAgenda, NothingFiresWhileTheCollectionSchedulerIsPaused)
{
    agenda.AddEntries(row(3, 10, QTime(9, 1)), QStringLiteral("SEG"));
    // A pause on the collection scheduler also holds back biometric rows, and unpausing within the
    // same minute lets the row fire then.
    collection.setPaused(true);
    clock.set(at(0, 9, 1));
    EXPECT_TRUE(check().isEmpty());
    collection.setPaused(false);
    EXPECT_EQ(check(), QList<int>{3});
}

} // namespace
