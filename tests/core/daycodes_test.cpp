/*
 * Tests the fixed text forms for days, dates and periods: three-letter day codes indexed from
 * Sunday, dd/MM/yyyy and HH:mm:ss forms, and periods whose end of 00:00 means the end of the day.
 */
#include "core/dateformats.h"
#include "core/daycodes.h"
#include "core/periodtime.h"

#include <gtest/gtest.h>

using namespace q9::core;

TEST(DayCodes, CodeOfDateStartsTheWeekOnSunday)
{
    // 2026-12-13 is a Sunday.
    const QDate sunday(2026, 12, 13);
    const char *expected[] = {"DOM", "SEG", "TER", "QUA", "QUI", "SEX", "SAB"};
    for (int i = 0; i < 7; ++i) {
        EXPECT_EQ(DayCodes::codeOf(sunday.addDays(i)), QString::fromLatin1(expected[i]));
        EXPECT_EQ(DayCodes::indexOf(QString::fromLatin1(expected[i])), i);
    }
    // An unknown code gives -1.
    EXPECT_EQ(DayCodes::indexOf(QStringLiteral("XYZ")), -1);
}

TEST(DayCodes, SplitsAndJoinsInStoredOrder)
{
    EXPECT_EQ(DayCodes::split(DayCodes::everyDay()).size(), 7);
    // split takes three-character pieces and drops the incomplete tail "TE".
    EXPECT_EQ(DayCodes::split(QStringLiteral("SEGTE")), QStringList{QStringLiteral("SEG")});
    EXPECT_TRUE(DayCodes::split(QString()).isEmpty());
    // join writes in stored order, Sunday last, whatever the input order: DOM, SEG and SEX become
    // "SEGSEXDOM".
    EXPECT_EQ(DayCodes::join({QStringLiteral("DOM"), QStringLiteral("SEG"), QStringLiteral("SEX")}),
              QStringLiteral("SEGSEXDOM"));
    EXPECT_EQ(DayCodes::join(DayCodes::table()), DayCodes::everyDay());
}

TEST(DateFormats, UsesTheProgramsFixedForms)
{
    const QDateTime dt(QDate(2026, 2, 3), QTime(4, 5, 6, 78));
    EXPECT_EQ(DateFormats::date(dt.date()), QStringLiteral("03/02/2026"));
    EXPECT_EQ(DateFormats::time(dt.time()), QStringLiteral("04:05:06"));
    EXPECT_EQ(DateFormats::hourMinute(dt.time()), QStringLiteral("04:05"));
    // Milliseconds are padded to three digits, and the stamp ends with " - ".
    EXPECT_EQ(DateFormats::logStamp(dt.time()), QStringLiteral("04:05:06:078 - "));
    // Parsing keeps only whole seconds, hence the 78 milliseconds taken off.
    EXPECT_EQ(DateFormats::parseDateTime(QStringLiteral("03/02/2026 04:05:06")), dt.addMSecs(-78));
    EXPECT_FALSE(DateFormats::parseDate(QStringLiteral("2026-02-03")).isValid());
    // The 31st of February is rejected.
    EXPECT_FALSE(DateFormats::parseDateTime(QStringLiteral("31/02/2026 10:00")).isValid());
}

TEST(PeriodTime, EndStoredAsMidnightIsTheEndOfTheDay)
{
    struct Case { QTime start, end, shown; int length; };
    // Any end within the 00:00 minute counts as midnight at the end of the day, shown as 23:59. So
    // 22:00 to 00:00 is 120 minutes and 21:20 to 00:00:30 is 160. A start of 00:00 is not changed,
    // so 00:00 to 00:01 is 1 minute.
    const Case cases[] = {
        {QTime(22, 0), QTime(0, 0), QTime(23, 59), 120},
        {QTime(8, 0), QTime(12, 0), QTime(12, 0), 240},
        {QTime(21, 20), QTime(0, 0, 30), QTime(23, 59), 160},
        {QTime(0, 0), QTime(0, 1), QTime(0, 1), 1},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(PeriodTime::shownEnd(c.end), c.shown) << c.start.toString().toStdString();
        EXPECT_EQ(PeriodTime::lengthMinutes(c.start, c.end), c.length) << c.start.toString().toStdString();
    }
    // covers includes the whole end minute: 12:00:59 is inside 08:00 to 12:00 but 12:01 is not.
    // With an end of 00:00, 23:59:59 is still covered.
    EXPECT_TRUE(PeriodTime::covers(QTime(22, 0), QTime(0, 0), QTime(23, 59, 59)));
    EXPECT_FALSE(PeriodTime::covers(QTime(22, 0), QTime(0, 0), QTime(21, 59, 59)));
    EXPECT_TRUE(PeriodTime::covers(QTime(8, 0), QTime(12, 0), QTime(12, 0, 59)));
    EXPECT_FALSE(PeriodTime::covers(QTime(8, 0), QTime(12, 0), QTime(12, 1)));
}

TEST(DayCodes, ShortNamesInDayOrderWithHoliday)
{
    // shortNames takes indices 0 (Sunday) to 6 (Saturday) and 7 (holiday), sorts them ascending
    // and joins them with a backslash. 8 and -1 are dropped, which leaves an empty result.
    EXPECT_EQ(DayCodes::shortNames({7, 1, 0, 6}), QStringLiteral("Dom\\Seg\\Sáb\\Fer"));
    EXPECT_EQ(DayCodes::shortNames({8, -1}), QString());
}
