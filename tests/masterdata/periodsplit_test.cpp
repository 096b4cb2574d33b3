// How a period typed in the editor becomes device periods, and how
// schedules, periods and scale days read in the tree.
#include "masterdata/horariositems.h"
#include "masterdata/periodsplit.h"

#include <gtest/gtest.h>

using namespace q9::masterdata;

namespace {

// Table checks of how PeriodSplit::pieces cuts one editor period into stored device pieces, what
// PeriodSplit::invalidReason refuses, and how TItemDataPer and TItemEscalaNode turn periods,
// scales and scale days into tree text. The t helper builds whole-minute times for the tables. A
// period that crosses midnight becomes two pieces, and the second piece moves to the next day
// code. Long spans are cut into pieces of at most 255 minutes, each starting one minute after the
// previous one ends, so 00:00–23:59 gives six pieces ending 04:15, 08:31, 12:47, 17:03, 21:19 and
// 00:00. The refusal checks also depend on whether an existing row is being edited.
QTime t(int h, int m)
{
    return QTime(h, m);
}

// One row of the pieces table; name is streamed on failure so the failing case can be identified.
struct SplitCase
{
    const char *name;
    PeriodInput input;
    QList<PeriodPiece> expected;
};

TEST(PeriodSplit, PiecesOfAPeriod)
{
    // Day code 6 wraps to 0 across midnight while 7 is kept on both pieces, and the day list comes
    // out sorted: "76" gives "67", then "07". A day off ignores its times and days and always
    // becomes 00:00–00:01 with an empty day list. Seconds are truncated, not rounded: 07:30:59
    // gives 07:30.
    const SplitCase cases[] = {
        {"crosses midnight on Monday", {false, t(22, 0), t(2, 0), "1"},
         {{t(22, 0), t(0, 0), "1"}, {t(0, 0), t(2, 0), "2"}}},
        {"ends at midnight: only the first part", {false, t(22, 0), t(0, 0), "1"}, {{t(22, 0), t(0, 0), "1"}}},
        {"whole Sunday in six pieces", {false, t(0, 0), t(23, 59), "0"},
         {{t(0, 0), t(4, 15), "0"}, {t(4, 16), t(8, 31), "0"}, {t(8, 32), t(12, 47), "0"},
          {t(12, 48), t(17, 3), "0"}, {t(17, 4), t(21, 19), "0"}, {t(21, 20), t(0, 0), "0"}}},
        {"office hours in three pieces", {false, t(8, 0), t(18, 0), "12345"},
         {{t(8, 0), t(12, 15), "12345"}, {t(12, 16), t(16, 31), "12345"}, {t(16, 32), t(18, 0), "12345"}}},
        {"exactly 255 minutes in one piece", {false, t(9, 0), t(13, 15), "3"}, {{t(9, 0), t(13, 15), "3"}}},
        {"Saturday wraps to Sunday, a holiday stays one", {false, t(23, 0), t(1, 0), "76"},
         {{t(23, 0), t(0, 0), "67"}, {t(0, 0), t(1, 0), "07"}}},
        {"seconds are dropped", {false, QTime(7, 0, 45), QTime(7, 30, 59), "5"}, {{t(7, 0), t(7, 30), "5"}}},
        {"day off", {true, t(10, 0), t(11, 0), "135"}, {{t(0, 0), t(0, 1), ""}}},
    };
    // The whole list is compared, so both the number of pieces and their order must match.
    for (const SplitCase &c : cases)
        EXPECT_EQ(PeriodSplit::pieces(c.input), c.expected) << c.name;
}

TEST(PeriodSplit, EditorRefusesWhatCannotBeStored)
{
    struct Case
    {
        const char *name;
        PeriodInput input;
        bool editing;
        QString reason;
    };
    // An edited period stays one row, so it may not pass 255 minutes or cross midnight. A new
    // period across midnight is accepted because it will be split. 22:00–23:59 is accepted as an
    // edit because it stays within the day.
    const Case cases[] = {
        {"edit to 270 minutes", {false, t(9, 0), t(13, 30), "1"}, true, kMaximoEdicao},
        {"edit to 255 minutes", {false, t(9, 0), t(13, 15), "1"}, true, QString()},
        {"edit across midnight", {false, t(22, 0), t(2, 0), "1"}, true, kFinalMaior},
        {"edit to the end of the day", {false, t(22, 0), t(23, 59), "1"}, true, QString()},
        {"new across midnight", {false, t(22, 0), t(2, 0), "1"}, false, QString()},
        {"new with equal times", {false, t(8, 0), t(8, 0), "1"}, false, kFinalDiferente},
        {"no day", {false, t(8, 0), t(9, 0), ""}, false, kSelecioneDias},
        {"day off needs no day", {true, t(8, 0), t(8, 0), ""}, true, QString()},
    };
    for (const Case &c : cases)
        EXPECT_EQ(PeriodSplit::invalidReason(c.input, c.editing), c.reason) << c.name;
}

TEST(HorarioTexts, PeriodsScalesAndScaleDaysReadAsShown)
{
    // A stored end of 00:00 reads 23:59 and lasts to the end of the day.
    const TItemDataPer noite = TItemDataPer::fromStored(1, 2, t(22, 0), t(0, 0), "17");
    // The doubled backslash is one literal backslash between the names of day codes 1 and 7.
    EXPECT_EQ(noite.texto(), QStringLiteral("22:00 - 23:59 - Seg\\Fer"));
    // A stored end of 00:00 counts as midnight at the end of the day, so 22:00 to 00:00 lasts 120
    // minutes, not a negative span.
    EXPECT_EQ(noite.Minutos, 120);
    EXPECT_EQ(TItemDataPer::fromStored(3, 0, t(0, 0), t(0, 1), "").texto(),
              QStringLiteral("00:00 - 00:01 - Período de Folga"));

    TItemEscalaNode escala;
    escala.Descricao = QStringLiteral("Turno");
    EXPECT_EQ(escala.texto(), QStringLiteral("Turno"));
    // The day of 12/01 vanished with its schedule: the gap still counts.
    escala.Dias = {{1, QDate(2024, 1, 10), 0, QStringLiteral("Manhã")},
                   {2, QDate(2024, 1, 11), 0, QStringLiteral("Tarde")},
                   {1, QDate(2024, 1, 13), 0, QStringLiteral("Manhã")}};
    // numera assigns ordinals by distance from the first date. 10/01 is day 1, 11/01 is day 2, and
    // 13/01 is day 4 because the missing 12/01 still takes a number.
    escala.numera();
    EXPECT_EQ(escala.texto(), QStringLiteral("Turno - Ínicio: 10/01/2024"));
    EXPECT_EQ(escala.Dias[0].texto(), QStringLiteral("001° Dia - 10/01/2024 - Manhã"));
    EXPECT_EQ(escala.Dias[1].texto(), QStringLiteral("002° Dia - 11/01/2024 - Tarde"));
    EXPECT_EQ(escala.Dias[2].texto(), QStringLiteral("004° Dia - 13/01/2024 - Manhã"));
}

} // namespace
