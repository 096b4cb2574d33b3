// What the functions, holidays and specific-message windows write, read by
// the online decision: an emulated online clock over 127.0.0.1 asks.
#include "db/tdmmain.h"
#include "db/tq9options.h"
#include "devicememory.h"
#include "masterdata/displaymessage.h"
#include "masterdata/feriados.h"
#include "masterdata/funcoes.h"
#include "masterdata/listexchange.h"
#include "masterdata/msgesp.h"
#include "online/tvmanageronline.h"
#include "support/queuedspy.h"
#include "transfer/simfleet.h"

#include <gtest/gtest.h>

using namespace q9::masterdata;
using q9::kernel::RespostaNegado;

namespace {

// Writes functions, holidays and specific messages through the masterdata calls, then has an
// emulated online device ask for decisions and checks what the online manager answers. The fixture
// adds one device in online mode, sets its configuration to access by list and rule, and reloads
// the registry. person adds a person on the device's list, and startOnline builds the manager once
// a test's data is in place. ask sets the clock, sends one request and waits for its answer.
// Badges are zero-padded to 20 characters.
QString badge(int n)
{
    return QString::number(n).rightJustified(20, QLatin1Char('0'));
}

class MasterListsOnline : public q9::test::SimFleetTest
{
protected:
    void SetUpFleet() override
    {
        q9::sim::SimDeviceConfig c;
        c.modelo = q9::kernel::ModeloVornV;
        c.modo = 1;
        // A single device added with this model and mode 1.
        m_sim = m_server.addDevice(c);
    }
    void SetUp() override
    {
        SimFleetTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        m_code = registerDevice(m_sim, QStringLiteral("Portaria"));
        ASSERT_GT(m_code, 0);
        const q9::device::TThreadData rec = snapshot(m_code);
        // Access by the device's list and each person's rule.
        ASSERT_TRUE(dm().ExecSQL(QStringLiteral("UPDATE KV21 SET KV21_FL_CTRLACESSO = 2 WHERE KV21_AT_COD = ?"),
                                 {rec.configKey}).ok);
        // The registry is reloaded so that the changed KV21 row is seen.
        ASSERT_TRUE(m_registry->reload(m_code));
    }
    void TearDown() override
    {
        // The online manager is destroyed before the fleet it talks to.
        m_online.reset();
        SimFleetTest::TearDown();
    }
    // Each test calls this after writing its lists.
    void startOnline()
    {
        q9::db::Q9OptionsData o;
        o.GravaTxt = false;
        o.AutoCadastro = false;
        o.ServerDateTime = true;
        m_options.setData(o);
        // The manager gets a factory for its own data modules and the test clock, so ask can
        // choose the time of each request.
        m_online = std::make_unique<q9::online::TVManagerOnline>(
            m_kernel, *m_registry, m_options, [this] { return database().newDataModule(); }, m_clock);
    }
    // A listed person with an access mode (126 free, 127 blocked, 2 schedule).
    int person(int number, int acesso, int horario = 0)
    {
        const auto key = dm().InsertReturningKey(
            QStringLiteral("INSERT INTO KV02 (KV02_ST_MATRICULA, KV02_ST_NOME, KV02_FL_ACESSO, KV02_NR_HORARIO) "
                           "VALUES (?, ?, ?, ?)"),
            {badge(number), QStringLiteral("Pessoa %1").arg(number), acesso, horario}, QStringLiteral("KV02_AT_COD"));
        EXPECT_TRUE(key.ok) << key.error.toStdString();
        // The KV10 row puts the person on this device's list.
        EXPECT_TRUE(dm().ExecSQL(QStringLiteral("INSERT INTO KV10 (KV10_NR_USER, KV10_NR_EQUIP) VALUES (?, ?)"),
                                 {int(key.value), m_code}).ok);
        return int(key.value);
    }
    q9::kernel::SResposta ask(int number, const QDateTime &when, int funcao = 255)
    {
        m_clock.set(when);
        const auto before = m_server.answers(m_sim).size();
        q9::test::QueuedSpy served(&m_server, &q9::sim::SimServer::requestServed);
        q9::kernel::SRegistro r;
        r.Matricula = badge(number);
        r.Funcao = funcao;
        m_server.requestOnline(m_sim, r);
        // Waits until one more answer is recorded, clearing the spy after each served request; a
        // 10-second wait with no signal ends the loop.
        while (m_server.answers(m_sim).size() == before && served.wait(10000))
            served.clear();
        const auto answers = m_server.answers(m_sim);
        // Exactly one new answer is expected; if none is recorded at all, a default answer is
        // returned.
        EXPECT_EQ(answers.size(), before + 1);
        return answers.isEmpty() ? q9::kernel::SResposta{} : answers.last();
    }

    int m_sim = -1;
    int m_code = 0;
    q9::test::WindowRecorder m_window;
    q9::db::TQ9Options m_options;
    std::unique_ptr<q9::online::TVManagerOnline> m_online;
};

// 14 March 2024 at 09:30, which is also the date of the dated message.
const QDateTime kQuinta(QDate(2024, 3, 14), QTime(9, 30));

TEST_F(MasterListsOnline, AFunctionReleasesABlockedPersonOnlyWhenItsRowAllowsIt)
{
    person(42, 127);
    TFuncao visita;
    visita.numero = 2;
    visita.libAcesso = true;
    visita.mensagem = QStringLiteral("Visita");
    ASSERT_TRUE(Funcoes::grava(dm(), m_code, visita).ok); // 0 and 1 become placeholders
    startOnline();

    struct Case { int funcao; bool released; };
    // 255 asks with no function, 0 and 1 are placeholders without the release, and 3 does not
    // exist, so only 2 releases the blocked person 42.
    for (const Case c : {Case{255, false}, Case{2, true}, Case{1, false}, Case{0, false}, Case{3, false}}) {
        const q9::kernel::SResposta r = ask(42, kQuinta, c.funcao);
        EXPECT_EQ(r.Decisao != RespostaNegado, c.released) << "function " << c.funcao;
    }
}

TEST_F(MasterListsOnline, AReceivedChristmasIsAHolidayForTheSchedules)
{
    // Weekdays only, 08:00-18:00, not on holidays.
    const auto horario = dm().InsertReturningKey(QStringLiteral("INSERT INTO KV11 (KV11_ST_DESCHOR) VALUES ('Semana')"),
                                                 {}, QStringLiteral("KV11_AT_COD"));
    const auto periodo = dm().InsertReturningKey(
        QStringLiteral("INSERT INTO KV15 (KV15_HR_HORINI, KV15_HR_HOREND, KV15_ST_DIAS) VALUES (?, ?, '12345')"),
        {QTime(8, 0), QTime(18, 0)}, QStringLiteral("KV15_AT_COD"));
    ASSERT_TRUE(horario.ok && periodo.ok);
    ASSERT_TRUE(dm().ExecSQL(QStringLiteral("INSERT INTO KV09 (KV09_NR_HORARIO, KV09_NR_PERIODO) VALUES (?, ?)"),
                             {horario.value, periodo.value}).ok);
    // Person 7 has access mode 2 and follows the schedule above.
    person(7, 2, int(horario.value));

    // The device knows Christmas from another year.
    m_server.withMemory(m_sim, [](q9::sim::DeviceMemory &m) { ASSERT_EQ(m.EnviaFeriados({QDate(2009, 12, 25)}), 0); });
    q9::device::TThreadData rec = snapshot(m_code);
    q9::operations::TransferResult got;
    // The receive stores the device's 2009 Christmas, and the schedules below treat it as a
    // holiday in 2024.
    onWorker(rec.threadIndex, [&](q9::db::TdmMain &w) { got = Feriados::recebe(m_kernel, w, rec, &m_window); });
    ASSERT_TRUE(got.ok) << TextoResultado(got).toStdString();
    startOnline();

    // 24 and 25 December 2024 are a Tuesday and a Wednesday.
    EXPECT_NE(ask(7, QDateTime(QDate(2024, 12, 24), QTime(10, 0))).Decisao, RespostaNegado);
    // At the same hour on a weekday, only the holiday tells the two days apart.
    EXPECT_EQ(ask(7, QDateTime(QDate(2024, 12, 25), QTime(10, 0))).Decisao, RespostaNegado);
}

TEST_F(MasterListsOnline, ASpecificMessageShowsItsTwoLinesToItsPersonOnItsDay)
{
    const int ana = person(1, 126);
    // Two free persons (mode 126); only Ana gets the message.
    person(2, 126);
    TMsgEspecifica m;
    m.estilo = EstiloPersonalizado;
    m.texto = DisplayMessage::textoArmazenado(EstiloPersonalizado, QStringLiteral("Parabens Ana"),
                                              QStringLiteral("Feliz aniver"));
    m.duracao = 6;
    m.data = kQuinta.date();
    ASSERT_EQ(MsgEspecificas::grava(dm(), m), MsgEspecificas::Gravacao::Gravado);
    ASSERT_TRUE(MsgEspecificas::marca(dm(), m, ana, true).isEmpty());
    ASSERT_TRUE(MsgEspecificas::liga(dm(), m_code, m.code, true).ok);
    startOnline();

    const q9::kernel::SResposta hers = ask(1, kQuinta);
    EXPECT_NE(hers.Decisao, RespostaNegado);
    // The answer carries both lines padded to 16 characters and the message's duration of 6.
    EXPECT_EQ(hers.Mensagem, QStringLiteral("Parabens Ana    Feliz aniver    "));
    EXPECT_EQ(hers.TempoDisplay, 6);
    EXPECT_FALSE(ask(2, kQuinta).Mensagem.contains(QStringLiteral("Parabens")));
    // The next day the message is no longer shown.
    EXPECT_FALSE(ask(1, kQuinta.addDays(1)).Mensagem.contains(QStringLiteral("Parabens")));
}

} // namespace
