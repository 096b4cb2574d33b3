// The access decision against a real database: who passes, in which
// direction, and what the display says.
#include "core/clock.h"
#include "db/tdmmain.h"
#include "online/montamensagemdisplay.h"
#include "online/onlinedecider.h"
#include "online/onlinerepository.h"
#include "device/tthreaddata.h"
#include "support/testdatabase.h"

#include <functional>

namespace q9::online {
namespace {

using kernel::RespostaAmbos;
using kernel::RespostaEntrada;
using kernel::RespostaNegado;
using kernel::RespostaSaida;

// Runs OnlineDecider against a real database through SqlOnlineRepository. Each table case clears
// the master tables, seeds the rows it needs with Seed, edits a baseline Ctx of device, options
// and request, calls decide and checks the decision, the display message and the record produced.
// Separate tests cover auto-registration, passage slots inside one shared transaction with a
// savepoint, concentrator controllers, devices whose records are not decided, replacement badges,
// the specific function answer and a badge holding a quote. Every request is made at kAgora, the
// same instant the manual clock returns.
constexpr int kEquip = 7;
// Thursday.
const QDateTime kAgora(QDate(2024, 3, 14), QTime(10, 30, 0));

QString badge(int n)
{
    // Zero-padded to 20 decimal digits, so badge(1234) is sixteen zeros followed by 1234, the
    // width every badge in these tests has.
    return QStringLiteral("%1").arg(n, 20, 10, QLatin1Char('0'));
}

// Rows of the master data a case needs.
class Seed
{
public:
    // Keeps a reference to the data module, which must outlive the Seed; every helper writes
    // through it.
    explicit Seed(db::TdmMain &dm) : m_dm(dm) {}

    // Inserts a KV02 row with the inside flag at 0 and returns its generated KV02_AT_COD. A failed
    // insert is recorded by EXPECT_TRUE without stopping the case.
    int pessoa(const QString &matricula, const QString &nome, int acesso = 126, int horario = 0,
               int tpuser = 0)
    {
        const auto key = m_dm.InsertReturningKey(
            QStringLiteral("INSERT INTO KV02 (KV02_ST_MATRICULA, KV02_ST_NOME, KV02_FL_ACESSO, "
                           "KV02_NR_HORARIO, KV02_FL_TPUSER, KV02_BL_DENTRO) VALUES (?, ?, ?, ?, ?, 0)"),
            {matricula, nome, acesso, horario, tpuser}, QStringLiteral("KV02_AT_COD"));
        EXPECT_TRUE(key.ok) << key.error.toStdString();
        return int(key.value);
    }
    // Runs a statement with bound parameters and records a failure together with the statement
    // text, without aborting the case.
    void sql(const QString &statement, const QVariantList &params = {})
    {
        const auto r = m_dm.ExecSQL(statement, params);
        EXPECT_TRUE(r.ok) << statement.toStdString() << ": " << r.error.toStdString();
    }
    // Like sql, but returns the generated key of column, as the specific message row needs.
    int key(const QString &statement, const QVariantList &params, const QString &column)
    {
        const auto k = m_dm.InsertReturningKey(statement, params, column);
        EXPECT_TRUE(k.ok) << statement.toStdString() << ": " << k.error.toStdString();
        return int(k.value);
    }
    // A KV10 row for the person and kEquip is what the cases treat as being listed on the device:
    // a known person without one is denied.
    void lista(int pessoa) { sql(QStringLiteral("INSERT INTO KV10 (KV10_NR_USER, KV10_NR_EQUIP) VALUES (?, ?)"), {pessoa, kEquip}); }
    // A schedule with one period; returns the schedule's key.
    int horario(const QTime &ini, const QTime &fim, const QString &dias)
    {
        // The description comes from m_n as H1, H2 and so on, so each schedule made in a test gets
        // a distinct one.
        const auto h = m_dm.InsertReturningKey(QStringLiteral("INSERT INTO KV11 (KV11_ST_DESCHOR) VALUES (?)"),
                                               {QStringLiteral("H%1").arg(++m_n)}, QStringLiteral("KV11_AT_COD"));
        const auto p = m_dm.InsertReturningKey(
            QStringLiteral("INSERT INTO KV15 (KV15_HR_HORINI, KV15_HR_HOREND, KV15_ST_DIAS) VALUES (?, ?, ?)"),
            {ini, fim, dias}, QStringLiteral("KV15_AT_COD"));
        // Links the new schedule to its single period through KV09.
        sql(QStringLiteral("INSERT INTO KV09 (KV09_NR_HORARIO, KV09_NR_PERIODO) VALUES (?, ?)"), {h.value, p.value});
        return int(h.value);
    }
    // Ana on a 7-day scale from `first` whose only working day is day `livre` (0-6).
    void escala(const QDate &first, int livre)
    {
        // The working day's schedule runs 08:00 to 12:00 on every day digit, so kAgora's 10:30
        // falls inside it; the other six days get schedule 0.
        const int libera = horario(QTime(8, 0), QTime(12, 0), QStringLiteral("01234567"));
        for (int d = 0; d < 7; ++d)
            sql(QStringLiteral("INSERT INTO KV24 (KV24_NR_ESCALA, KV24_DT_DIA, KV24_NR_HORARIO) VALUES (5, ?, ?)"),
                {first.addDays(d), d == livre ? libera : 0});
        // The person gets access mode 128 and schedule field 5, the same number as the KV24 scale
        // rows, and is listed on the device.
        lista(pessoa(badge(1234), QStringLiteral("Ana"), 128, 5));
    }
    void clear()
    {
        // All cases share one database, so emptying these tables before each case keeps one case's
        // rows from deciding the next.
        for (const char *t : {"KV02", "KV05", "KV09", "KV10", "KV11", "KV12", "KV15", "KV18", "KV19", "KV20",
                              "KV24", "KV32", "KV33", "KV34", "KV36"})
            sql(QStringLiteral("DELETE FROM %1").arg(QLatin1String(t)));
    }

private:
    db::TdmMain &m_dm;
    int m_n = 0;
};

// The device is built with code kEquip, the key the seeded rows use for the equipment; the number
// set in base is what the record reports.
struct Ctx
{
    device::TThreadData device{kEquip};
    db::Q9OptionsData options;
    kernel::SRegistro request;
};

// One table row: setup seeds rows and edits the context; negado is the expected denied flag of the
// record and also fixes the expected denial type.
struct Case
{
    const char *name;
    std::function<void(Seed &, Ctx &)> setup;
    int decisao;
    QString mensagem;   // empty: not checked
    bool negado;
};

class OnlineDeciderTest : public test::DatabaseTest
{
protected:
    void SetUp() override
    {
        DatabaseTest::SetUp();
        // When the database test is skipped or failed in setup, the repository and decider are not
        // built.
        if (IsSkipped() || HasFatalFailure())
            return;
        m_repo = std::make_unique<SqlOnlineRepository>(dm());
        // The decider reads through the repository and takes its time from m_clock, fixed at
        // kAgora.
        m_decider = std::make_unique<OnlineDecider>(*m_repo, m_clock);
    }

    // Baseline of every case: the unknown badge 1234 on a device with access control 1, no
    // auto-registration, no re-entry time, the upper line showing the direction and the lower the
    // person's name.
    static Ctx base()
    {
        Ctx c;
        c.device.description = QStringLiteral("Portaria");
        c.device.number = 3;
        c.device.configuration.Modelo = kernel::ModeloVornV;
        c.device.configuration.CtrlAcesso = 1;
        c.options.AutoCadastro = false;
        c.options.ServerDateTime = false;
        c.options.LiberacaoGiro = 2;
        c.options.MsgUpStyle = 0;
        c.options.MsgDownStyle = 1;
        c.options.TempoDisplay = 5;
        c.options.ApbTime = QTime(0, 0);
        c.options.ApbEntrySaida = false;
        c.request.Matricula = badge(1234);
        c.request.DataHora = kAgora;
        c.request.Funcao = 255;
        return c;
    }

    // Decides one request with the context's device, options and request; the outcome carries both
    // the answer and the record.
    OnlineOutcome run(const Ctx &c) { return m_decider->decide(c.device, c.options, c.request); }

    core::ManualClock m_clock{kAgora};
    std::unique_ptr<SqlOnlineRepository> m_repo;
    std::unique_ptr<OnlineDecider> m_decider;
};

// Builds an expected 32-character message from two texts, each turned into a display line by
// LinhaDisplay.
QString logLines(const QString &a, const QString &b)
{
    return LinhaDisplay(a) + LinhaDisplay(b);
}

TEST_F(OnlineDeciderTest, DecidesByRulesOfDeviceAndPerson)
{
    const QDate hoje = kAgora.date();
    const std::vector<Case> cases = {
        {"badge of zeros is denied", [](Seed &, Ctx &c) { c.request.Matricula = badge(0); },
         RespostaNegado, logLines("Negado", "Negado"), true},
        {"access control 0 releases an unknown badge", [](Seed &, Ctx &c) { c.device.configuration.CtrlAcesso = 0; },
         RespostaEntrada, logLines("Lib. Entrada", ""), false},
        {"access control 0 keeps the exit", [](Seed &, Ctx &c) {
             // With access control 0 an unknown badge passes, and the request's exit flag gives
             // the direction.
             c.device.configuration.CtrlAcesso = 0;
             c.request.Saida = true;
         }, RespostaSaida, logLines("Lib. Saida", ""), false},
        {"access control 0 ignores re-entry by time", [](Seed &s, Ctx &c) {
             s.pessoa(badge(1234), "Ana");
             // The entry 60 s before kAgora lies within the 5-minute time set below, yet access
             // control 0 still releases.
             s.sql("UPDATE KV02 SET KV02_DT_DENTRO = ?", {kAgora.addSecs(-60)});
             c.device.configuration.CtrlAcesso = 0;
             c.options.ApbTime = QTime(0, 5);
         }, RespostaEntrada, logLines("Lib. Entrada", "Ana"), false},
        {"unknown badge under access control 1", [](Seed &, Ctx &) {}, RespostaEntrada, {}, false},
        {"unknown badge under access control 2", [](Seed &, Ctx &c) { c.device.configuration.CtrlAcesso = 2; },
         RespostaNegado, {}, true},
        {"auto-registered badge has no list row", [](Seed &, Ctx &c) { c.options.AutoCadastro = true; },
         RespostaNegado, {}, true},
        {"known person not listed on the device", [](Seed &s, Ctx &) { s.pessoa(badge(1234), "Ana"); },
         RespostaNegado, logLines("Negado", "Negado"), true},
        {"listed person with free access", [](Seed &s, Ctx &) { s.lista(s.pessoa(badge(1234), "Ana")); },
         RespostaEntrada, logLines("Lib. Entrada", "Ana"), false},
        {"blocked access mode", [](Seed &s, Ctx &) { s.lista(s.pessoa(badge(1234), "Ana", 127)); },
         RespostaNegado, {}, true},
        {"inside a schedule's period", [](Seed &s, Ctx &) {
             // The period 08:00 to 12:00 contains 10:30, and the test day's digit 4 is in "12345".
             s.lista(s.pessoa(badge(1234), "Ana", 2, s.horario(QTime(8, 0), QTime(12, 0), "12345")));
         }, RespostaEntrada, {}, false},
        {"outside a schedule's period", [](Seed &s, Ctx &) {
             // Same days, but the period starts at 11:00, after 10:30, so the person is denied.
             s.lista(s.pessoa(badge(1234), "Ana", 2, s.horario(QTime(11, 0), QTime(12, 0), "12345")));
         }, RespostaNegado, {}, true},
        {"period on other weekdays", [](Seed &s, Ctx &) {
             // The hours match, but "1235" leaves out digit 4, the weekday of kAgora.
             s.lista(s.pessoa(badge(1234), "Ana", 2, s.horario(QTime(8, 0), QTime(12, 0), "1235")));
         }, RespostaNegado, {}, true},
        {"holiday matches only day 7", [](Seed &s, Ctx &) {
             // The holiday row has another year, yet the cases expect it to apply to the test day;
             // a period without digit 7 then denies.
             s.sql("INSERT INTO KV05 (KV05_DT_FERIADO, KV05_ST_DESC) VALUES (?, 'x')", {QDate(2000, 3, 14)});
             s.lista(s.pessoa(badge(1234), "Ana", 2, s.horario(QTime(8, 0), QTime(12, 0), "12345")));
         }, RespostaNegado, {}, true},
        {"holiday period with day 7", [](Seed &s, Ctx &) {
             s.sql("INSERT INTO KV05 (KV05_DT_FERIADO, KV05_ST_DESC) VALUES (?, 'x')", {QDate(2000, 3, 14)});
             // With the holiday in place, a period on digit 7 alone releases.
             s.lista(s.pessoa(badge(1234), "Ana", 2, s.horario(QTime(8, 0), QTime(12, 0), "7")));
         }, RespostaEntrada, {}, false},
        {"period ending at 00:00 runs to the end of the day", [](Seed &s, Ctx &c) {
             // At 23:59:40 a period from 18:00 ending 00:00 still releases, so that end is taken
             // as the end of the day.
             c.request.DataHora = QDateTime(kAgora.date(), QTime(23, 59, 40));
             s.lista(s.pessoa(badge(1234), "Ana", 2, s.horario(QTime(18, 0), QTime(0, 0), "4")));
         }, RespostaEntrada, {}, false},
        {"a 7-day scale repeats after its last day", [hoje](Seed &s, Ctx &) {
             // Today is nine days after the scale's first day: 9 % 7 = 2, so working day 2 is
             // today and releases.
             s.escala(hoje.addDays(-9), 2);
         }, RespostaEntrada, {}, false},
        {"a scale day without schedule denies", [hoje](Seed &s, Ctx &) {
             // Working day 3 is not today's position 2, so today has schedule 0 and is denied.
             s.escala(hoje.addDays(-9), 3);
         }, RespostaNegado, {}, true},
        {"blocking period with block treatment", [hoje](Seed &s, Ctx &c) {
             const int p = s.pessoa(badge(1234), "Ana");
             // The block runs from yesterday to today, covering kAgora; it denies only with
             // TrataBloqueio set, as the next case shows.
             s.sql("UPDATE KV02 SET KV02_BL_BLOQENABLED = 1, KV02_DT_BLOQINI = ?, KV02_DT_BLOQEND = ?",
                   {hoje.addDays(-1), hoje});
             s.lista(p);
             c.device.configuration.TrataBloqueio = true;
         }, RespostaNegado, {}, true},
        {"blocking period without block treatment", [hoje](Seed &s, Ctx &) {
             const int p = s.pessoa(badge(1234), "Ana");
             s.sql("UPDATE KV02 SET KV02_BL_BLOQENABLED = 1, KV02_DT_BLOQINI = ?, KV02_DT_BLOQEND = ?",
                   {hoje.addDays(-1), hoje});
             s.lista(p);
         }, RespostaEntrada, {}, false},
        {"releasing function key", [](Seed &s, Ctx &c) {
             s.pessoa(badge(1234), "Ana");
             // Function key 3 releases access on kEquip, so the known but unlisted person passes.
             s.sql("INSERT INTO KV12 (KV12_NR_EQUIP, KV12_FL_ATALHO, KV12_BL_LIBACESSO) VALUES (?, 3, 1)", {kEquip});
             c.request.Funcao = 3;
         }, RespostaEntrada, {}, false},
        {"master release", [](Seed &s, Ctx &c) {
             s.pessoa(badge(1234), "Ana");
             // A master release lets a known but unlisted person pass.
             c.request.LiberadoMaster = true;
         }, RespostaEntrada, {}, false},
        {"visitor with a route is checked again by the rule", [](Seed &s, Ctx &c) {
             // A person of type 2 whose schedule starts at 11:00, after 10:30, is denied even with
             // a master release.
             s.lista(s.pessoa(badge(1234), "Vis", 2, s.horario(QTime(11, 0), QTime(12, 0), "4"), 2));
             c.request.LiberadoMaster = true;
         }, RespostaNegado, {}, true},
        {"visitor control skips a visitor without a passage", [](Seed &s, Ctx &c) {
             s.lista(s.pessoa(badge(1234), "Vis", 2, s.horario(QTime(11, 0), QTime(12, 0), "4"), 2));
             // A route row for this device together with Visitante lets the visitor without a
             // passage skip the rule and pass.
             s.sql("INSERT INTO KV32 (KV32_NR_ROTA, KV32_NR_EQUIP, KV32_NR_ORDEM) VALUES (1, ?, 1)", {kEquip});
             c.device.configuration.Visitante = true;
             c.request.LiberadoMaster = true;
         }, RespostaEntrada, {}, false},
        {"re-entry within the time", [](Seed &s, Ctx &c) {
             s.lista(s.pessoa(badge(1234), "Ana"));
             // 120 s ago is within the 5-minute limit, so re-entry is denied; in the next case 360
             // s ago is past it and passes.
             s.sql("UPDATE KV02 SET KV02_DT_DENTRO = ?", {kAgora.addSecs(-120)});
             c.options.ApbTime = QTime(0, 5);
         }, RespostaNegado, {}, true},
        {"re-entry after the time", [](Seed &s, Ctx &c) {
             s.lista(s.pessoa(badge(1234), "Ana"));
             s.sql("UPDATE KV02 SET KV02_DT_DENTRO = ?", {kAgora.addSecs(-360)});
             c.options.ApbTime = QTime(0, 5);
         }, RespostaEntrada, {}, false},
        {"entry while inside by direction", [](Seed &s, Ctx &c) {
             s.lista(s.pessoa(badge(1234), "Ana"));
             // Marked inside, with ApbEntrySaida on, an entry request is denied.
             s.sql("UPDATE KV02 SET KV02_BL_DENTRO = 1");
             c.options.ApbEntrySaida = true;
         }, RespostaNegado, {}, true},
        {"direction by the person's state", [](Seed &s, Ctx &c) {
             s.lista(s.pessoa(badge(1234), "Ana"));
             s.sql("UPDATE KV02 SET KV02_BL_DENTRO = 1");
             // LiberacaoGiro 1 takes the direction from the person's state: inside, so the answer
             // is an exit.
             c.options.LiberacaoGiro = 1;
         }, RespostaSaida, logLines("Lib. Saida", "Ana"), false},
        {"turnstile releasing both ways", [](Seed &s, Ctx &c) {
             s.lista(s.pessoa(badge(1234), "Ana"));
             c.device.configuration.Catraca = true;
             // On a turnstile, LiberacaoGiro 0 releases both ways.
             c.options.LiberacaoGiro = 0;
         }, RespostaAmbos, logLines("Lib. Ambos", "Ana"), false},
        {"keypad reader forcing the exit", [](Seed &s, Ctx &c) {
             s.lista(s.pessoa(badge(1234), "Ana"));
             c.device.configuration.Teclado = 3;
             // Teclado and Leitor2 both at 3 make the answer an exit.
             c.device.configuration.Leitor2 = 3;
         }, RespostaSaida, {}, false},
        {"badge and direction line styles", [](Seed &, Ctx &c) {
             // The three-digit badge is zero-padded to 16 on the upper line while lower style 0
             // shows the direction; with no person row, access control 1 releases.
             c.request.Matricula = QStringLiteral("123");
             c.options.MsgUpStyle = 2;
             c.options.MsgDownStyle = 0;
         }, RespostaEntrada, QStringLiteral("0000000000000123Lib. Entrada    "), false},
        {"access range releases a badge without a row", [](Seed &s, Ctx &c) {
             // KV36 gives kEquip the range 1000 to 2000, which contains 1234, so with Faixa on a
             // badge without a person row passes even under access control 2.
             s.sql("INSERT INTO KV36 (KV36_NR_EQUIP, KV36_ST_MAT_INI, KV36_ST_MAT_FIM, KV36_FL_ACESSO) "
                   "VALUES (?, ?, ?, 126)", {kEquip, badge(1000), badge(2000)});
             c.device.configuration.Faixa = true;
             c.device.configuration.CtrlAcesso = 2;
         }, RespostaEntrada, {}, false},
        {"access range of another device", [](Seed &s, Ctx &c) {
             // The same range on kEquip + 1 does not apply to this device, so access control 2
             // denies.
             s.sql("INSERT INTO KV36 (KV36_NR_EQUIP, KV36_ST_MAT_INI, KV36_ST_MAT_FIM, KV36_FL_ACESSO) "
                   "VALUES (?, ?, ?, 126)", {kEquip + 1, badge(1000), badge(2000)});
             c.device.configuration.Faixa = true;
             c.device.configuration.CtrlAcesso = 2;
         }, RespostaNegado, {}, true},
        {"specific message with the badge as first line", [](Seed &s, Ctx &c) {
             const int p = s.pessoa(badge(1234), "Ana");
             s.lista(p);
             // A status-189 message lasting 9 seconds, all day; KV18 ties it to the device and
             // KV20 to the person, and its stored second line takes the place of the lower style.
             const int m = s.key("INSERT INTO KV19 (KV19_FL_STATUS, KV19_ST_MENSAGEM, KV19_NR_DURACAO, "
                                 "KV19_BL_ALLDAY) VALUES (189, ?, 9, 1)",
                                 {QStringLiteral("Ola             Bem-vinda       ")}, "KV19_AT_COD");
             s.sql("INSERT INTO KV18 (KV18_NR_EQUIP, KV18_NR_MSGESPEC) VALUES (?, ?)", {kEquip, m});
             s.sql("INSERT INTO KV20 (KV20_NR_MSGESPEC, KV20_NR_FUNC) VALUES (?, ?)", {m, p});
             c.options.MsgDownStyle = 1;
         }, RespostaEntrada, QStringLiteral("0000000000001234Bem-vinda       "), false},
    };

    Seed seed(dm());
    for (const Case &k : cases) {
        SCOPED_TRACE(k.name);
        // Each case starts from empty tables and a fresh baseline before its own setup runs.
        seed.clear();
        Ctx c = base();
        k.setup(seed, c);
        const OnlineOutcome out = run(c);
        // A failed decision ends the whole test, not only this case.
        ASSERT_TRUE(out.ok()) << out.erro.toStdString();
        EXPECT_EQ(out.resposta.Decisao, k.decisao);
        if (!k.mensagem.isEmpty())
            EXPECT_EQ(out.resposta.Mensagem, k.mensagem);
        EXPECT_EQ(out.marcacao.Registro.Negado, k.negado);
        // In every case of the table a denied record has type 2 and a released one type 4.
        EXPECT_EQ(out.marcacao.Registro.TipoNegacao, k.negado ? 2 : 4);
        // The record reports device.number 3 from base, not the code kEquip.
        EXPECT_EQ(out.marcacao.NumeroEquipamento, 3);
    }
}

TEST_F(OnlineDeciderTest, AutoRegistrationInsertsAReleasedRow)
{
    Ctx c = base();
    c.options.AutoCadastro = true;
    ASSERT_TRUE(run(c).ok());
    // Auto-registering an unknown badge leaves a KV02 row with access 126 and its entry time at
    // kAgora.
    const auto r = dm().OpenQuery(QStringLiteral("SELECT KV02_FL_ACESSO, KV02_DT_DENTRO FROM KV02 WHERE KV02_ST_MATRICULA = ?"),
                                  {c.request.Matricula});
    ASSERT_EQ(r.rowCount(), 1);
    EXPECT_EQ(r.integer(0, QStringLiteral("KV02_FL_ACESSO")), 126);
    EXPECT_EQ(r.value(0, QStringLiteral("KV02_DT_DENTRO")).toDateTime(), kAgora);
}

TEST_F(OnlineDeciderTest, AutoRegistrationNeverTakesAnotherEmployeesReference)
{
    Seed seed(dm());
    const int ana = seed.pessoa(badge(1), QStringLiteral("Ana"));
    // KV37 assigns badge 1234 to the person holding badge 1, so auto-registration creates no row
    // for 1234 and KV02 keeps that one person only.
    seed.sql(QStringLiteral("INSERT INTO KV37 (KV37_NR_USUARIO, KV37_ST_MATRICULA) VALUES (?, ?)"), {ana, badge(1234)});
    Ctx c = base();
    c.options.AutoCadastro = true;
    ASSERT_TRUE(run(c).ok());
    EXPECT_FALSE(dm().QueryValue(QStringLiteral("SELECT KV02_AT_COD FROM KV02 WHERE KV02_ST_MATRICULA = ?"),
                                 {badge(1234)}).found);
    EXPECT_EQ(dm().RecordCount(QStringLiteral("SELECT KV02_AT_COD FROM KV02")).value, 1);
}

TEST_F(OnlineDeciderTest, PassageSlotsReleaseOnceEach)
{
    Seed seed(dm());
    // Two free slots for kEquip and one for another device; the person is unlisted and access
    // control 2 is set, so only a slot can release.
    for (int i = 0; i < 2; ++i)
        seed.sql(QStringLiteral("INSERT INTO KV33 (KV33_NR_EQUIP, KV33_BL_UTILIZADO) VALUES (?, 0)"), {kEquip});
    seed.sql(QStringLiteral("INSERT INTO KV33 (KV33_NR_EQUIP, KV33_BL_UTILIZADO) VALUES (?, 0)"), {kEquip + 1});
    const int ana = seed.pessoa(badge(1234), QStringLiteral("Ana"));
    Ctx c = base();
    c.device.configuration.CtrlAcesso = 2;

    // Each release takes one slot: two entries, then a denial once kEquip's slots are used up.
    EXPECT_EQ(run(c).resposta.Decisao, RespostaEntrada);
    EXPECT_EQ(run(c).resposta.Decisao, RespostaEntrada);
    EXPECT_EQ(run(c).resposta.Decisao, RespostaNegado);
    const auto taken = dm().OpenQuery(QStringLiteral("SELECT KV33_NR_USUARIO, KV33_DT_UTILIZACAO FROM KV33 "
                                                     "WHERE KV33_BL_UTILIZADO = 1 AND KV33_NR_EQUIP = ?"),
                                      {kEquip});
    ASSERT_EQ(taken.rowCount(), 2);
    // Taken slots record the person's key and kAgora, while the other device's slot stays unused.
    EXPECT_EQ(taken.integer(0, QStringLiteral("KV33_NR_USUARIO")), ana);
    EXPECT_EQ(taken.value(0, QStringLiteral("KV33_DT_UTILIZACAO")).toDateTime(), kAgora);
    EXPECT_EQ(dm().QueryValue(QStringLiteral("SELECT KV33_BL_UTILIZADO FROM KV33 WHERE KV33_NR_EQUIP = ?"),
                              {kEquip + 1}).value.toInt(), 0);
}

// A burst's transaction reads which devices have free slots once: each
// device still gets its own, and a slot given back by a request's savepoint
// is free again once the repository forgets.
TEST_F(OnlineDeciderTest, PassageSlotsOfSeveralDevicesInOneTransaction)
{
    Seed seed(dm());
    seed.sql(QStringLiteral("INSERT INTO KV33 (KV33_NR_EQUIP, KV33_BL_UTILIZADO) VALUES (?, 0)"), {kEquip});
    seed.sql(QStringLiteral("INSERT INTO KV33 (KV33_NR_EQUIP, KV33_BL_UTILIZADO) VALUES (?, 0)"), {kEquip + 1});
    seed.pessoa(badge(1234), QStringLiteral("Ana"));
    // Baseline context for the given device code, so only a free slot of that device can release.
    auto on = [](int equip) {
        Ctx c = base();
        c.device.code = equip;
        c.device.configuration.CtrlAcesso = 2; // not listed: only a slot releases
        return c;
    };
    ASSERT_TRUE(dm().beginShared());
    // kEquip + 2 has no slot and is denied; kEquip takes its one slot, and its second try is
    // denied.
    EXPECT_EQ(run(on(kEquip + 2)).resposta.Decisao, RespostaNegado);
    EXPECT_EQ(run(on(kEquip)).resposta.Decisao, RespostaEntrada);
    EXPECT_EQ(run(on(kEquip)).resposta.Decisao, RespostaNegado);
    ASSERT_TRUE(dm().savepoint(QStringLiteral("Q9_TESTE")));
    // After the savepoint kEquip + 1 takes its slot; the rollback frees it again, and after forget
    // the repository lets it be taken once more.
    EXPECT_EQ(run(on(kEquip + 1)).resposta.Decisao, RespostaEntrada);
    EXPECT_EQ(run(on(kEquip + 1)).resposta.Decisao, RespostaNegado);
    ASSERT_TRUE(dm().rollbackToSavepoint(QStringLiteral("Q9_TESTE")));
    m_repo->forget();
    EXPECT_EQ(run(on(kEquip + 1)).resposta.Decisao, RespostaEntrada);
    ASSERT_TRUE(dm().endShared());
    // After endShared, two slots stay used: kEquip's and the one kEquip + 1 took again.
    EXPECT_EQ(dm().QueryValue(QStringLiteral("SELECT COUNT(*) FROM KV33 WHERE KV33_BL_UTILIZADO = 1")).value.toInt(), 2);
}

TEST_F(OnlineDeciderTest, ConcentratorControllers)
{
    Ctx c = base();
    c.device.configuration.Modelo = kernel::ModeloConcentrador;
    // The data sit at index 2 and request controller 3 uses them, as the text "Portaria (Doca)"
    // shows, so controller n uses index n - 1.
    c.device.controllerDescription[2] = QStringLiteral("Doca");
    c.device.controllers[2].Leitora1Rele = {true, false, true};
    // Relay 1 is on with 5 s, relay 2 off despite its 7 s and relay 3 on with 0 s, giving answer
    // times of {5, 0, 0}.
    c.device.controllers[2].TempoRele = {5, 7, 0};
    Seed seed(dm());
    seed.lista(seed.pessoa(badge(1234), QStringLiteral("Ana")));
    // The person's controller string "02" holds digit 2, which request controller 3 matches.
    seed.sql(QStringLiteral("UPDATE KV02 SET KV02_ST_CTRLS = '02'"));
    c.request.Controlador = 3;

    OnlineOutcome out = run(c);
    ASSERT_TRUE(out.ok());
    EXPECT_EQ(out.textoEquipamento, QStringLiteral("Portaria (Doca)"));
    EXPECT_EQ(out.resposta.Decisao, RespostaEntrada);
    EXPECT_EQ(out.resposta.Controlador, 3);
    EXPECT_EQ(out.resposta.Mensagem, badge(1234) + QStringLiteral(" >> Liberado - TempoRele 1: 005"));
    EXPECT_EQ(out.resposta.TempoRele, (std::array<int, 3>{5, 0, 0}));

    c.request.Controlador = 2; // "1" is not among the person's controllers
    out = run(c);
    EXPECT_EQ(out.resposta.Decisao, RespostaNegado);
    EXPECT_EQ(out.resposta.Mensagem, badge(1234) + QStringLiteral(" >> Negado"));

    // Controllers 0 and 9 make decide fail instead of answering.
    for (int outside : {0, 9}) {
        c.request.Controlador = outside;
        EXPECT_FALSE(run(c).ok()) << outside;
    }
}

TEST_F(OnlineDeciderTest, TurnReportsAndEventRecordDevicesAreNotDecided)
{
    Ctx c = base();
    c.device.configuration.Catraca = true;
    // A turnstile request with flag 4 answers denied, but its record is not marked denied and
    // keeps type 4.
    c.request.Flag = 4;
    OnlineOutcome out = run(c);
    EXPECT_EQ(out.resposta.Decisao, RespostaNegado);
    EXPECT_FALSE(out.marcacao.Registro.Negado);
    EXPECT_EQ(out.marcacao.Registro.TipoNegacao, 4);
    EXPECT_TRUE(out.marcacao.Catraca);

    c = base();
    // On a ModeloAfd device the record drops the exit, master and function flags and no message is
    // given.
    c.device.configuration.Modelo = kernel::ModeloAfd;
    c.request.Saida = c.request.LiberadoMaster = c.request.LiberadoFuncao = true;
    out = run(c);
    EXPECT_TRUE(out.resposta.Mensagem.isEmpty());
    EXPECT_FALSE(out.marcacao.Registro.Saida);
    EXPECT_FALSE(out.marcacao.Registro.LiberadoMaster);
    EXPECT_FALSE(out.marcacao.Registro.LiberadoFuncao);
    EXPECT_FALSE(out.marcacao.Registro.Negado);
}

TEST_F(OnlineDeciderTest, ReplacementBadgeIsShownAndKept)
{
    Seed seed(dm());
    seed.lista(seed.pessoa(badge(1234), QStringLiteral("Ana")));
    // The stored replacement " 5 55" comes out as badge(555), without spaces and zero-padded to
    // 20; style 2 shows its last 16 digits.
    seed.sql(QStringLiteral("UPDATE KV02 SET KV02_ST_MATRICULA_DESCRIPTO = ' 5 55'"));
    Ctx c = base();
    c.options.MsgUpStyle = 2;
    const OnlineOutcome out = run(c);
    EXPECT_TRUE(out.marcacao.Substituto);
    EXPECT_EQ(out.marcacao.Substituicao, badge(555));
    EXPECT_EQ(out.resposta.Mensagem.left(16), QStringLiteral("0000000000000555"));
}

TEST_F(OnlineDeciderTest, SpecificFunctionWithoutAssignment)
{
    QString erro;
    // Function 4 with nothing assigned answers with a padded default message for 3 seconds and no
    // error.
    const kernel::SResposta r = m_decider->FuncaoEspecial(4, badge(1234), &erro);
    EXPECT_TRUE(erro.isEmpty());
    EXPECT_EQ(r.Decisao, kernel::RespostaFuncao);
    EXPECT_EQ(r.Mensagem, QStringLiteral("Nenhuma         Mensagem        "));
    EXPECT_EQ(r.TempoDisplay, 3);
}

TEST_F(OnlineDeciderTest, BadgeWithQuoteIsBoundNotPasted)
{
    Ctx c = base();
    c.options.AutoCadastro = true;
    // The quote and comment marker reach the table as data, so the row is found again by the exact
    // same value.
    c.request.Matricula = QStringLiteral("12'3; --");
    ASSERT_TRUE(run(c).ok());
    EXPECT_TRUE(dm().QueryValue(QStringLiteral("SELECT KV02_AT_COD FROM KV02 WHERE KV02_ST_MATRICULA = ?"),
                                {c.request.Matricula}).found);
}

} // namespace
} // namespace q9::online
