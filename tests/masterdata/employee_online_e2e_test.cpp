// What the employee dialog writes, read by the online decision: an emulated
// online clock over 127.0.0.1 asks for an employee on a schedule.
#include "db/tdmmain.h"
#include "db/tq9options.h"
#include "masterdata/employeerules.h"
#include "masterdata/employeeservice.h"
#include "online/tvmanageronline.h"
#include "support/queuedspy.h"
#include "transfer/simfleet.h"

#include <QTest>
#include <gtest/gtest.h>

using namespace q9::masterdata;

namespace {

class EmployeeOnline : public q9::test::SimFleetTest
{
protected:
    void SetUpFleet() override
    {
        q9::sim::SimDeviceConfig c;
        c.modelo = q9::kernel::ModeloVornV;
        c.modo = 1;
        m_sim = m_server.addDevice(c);
    }
    void TearDown() override
    {
        m_online.reset();
        SimFleetTest::TearDown();
    }

    q9::kernel::SResposta ask(const QString &badge)
    {
        const auto before = m_server.answers(m_sim).size();
        q9::test::QueuedSpy served(&m_server, &q9::sim::SimServer::requestServed);
        q9::kernel::SRegistro r;
        r.Matricula = badge;
        m_server.requestOnline(m_sim, r);
        while (m_server.answers(m_sim).size() == before && served.wait(10000))
            served.clear();
        const auto answers = m_server.answers(m_sim);
        EXPECT_EQ(answers.size(), before + 1);
        return answers.isEmpty() ? q9::kernel::SResposta{} : answers.last();
    }

    int m_sim = -1;
    q9::db::TQ9Options m_options;
    std::unique_ptr<q9::online::TVManagerOnline> m_online;
};

TEST_F(EmployeeOnline, AnEmployeeOnAScheduleIsReleasedInsideItsPeriodOnly)
{
    const int code = registerDevice(m_sim, QStringLiteral("Portaria"));
    ASSERT_GT(code, 0);
    const q9::device::TThreadData rec = snapshot(code);
    ASSERT_TRUE(dm().ExecSQL(QStringLiteral("UPDATE KV21 SET KV21_FL_CTRLACESSO = 2 WHERE KV21_AT_COD = ?"),
                             {rec.configKey}).ok);
    ASSERT_TRUE(m_registry->reload(code));

    // Mornings, every day of the week and holidays.
    const auto horario = dm().InsertReturningKey(QStringLiteral("INSERT INTO KV11 (KV11_ST_DESCHOR) VALUES ('Manhã')"),
                                                 {}, QStringLiteral("KV11_AT_COD"));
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
    ASSERT_TRUE(dm().ExecSQL(QStringLiteral("INSERT INTO KV10 (KV10_NR_USER, KV10_NR_EQUIP) VALUES (?, ?)"),
                             {saved.code, code}).ok);

    q9::db::Q9OptionsData o;
    o.GravaTxt = false;
    o.AutoCadastro = false;
    o.ServerDateTime = true;
    m_options.setData(o);
    m_online = std::make_unique<q9::online::TVManagerOnline>(
        m_kernel, *m_registry, m_options, [this] { return database().newDataModule(); }, m_clock);

    const QString badge = NormalizaMatricula(ana.Matricula);
    m_clock.set(QDateTime(QDate(2024, 3, 14), QTime(9, 30)));
    EXPECT_EQ(ask(badge).Decisao, q9::kernel::RespostaEntrada);
    m_clock.set(QDateTime(QDate(2024, 3, 14), QTime(12, 30)));
    EXPECT_EQ(ask(badge).Decisao, q9::kernel::RespostaNegado);
}

} // namespace
