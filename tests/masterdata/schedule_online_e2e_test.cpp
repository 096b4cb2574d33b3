// Schedules and scales written by the schedule stores, read by the online
// decision: an emulated online clock over 127.0.0.1 asks for employees.
#include "masterdata/employeerules.h"
#include "masterdata/employeeservice.h"
#include "masterdata/scalestore.h"
#include "masterdata/schedulestore.h"
#include "onlinefleettest.h"

#include <gtest/gtest.h>

using namespace q9::masterdata;

namespace {

// End-to-end checks that schedules and scales written by ScheduleStore, ScaleStore and
// EmployeeService change the online manager's answer to the emulated clock. Each test calls
// startOnline first, so that m_device exists before pessoa links an employee to it. horario
// creates a schedule and saves its periods. pessoa inserts the employee with an access mode and a
// schedule or scale code. decisao moves the test clock and sends one badge request, so each
// decision is judged at the given moment.
class ScheduleOnline : public q9::test::OnlineFleetTest
{
protected:
    int horario(const QString &nome, const QList<PeriodInput> &periodos)
    {
        ScheduleStore store(dm());
        const HorarioOutcome h = store.NovoHorario(nome);
        EXPECT_TRUE(h.ok) << h.shown().toStdString();
        for (const PeriodInput &p : periodos) {
            // A period code of 0 saves a new period; h.code makes the store link the resulting
            // pieces to this schedule.
            const HorarioOutcome saved = store.SalvaPeriodo(p, 0, h.code);
            EXPECT_TRUE(saved.ok) << saved.shown().toStdString();
        }
        return h.code;
    }

    QString pessoa(const QString &badge, int acesso, int horarioOuEscala)
    {
        TFuncionario f;
        f.Matricula = badge;
        f.Nome = badge;
        f.Acesso = acesso;
        f.Horario = horarioOuEscala;
        const FuncionarioOutcome saved = EmployeeService(dm()).Insere(f);
        EXPECT_TRUE(saved.ok) << saved.shown().toStdString();
        // The employee's code and the registered device's code go into KV10 right after the
        // insert.
        EXPECT_TRUE(dm().ExecSQL(QStringLiteral("INSERT INTO KV10 (KV10_NR_USER, KV10_NR_EQUIP) VALUES (?, ?)"),
                                 {saved.code, m_device}).ok);
        // Returns the normalized badge, the same form the clock sends in its request.
        return NormalizaMatricula(badge);
    }

    int decisao(const QString &badge, const QDateTime &when)
    {
        // The manager was built with m_clock, so the moment has to be set before the request goes
        // out.
        m_clock.set(when);
        return ask(badge).Decisao;
    }
};

// 2024-03-18 is a Monday, so addDays(1) is a Tuesday.
const QDate kSegunda(2024, 3, 18);
constexpr int kLiberado = q9::kernel::RespostaEntrada;
constexpr int kNegado = q9::kernel::RespostaNegado;

TEST_F(ScheduleOnline, APeriodAcrossMidnightHoldsToTheEndOfMondayAndIntoTuesday)
{
    ASSERT_NO_FATAL_FAILURE(startOnline());
    const QString badge = pessoa(QStringLiteral("1001"), AcessoHorario,
                                 horario(QStringLiteral("Noite"), {{false, QTime(22, 0), QTime(2, 0), "1"}}));
    // 23:59 Monday falls in the first piece (22:00–00:00). 01:59 Tuesday falls in the second piece
    // (00:00–02:00). 02:01 is past it and 21:59 Monday is before it. Tuesday 23:00 is refused
    // because the period starts only on Mondays.
    const struct { QDateTime when; int expected; } cases[] = {
        {QDateTime(kSegunda, QTime(23, 59)), kLiberado},
        {QDateTime(kSegunda.addDays(1), QTime(1, 59)), kLiberado},
        {QDateTime(kSegunda.addDays(1), QTime(2, 1)), kNegado},
        {QDateTime(kSegunda, QTime(21, 59)), kNegado},
        {QDateTime(kSegunda.addDays(1), QTime(23, 0)), kNegado},
    };
    for (const auto &c : cases)
        EXPECT_EQ(decisao(badge, c.when), c.expected) << c.when.toString(Qt::ISODate).toStdString();
}

TEST_F(ScheduleOnline, AHolidayPeriodAppliesOnAHolidayDate)
{
    ASSERT_NO_FATAL_FAILURE(startOnline());
    const QString badge = pessoa(QStringLiteral("1002"), AcessoHorario,
                                 horario(QStringLiteral("Plantão"), {{false, QTime(8, 0), QTime(12, 0), "7"}}));
    // Holidays are kept in the year 2000.
    ASSERT_TRUE(dm().ExecSQL(QStringLiteral("INSERT INTO KV05 (KV05_DT_FERIADO, KV05_ST_DESC) VALUES (?, 'Feriado')"),
                             {QDate(2000, 3, 19)}).ok);
    EXPECT_EQ(decisao(badge, QDateTime(kSegunda.addDays(1), QTime(10, 0))), kLiberado);
    EXPECT_EQ(decisao(badge, QDateTime(kSegunda, QTime(10, 0))), kNegado);
}

TEST_F(ScheduleOnline, DeletingAScheduleOfAScaleDeniesItsDays)
{
    ASSERT_NO_FATAL_FAILURE(startOnline());
    // Codes 0 to 7 cover every weekday and the holiday code.
    const PeriodInput diaTodo{false, QTime(0, 0), QTime(23, 59), "01234567"};
    const int a = horario(QStringLiteral("A"), {diaTodo});
    const int b = horario(QStringLiteral("B"), {{false, QTime(6, 0), QTime(14, 0), "01234567"}});
    ScaleStore escalas(dm());
    const HorarioOutcome escala = escalas.NovaEscala(QStringLiteral("Revezamento"));
    ASSERT_TRUE(escala.ok);
    // false assigns only the listed dates, so A gets the Monday and B the Tuesday of the same
    // scale.
    ASSERT_TRUE(escalas.Atribui(escala.code, a, {kSegunda}, false).ok);
    ASSERT_TRUE(escalas.Atribui(escala.code, b, {kSegunda.addDays(1)}, false).ok);
    const QString badge = pessoa(QStringLiteral("1003"), AcessoEscala, escala.code);

    EXPECT_EQ(decisao(badge, QDateTime(kSegunda, QTime(20, 0))), kLiberado);
    EXPECT_EQ(decisao(badge, QDateTime(kSegunda.addDays(1), QTime(10, 0))), kLiberado);
    // Deleting A removes the scale's Monday, so the Monday is refused afterwards while the Tuesday
    // under B still passes.
    ASSERT_TRUE(ScheduleStore(dm()).Exclui({a}).ok);
    EXPECT_EQ(decisao(badge, QDateTime(kSegunda, QTime(20, 0))), kNegado);
    EXPECT_EQ(decisao(badge, QDateTime(kSegunda.addDays(1), QTime(10, 0))), kLiberado);
}

} // namespace
