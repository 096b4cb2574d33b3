// What the employee dialog writes, read by the online decision: an emulated
// online clock over 127.0.0.1 asks for an employee on a schedule.
#include "masterdata/employeerules.h"
#include "masterdata/employeeservice.h"
#include "onlinefleettest.h"

#include <gtest/gtest.h>

using namespace q9::masterdata;

namespace {

using EmployeeOnline = q9::test::OnlineFleetTest;

// The schedule rows are written with raw SQL; the employee goes through EmployeeService and is
// then linked to the emulated device m_device through KV10.
TEST_F(EmployeeOnline, AnEmployeeOnAScheduleIsReleasedInsideItsPeriodOnly)
{
    // A fatal failure inside startOnline stops the test here, before dm(), m_device or m_clock are
    // used.
    ASSERT_NO_FATAL_FAILURE(startOnline());

    // Mornings, every day of the week and holidays.
    const auto horario = dm().InsertReturningKey(QStringLiteral("INSERT INTO KV11 (KV11_ST_DESCHOR) VALUES ('Manhã')"),
                                                 {}, QStringLiteral("KV11_AT_COD"));
    // The period runs from 08:00 to 12:00, and KV15_ST_DIAS holds the day list the comment above
    // describes; the KV09 row below ties this period to the schedule.
    const auto periodo = dm().InsertReturningKey(
        QStringLiteral("INSERT INTO KV15 (KV15_HR_HORINI, KV15_HR_HOREND, KV15_ST_DIAS) VALUES (?, ?, '01234567')"),
        {QTime(8, 0), QTime(12, 0)}, QStringLiteral("KV15_AT_COD"));
    ASSERT_TRUE(horario.ok && periodo.ok);
    ASSERT_TRUE(dm().ExecSQL(QStringLiteral("INSERT INTO KV09 (KV09_NR_HORARIO, KV09_NR_PERIODO) VALUES (?, ?)"),
                             {horario.value, periodo.value}).ok);

    TFuncionario ana;
    ana.Matricula = QStringLiteral("1234");
    ana.Nome = QStringLiteral("Ana");
    ana.Acesso = AcessoHorario;
    ana.Horario = int(horario.value);
    const FuncionarioOutcome saved = EmployeeService(dm()).Insere(ana);
    ASSERT_TRUE(saved.ok) << saved.shown().toStdString();
    // KV10 takes the code Insere returned, not the badge.
    ASSERT_TRUE(dm().ExecSQL(QStringLiteral("INSERT INTO KV10 (KV10_NR_USER, KV10_NR_EQUIP) VALUES (?, ?)"),
                             {saved.code, m_device}).ok);

    const QString badge = NormalizaMatricula(ana.Matricula);
    // At 09:30 the time is inside 08:00 to 12:00, so the answer is entry. At 12:30 it is past the
    // end, so the same badge is denied.
    m_clock.set(QDateTime(QDate(2024, 3, 14), QTime(9, 30)));
    EXPECT_EQ(ask(badge).Decisao, q9::kernel::RespostaEntrada);
    m_clock.set(QDateTime(QDate(2024, 3, 14), QTime(12, 30)));
    EXPECT_EQ(ask(badge).Decisao, q9::kernel::RespostaNegado);
}

} // namespace
