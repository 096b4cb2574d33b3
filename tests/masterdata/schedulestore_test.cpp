// Schedules, the period pool and scales on a real database.
#include "db/tdmmain.h"
#include "device/devicetesthelpers.h"
#include "masterdata/scalestore.h"
#include "masterdata/schedulestore.h"
#include "support/testdatabase.h"

#include <gtest/gtest.h>

using namespace q9::masterdata;
using q9::test::countAll;
using q9::test::countWhere;

namespace {

// Runs ScheduleStore and ScaleStore against the test database and checks both their outcomes (ok,
// aviso, code, value) and the rows they leave behind. The counts show where each operation writes.
// NovoHorario adds KV11 rows and NovaEscala adds KV08 rows. SalvaPeriodo adds KV15 periods and,
// when given a schedule, KV09 links. Atribui adds one KV24 row per scale date. novoHorario returns
// a new schedule's code. periodo saves a one-minute Monday period that is linked to no schedule,
// giving the pool distinct periods to link later.
class ScheduleDb : public q9::test::DatabaseTest
{
protected:
    int novoHorario(const QString &descricao)
    {
        const HorarioOutcome h = ScheduleStore(dm()).NovoHorario(descricao);
        EXPECT_TRUE(h.ok) << h.shown().toStdString();
        return h.code;
    }
    int periodo(int minutoInicial)
    {
        // minutoInicial is in minutes, so it is scaled to seconds. With the loop's i * 2, the
        // periods are 00:00–00:01, 00:02–00:03 and so on, and no two collide.
        const QTime inicio = QTime(0, 0).addSecs(minutoInicial * 60);
        // Schedule 0 means no link, so KV09 stays empty until Vincula runs.
        const HorarioOutcome p = ScheduleStore(dm()).SalvaPeriodo({false, inicio, inicio.addSecs(60), "1"}, 0, 0);
        EXPECT_TRUE(p.ok) << p.shown().toStdString();
        return p.code;
    }
};

TEST_F(ScheduleDb, DescriptionsAreUniqueAndNeverBlank)
{
    ScheduleStore horarios(dm());
    ScaleStore escalas(dm());
    const int manha = novoHorario(QStringLiteral("Manhã d'Ávila"));
    ASSERT_GT(manha, 0);
    // Surrounding spaces are trimmed before the uniqueness check, so the padded name collides with
    // the stored one.
    EXPECT_EQ(horarios.NovoHorario(QStringLiteral("  Manhã d'Ávila ")).aviso, kHorarioExistente);
    EXPECT_EQ(horarios.NovoHorario(QStringLiteral("   ")).aviso, kDescricaoHorarioInvalida);
    const int tarde = novoHorario(QStringLiteral("Um nome bem maior que vinte"));
    // Descriptions are cut to 20 characters: "Um nome bem maior qu" is exactly 20.
    EXPECT_EQ(horarios.Descricao(tarde).value, QStringLiteral("Um nome bem maior qu"));
    EXPECT_EQ(horarios.Renomeia(tarde, QStringLiteral("Manhã d'Ávila")).aviso, kHorarioExistente);
    // Renaming a schedule to its own name is not a conflict with itself.
    EXPECT_TRUE(horarios.Renomeia(manha, QStringLiteral("Manhã d'Ávila")).ok);

    ASSERT_TRUE(escalas.NovaEscala(QStringLiteral("Turno")).ok);
    EXPECT_EQ(escalas.NovaEscala(QStringLiteral("Turno")).aviso, kEscalaExistente);
    EXPECT_EQ(escalas.NovaEscala(QString()).aviso, kDescricaoEscalaInvalida);
    // Only the two schedules and the one scale that were accepted left rows; every refused call
    // wrote nothing.
    EXPECT_EQ(countAll(dm(), QStringLiteral("KV11")), 2);
    EXPECT_EQ(countAll(dm(), QStringLiteral("KV08")), 1);
}

TEST_F(ScheduleDb, ASplitPeriodIsWrittenWholeOrNotAtAll)
{
    ScheduleStore store(dm());
    const int h = novoHorario(QStringLiteral("Noite"));
    // 04:16–08:31 on Sunday already exists: the second piece of the whole day.
    ASSERT_TRUE(store.SalvaPeriodo({false, QTime(4, 16), QTime(8, 31), "0"}, 0, 0).ok);

    // The whole Sunday would split into six pieces, and the second one already exists. The save is
    // refused as a whole, so the other five pieces and all links are left unwritten.
    const HorarioOutcome dup = store.SalvaPeriodo({false, QTime(0, 0), QTime(23, 59), "0"}, 0, h);
    EXPECT_EQ(dup.aviso, kPeriodoRegistrado);
    EXPECT_EQ(countAll(dm(), QStringLiteral("KV15")), 1);
    EXPECT_EQ(countAll(dm(), QStringLiteral("KV09")), 0);

    // Crossing midnight stores two pieces, both linked to h.
    ASSERT_TRUE(store.SalvaPeriodo({false, QTime(22, 0), QTime(2, 0), "1"}, 0, h).ok);
    const auto tree = store.Horarios();
    ASSERT_TRUE(tree.ok);
    ASSERT_EQ(tree.value.size(), 1);
    QStringList textos;
    for (const TItemDataPer &p : tree.value[0].Periodos)
        textos << p.texto();
    // The 00:00 piece is listed before the 22:00 piece.
    EXPECT_EQ(textos, (QStringList{QStringLiteral("00:00 - 02:00 - Ter"), QStringLiteral("22:00 - 23:59 - Seg")}));
    // The first piece keeps 00:00 as its stored end even though it reads 23:59.
    EXPECT_EQ(q9::test::valueOf(dm(), QStringLiteral("SELECT KV15_HR_HOREND FROM KV15 WHERE KV15_HR_HORINI = ?"),
                                {QTime(22, 0)}).toTime(), QTime(0, 0));
}

TEST_F(ScheduleDb, EditingAPeriodUpdatesItsRowAndRefusesAnotherRowsTimes)
{
    ScheduleStore store(dm());
    const int h = novoHorario(QStringLiteral("Dia"));
    const HorarioOutcome a = store.SalvaPeriodo({false, QTime(8, 0), QTime(9, 0), "12"}, 0, h);
    const HorarioOutcome b = store.SalvaPeriodo({false, QTime(10, 0), QTime(11, 0), "12"}, 0, h);
    ASSERT_TRUE(a.ok && b.ok);
    // Saving a period unchanged is not a duplicate of itself.
    EXPECT_TRUE(store.SalvaPeriodo({false, QTime(8, 0), QTime(9, 0), "21"}, a.code, h).ok);
    // Giving row a the times and days of row b is refused as a duplicate.
    EXPECT_EQ(store.SalvaPeriodo({false, QTime(10, 0), QTime(11, 0), "12"}, a.code, h).aviso, kPeriodoRegistrado);
    // The edit rewrites row a in place, so the period and link counts stay at 2.
    ASSERT_TRUE(store.SalvaPeriodo({false, QTime(7, 0), QTime(7, 30), "6"}, a.code, h).ok);
    const auto edited = store.Periodo(a.code);
    ASSERT_TRUE(edited.found);
    EXPECT_EQ(edited.value.texto(), QStringLiteral("07:00 - 07:30 - Sáb"));
    EXPECT_EQ(countAll(dm(), QStringLiteral("KV15")), 2);
    EXPECT_EQ(countAll(dm(), QStringLiteral("KV09")), 2);

    // Deleting a period takes it out of every schedule.
    const int outro = novoHorario(QStringLiteral("Outro"));
    // true links the period to the schedule; false, used further down, unlinks it.
    ASSERT_TRUE(store.Vincula(outro, b.code, true).ok);
    // Deleting the period removes its KV15 row and every KV09 link, including the one to the other
    // schedule.
    ASSERT_TRUE(store.ExcluiPeriodos({b.code}).ok);
    EXPECT_EQ(countWhere(dm(), QStringLiteral("KV09"), QStringLiteral("KV09_NR_PERIODO"), b.code), 0);
    EXPECT_EQ(countAll(dm(), QStringLiteral("KV15")), 1);
}

TEST_F(ScheduleDb, AScheduleHoldsAtMost127Periods)
{
    ScheduleStore store(dm());
    const int h = novoHorario(QStringLiteral("Cheio"));
    QList<int> periodos;
    for (int i = 0; i < 128; ++i)
        periodos << periodo(i * 2);
    // Linking the whole 128-period pool would pass 127, so it is refused and no link is written.
    ASSERT_TRUE(store.VinculaTodos(h, true).aviso == kQuantidadePeriodosInvalida);
    EXPECT_EQ(countAll(dm(), QStringLiteral("KV09")), 0);
    for (int i = 0; i < 127; ++i)
        ASSERT_TRUE(store.Vincula(h, periodos[i], true).ok) << i;

    // The 128th check is undone, unlinking and linking back is not.
    EXPECT_EQ(store.Vincula(h, periodos[127], true).aviso, kQuantidadePeriodosInvalida);
    EXPECT_TRUE(store.Vincula(h, periodos[0], true).ok);
    EXPECT_EQ(countAll(dm(), QStringLiteral("KV09")), 127);
    const auto pool = store.Pool(h);
    ASSERT_TRUE(pool.ok);
    EXPECT_EQ(std::count_if(pool.value.begin(), pool.value.end(), [](const PeriodoPool &p) { return p.vinculado; }),
              127);

    // A new period that splits into pieces needs room for all of them first.
    ASSERT_TRUE(store.Vincula(h, periodos[0], false).ok);
    // With 126 linked, 08:00–18:00 would add three pieces (126 + 3 > 127). It is refused before
    // any period is stored, so KV15 stays at 128. 08:00–09:00 is a single piece and fills the
    // schedule back to 127.
    EXPECT_EQ(store.SalvaPeriodo({false, QTime(8, 0), QTime(18, 0), "3"}, 0, h).aviso, kQuantidadePeriodosInvalida);
    EXPECT_EQ(countAll(dm(), QStringLiteral("KV15")), 128);
    EXPECT_TRUE(store.SalvaPeriodo({false, QTime(8, 0), QTime(9, 0), "3"}, 0, h).ok);
    EXPECT_EQ(countAll(dm(), QStringLiteral("KV09")), 127);
}

TEST_F(ScheduleDb, ScaleDaysFollowTheirSchedules)
{
    ScheduleStore horarios(dm());
    ScaleStore escalas(dm());
    const int manha = novoHorario(QStringLiteral("Manhã"));
    const int tarde = novoHorario(QStringLiteral("Tarde"));
    const HorarioOutcome turno = escalas.NovaEscala(QStringLiteral("Turno"));
    ASSERT_TRUE(turno.ok);
    const QDate d0(2024, 1, 1);
    QList<QDate> dias;
    // Each date gives one KV24 row, so kMaxDatas dates give the 124 rows counted below. One date
    // more is refused with kSelecioneDatas.
    for (int i = 0; i < ScaleStore::kMaxDatas; ++i)
        dias << d0.addDays(i);
    // true treats the dates as an interval that replaces the scale's days.
    ASSERT_TRUE(escalas.Atribui(turno.code, manha, dias, true).ok);
    EXPECT_EQ(countAll(dm(), QStringLiteral("KV24")), 124);
    EXPECT_EQ(escalas.Atribui(turno.code, manha, dias + QList<QDate>{d0.addDays(124)}, false).aviso, kSelecioneDatas);

    // Assigning again replaces the day; an interval replaces the whole scale.
    ASSERT_TRUE(escalas.Atribui(turno.code, tarde, {d0.addDays(1)}, false).ok);
    EXPECT_EQ(escalas.Dias(turno.code).value.value(d0.addDays(1)), tarde);
    EXPECT_EQ(countAll(dm(), QStringLiteral("KV24")), 124);
    // An interval of three dates replaces all 124 rows with 3.
    ASSERT_TRUE(escalas.Atribui(turno.code, manha, {d0, d0.addDays(1), d0.addDays(2)}, true).ok);
    ASSERT_TRUE(escalas.Atribui(turno.code, tarde, {d0.addDays(1)}, false).ok);
    EXPECT_EQ(countAll(dm(), QStringLiteral("KV24")), 3);

    // Deleting a schedule takes its days with it; the others keep their ordinals.
    ASSERT_TRUE(horarios.Exclui({tarde}).ok);
    const auto tree = horarios.Horarios();
    ASSERT_TRUE(tree.ok);
    QHash<int, QString> nomes;
    for (const TItemHorario &h : tree.value)
        nomes.insert(h.Code, h.Descricao);
    // Escalas takes the schedule names by code to label the scale days.
    const auto lista = escalas.Escalas(nomes);
    ASSERT_TRUE(lista.ok);
    ASSERT_EQ(lista.value.size(), 1);
    ASSERT_EQ(lista.value[0].Dias.size(), 2);
    EXPECT_EQ(lista.value[0].Dias[1].texto(), QStringLiteral("003° Dia - 03/01/2024 - Manhã"));
    EXPECT_EQ(countWhere(dm(), QStringLiteral("KV24"), QStringLiteral("KV24_NR_HORARIO"), tarde), 0);

    // ExcluiDias removes only d0. Exclui then removes the scale's remaining day together with its
    // KV08 row.
    ASSERT_TRUE(escalas.ExcluiDias(turno.code, {d0}).ok);
    EXPECT_EQ(countAll(dm(), QStringLiteral("KV24")), 1);
    ASSERT_TRUE(escalas.Exclui({turno.code}).ok);
    EXPECT_EQ(countAll(dm(), QStringLiteral("KV24")), 0);
    EXPECT_EQ(countAll(dm(), QStringLiteral("KV08")), 0);
}

} // namespace
