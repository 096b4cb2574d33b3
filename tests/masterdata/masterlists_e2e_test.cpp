// Functions, holidays and messages against the emulator over 127.0.0.1: the
// form each list takes in the device's memory (written out here, not derived
// from the code under test), round trips, and what a refusal leaves behind.
#include "app/devicecopy.h"
#include "db/tdmmain.h"
#include "device/devicetesthelpers.h"
#include "devicememory.h"
#include "kernel/errorcodes.h"
#include "kernel/protocol/opcodes.h"
#include "masterdata/displaymessage.h"
#include "masterdata/feriados.h"
#include "masterdata/funcoes.h"
#include "masterdata/listexchange.h"
#include "masterdata/msgesp.h"
#include "masterdata/msgpadrao.h"
#include "transfer/simfleet.h"

#include <gtest/gtest.h>

using namespace q9::masterdata;
using q9::kernel::SFuncao;
using q9::kernel::SFuncaoEx;
using q9::kernel::SMsgEspecifica;
using q9::kernel::SUsuarioFuncoesEsp;
using q9::operations::TransferResult;
using q9::test::countAll;
using q9::test::valueOf;

namespace {

// Drives the holiday, function, specific-function, specific-message and standard-message lists
// against an emulated device. Each test writes rows with the masterdata calls, sends or receives
// them on the device's worker through run, and compares the emulator's memory (read through
// memory) and the database (read through rows) with literal expectations. SetUp registers the
// first emulated device as m_code; the second, m_other, is registered only by the copy test.
// Receives run in two passes to show that receiving the same device list again adds nothing.
// Faults added to m_server make the emulator refuse a send, and the tests then check that neither
// side changed. Badges are numbers left-padded with zeros to 20 characters.
QString badge(int n)
{
    return QString::number(n).rightJustified(20, QLatin1Char('0'));
}

// Builds a function entry without touching its code; tempo defaults to 5, the same time the
// placeholder rows are expected to carry.
TFuncao funcao(int numero, const QString &mensagem, bool libAcesso = false, int tempo = 5)
{
    TFuncao f;
    f.numero = numero;
    f.mensagem = mensagem;
    f.libAcesso = libAcesso;
    f.tempo = tempo;
    return f;
}

class MasterListsOnSim : public q9::test::SimFleetTest
{
protected:
    // Two emulated devices: m_sim is registered in SetUp, while m_other is registered only by the
    // copy test.
    void SetUpFleet() override
    {
        m_sim = addSimDevice();
        m_other = addSimDevice();
    }
    void SetUp() override
    {
        SimFleetTest::SetUp();
        // Stops if the base setup skipped or failed, so registerDevice only runs on a fleet that
        // came up.
        if (IsSkipped() || HasFatalFailure())
            return;
        m_code = registerDevice(m_sim, QStringLiteral("Portaria"));
        ASSERT_GT(m_code, 0);
    }

    // Runs a transfer the way the windows do: on the device's worker.
    TransferResult run(const std::function<TransferResult(q9::db::TdmMain &, q9::device::TThreadData &)> &fn,
                       int code = 0)
    {
        // A zero code means the fixture's device; the record is a snapshot taken before the
        // transfer and handed to fn by reference.
        q9::device::TThreadData rec = snapshot(code ? code : m_code);
        TransferResult out;
        // out is written on the worker and read right after, so this needs onWorker to have
        // finished fn when it returns.
        onWorker(rec.threadIndex, [&](q9::db::TdmMain &w) { out = fn(w, rec); });
        return out;
    }
    template<typename Fn>
    auto memory(Fn fn, int sim = -1)
    {
        // The result is value-initialised from fn's return type, so fn must return a
        // default-constructible value; lambdas that only change the device still return something
        // for this reason.
        decltype(fn(std::declval<q9::sim::DeviceMemory &>())) out{};
        // A negative sim selects m_sim.
        m_server.withMemory(sim < 0 ? m_sim : sim, [&](q9::sim::DeviceMemory &m) { out = fn(m); });
        return out;
    }
    int employee(int number, const QString &name = {})
    {
        // Inserts a person with a zero-padded badge and returns the new KV02 key; a failed insert
        // is recorded as a test failure but still returns key.value.
        const auto key = dm().InsertReturningKey(
            QStringLiteral("INSERT INTO KV02 (KV02_ST_MATRICULA, KV02_ST_NOME) VALUES (?, ?)"), {badge(number), name},
            QStringLiteral("KV02_AT_COD"));
        EXPECT_TRUE(key.ok) << key.error.toStdString();
        return int(key.value);
    }
    // Rows without their keys, so a round trip can be compared.
    QStringList rows(const QString &sql, const QVariantList &params = {})
    {
        const auto q = dm().OpenQuery(sql, params);
        EXPECT_TRUE(q.ok) << q.error.toStdString();
        QStringList out;
        for (const QVariantList &row : q.rows) {
            QStringList fields;
            for (const QVariant &v : row)
                fields.append(v.toString());
            // Fields are joined with '|' through QVariant::toString, so a date reads as 2000-02-29
            // in the expectations.
            out.append(fields.join(QLatin1Char('|')));
        }
        return out;
    }
    // Only this device's ordinary functions, in number order; specific functions
    // (KV12_BL_ISFNCESPEC = 1) are left out.
    QStringList deviceFunctions()
    {
        return rows(QStringLiteral("SELECT KV12_FL_ATALHO, KV12_BL_ACTIVE, KV12_BL_LIBACESSO, KV12_ST_MSG, KV12_NR_TEMPO "
                                   "FROM KV12 WHERE KV12_NR_EQUIP = ? AND KV12_BL_ISFNCESPEC = 0 ORDER BY KV12_FL_ATALHO"),
                    {m_code});
    }
    // One row per message linked to this device through KV18 and per recipient through KV20,
    // ordered by text and then badge, so a message for two people gives two rows.
    QStringList messages()
    {
        return rows(QStringLiteral("SELECT KV19_ST_MENSAGEM, KV19_FL_STATUS, KV19_NR_DURACAO, KV19_DT_MENSAGEM, "
                                   "KV19_BL_ALLDAY, KV02_ST_MATRICULA FROM KV19, KV18, KV20, KV02 WHERE "
                                   "KV18_NR_MSGESPEC = KV19_AT_COD AND KV18_NR_EQUIP = ? AND KV20_NR_MSGESPEC = "
                                   "KV19_AT_COD AND KV02_AT_COD = KV20_NR_FUNC ORDER BY KV19_ST_MENSAGEM, "
                                   "KV02_ST_MATRICULA"),
                    {m_code});
    }

    int m_sim = -1;
    int m_other = -1;
    int m_code = 0;
    // Passed as the window to every transfer call.
    q9::test::WindowRecorder m_window;
};

TEST_F(MasterListsOnSim, HolidaysTravelAsYear2000DatesAndAReceiveNamesOnlyNewOnes)
{
    // 29 February of any year is kept (as 2000), and a date is a holiday once.
    EXPECT_EQ(Feriados::grava(dm(), 0, QDate(2024, 2, 29), QStringLiteral("Bissexto")), Feriados::Gravacao::Gravado);
    EXPECT_EQ(Feriados::grava(dm(), 0, QDate(2023, 12, 25), QStringLiteral("Natal")), Feriados::Gravacao::Gravado);
    // Christmas 2019 has the same day and month as the 2023 entry, so it is refused as a duplicate
    // even though the years differ.
    EXPECT_EQ(Feriados::grava(dm(), 0, QDate(2019, 12, 25), QStringLiteral("Outro")), Feriados::Gravacao::Duplicado);
    // A description of only spaces is not saved at all.
    EXPECT_EQ(Feriados::grava(dm(), 0, QDate(2019, 12, 24), QStringLiteral("  ")), Feriados::Gravacao::Ignorado);
    const auto listed = Feriados::lista(dm());
    ASSERT_TRUE(listed.ok);
    ASSERT_EQ(listed.value.size(), 2);
    // The list comes in date order, and 29 February is stored in 2000, a leap year.
    EXPECT_EQ(listed.value[0].data, QDate(2000, 2, 29));
    const int natal = listed.value[1].code;
    // Moving Natal (by its code) onto 29 February clashes with Bissexto, while moving it to 25
    // December of another year only rewrites it, which leaves Natal! on 2000-12-25.
    EXPECT_EQ(Feriados::grava(dm(), natal, QDate(2028, 2, 29), QStringLiteral("Natal")), Feriados::Gravacao::Duplicado);
    EXPECT_EQ(Feriados::grava(dm(), natal, QDate(2026, 12, 25), QStringLiteral("Natal!")), Feriados::Gravacao::Gravado);

    const TransferResult sent = run([&](auto &w, auto &rec) { return Feriados::envia(m_kernel, w, rec, &m_window); });
    ASSERT_TRUE(sent.ok) << TextoResultado(sent).toStdString();
    EXPECT_EQ(sent.texto, kFeriadosEnviados);
    // The device gets every date with year 2000, in date order.
    EXPECT_EQ(memory([](auto &m) { return m.feriados(); }), (QList<QDate>{QDate(2000, 2, 29), QDate(2000, 12, 25)}));

    // The device's dates in any year; one is known, "Meu Novo Feriado2" is taken.
    ASSERT_TRUE(dm().ExecSQL(QStringLiteral("INSERT INTO KV05 (KV05_DT_FERIADO, KV05_ST_DESC) VALUES (?, ?)"),
                             {QDate(2000, 5, 1), QStringLiteral("Meu Novo Feriado2")}).ok);
    // The device's list starts with 25 December, which is already in KV05, so only the other three
    // dates are new.
    memory([](auto &m) {
        return m.EnviaFeriados({QDate(2009, 12, 25), QDate(2009, 9, 7), QDate(2009, 11, 15), QDate(2009, 10, 12)});
    });
    // In the second pass every date is already known, and the rows must stay exactly as they are.
    for (int pass = 0; pass < 2; ++pass) {
        const TransferResult got = run([&](auto &w, auto &rec) { return Feriados::recebe(m_kernel, w, rec, &m_window); });
        ASSERT_TRUE(got.ok) << TextoResultado(got).toStdString();
        EXPECT_EQ(got.texto, kFeriadosRecebidos);
        // New dates are named 'Meu Novo Feriado' plus a counter, in the device's order, that skips
        // the taken name: 7 Sep gets 1, 2 is held by 1 May, 15 Nov gets 3 and 12 Oct gets 4, while
        // the known 25 Dec keeps Natal!.
        EXPECT_EQ(rows(QStringLiteral("SELECT KV05_DT_FERIADO, KV05_ST_DESC FROM KV05 ORDER BY KV05_DT_FERIADO")),
                  (QStringList{QStringLiteral("2000-02-29|Bissexto"), QStringLiteral("2000-05-01|Meu Novo Feriado2"),
                               QStringLiteral("2000-09-07|Meu Novo Feriado1"),
                               QStringLiteral("2000-10-12|Meu Novo Feriado4"),
                               QStringLiteral("2000-11-15|Meu Novo Feriado3"), QStringLiteral("2000-12-25|Natal!")}))
            << "pass " << pass;
    }

    // Round trip: what was sent comes back.
    ASSERT_TRUE(run([&](auto &w, auto &rec) { return Feriados::envia(m_kernel, w, rec, &m_window); }).ok);
    // Only dates are compared, because received new dates get generated names, as seen above.
    const QString dates = QStringLiteral("SELECT KV05_DT_FERIADO FROM KV05 ORDER BY KV05_DT_FERIADO");
    const QStringList before = rows(dates);
    ASSERT_TRUE(dm().ExecSQL(QStringLiteral("DELETE FROM KV05")).ok);
    ASSERT_TRUE(run([&](auto &w, auto &rec) { return Feriados::recebe(m_kernel, w, rec, &m_window); }).ok);
    EXPECT_EQ(rows(dates), before);
}

TEST_F(MasterListsOnSim, FunctionNumbersHaveNoGapsAndTheDeviceTakesThemByPosition)
{
    // Saving number 2 first also creates placeholders 0 and 1; the tempo of 7 is kept.
    TFuncao almoco = funcao(2, QStringLiteral("Almoço"), false, 7);
    ASSERT_TRUE(Funcoes::grava(dm(), m_code, almoco).ok);
    // Number 5 fills 3 and 4 with placeholders, and its tempo of 0 is stored as 5, as the expected
    // row shows.
    ASSERT_TRUE(Funcoes::grava(dm(), m_code, funcao(5, QStringLiteral("Saida"), true, 0)).ok);
    // Number 2 is taken now; a specific function is another kind and stays.
    almoco.code = 0;
    EXPECT_FALSE(Funcoes::grava(dm(), m_code, almoco).ok);
    // The specific function has no KV12_NR_EQUIP and has the flag set, so its number 1 does not
    // clash with this device's number 1.
    ASSERT_TRUE(dm().ExecSQL(QStringLiteral("INSERT INTO KV12 (KV12_ST_MSG, KV12_NR_TEMPO, KV12_FL_ATALHO, "
                                            "KV12_BL_ISFNCESPEC) VALUES ('Cafe', 3, 1, 1)")).ok);

    // Gaps hold inactive 'Desativada' rows with tempo 5; the columns are number, active, releases
    // access, message and tempo.
    const QStringList expected{QStringLiteral("0|0|0|Desativada|5"), QStringLiteral("1|0|0|Desativada|5"),
                               QStringLiteral("2|1|0|Almoço|7"),     QStringLiteral("3|0|0|Desativada|5"),
                               QStringLiteral("4|0|0|Desativada|5"), QStringLiteral("5|1|1|Saida|5")};
    EXPECT_EQ(deviceFunctions(), expected);
    const auto free = Funcoes::numerosLivres(dm(), m_code);
    ASSERT_TRUE(free.ok);
    // Numbers 0 to 5 are in use, so the first free number is 6.
    EXPECT_EQ(free.value.first(), 6);

    const TransferResult sent = run([&](auto &w, auto &rec) { return Funcoes::envia(m_kernel, w, rec, &m_window); });
    ASSERT_TRUE(sent.ok) << TextoResultado(sent).toStdString();
    const QList<SFuncao> onDevice = memory([](auto &m) { return m.funcoes(); });
    // The device holds one entry per number, by position, placeholders included.
    ASSERT_EQ(onDevice.size(), 6);
    // SFuncao fields are active, releases access, message and tempo, in the same order as the row
    // columns.
    EXPECT_EQ(onDevice[0], (SFuncao{false, false, QStringLiteral("Desativada"), 5}));
    EXPECT_EQ(onDevice[2], (SFuncao{true, false, QStringLiteral("Almoço"), 7}));
    EXPECT_EQ(onDevice[5], (SFuncao{true, true, QStringLiteral("Saida"), 5}));

    // Only this device's rows are deleted; the specific function has no device, so it survives,
    // and the receive must not duplicate it.
    ASSERT_TRUE(dm().ExecSQL(QStringLiteral("DELETE FROM KV12 WHERE KV12_NR_EQUIP = ?"), {m_code}).ok);
    const TransferResult got = run([&](auto &w, auto &rec) { return Funcoes::recebe(m_kernel, w, rec, &m_window); });
    ASSERT_TRUE(got.ok) << TextoResultado(got).toStdString();
    // Receiving rebuilds exactly the rows that were sent, placeholders included.
    EXPECT_EQ(deviceFunctions(), expected);
    EXPECT_EQ(valueOf(dm(), QStringLiteral("SELECT COUNT(*) FROM KV12 WHERE KV12_BL_ISFNCESPEC = 1")).toInt(), 1);

    // Deleting two closes both gaps: the higher numbers move down.
    const auto list = Funcoes::lista(dm(), m_code);
    ASSERT_TRUE(list.ok);
    // In number order, entries 1 and 3 are placeholders; once they are gone, Almoço moves from 2
    // to 1 and numbers 4 and 5 become 2 and 3.
    ASSERT_TRUE(Funcoes::exclui(dm(), m_code, {list.value[1].code, list.value[3].code}).ok);
    EXPECT_EQ(deviceFunctions(), (QStringList{QStringLiteral("0|0|0|Desativada|5"), QStringLiteral("1|1|0|Almoço|7"),
                                              QStringLiteral("2|0|0|Desativada|5"), QStringLiteral("3|1|1|Saida|5")}));
}

TEST_F(MasterListsOnSim, ARefusedFunctionSendLeavesTheDeviceAsItWas)
{
    ASSERT_TRUE(Funcoes::grava(dm(), m_code, funcao(1, QStringLiteral("Ronda"))).ok);
    // Makes the emulator answer EnviaFuncoes with ErroSetorCheio.
    m_server.addFault(m_sim, {q9::sim::SimFault::Refuse, quint16(q9::kernel::protocol::Opcode::EnviaFuncoes), 1, 0,
                              q9::kernel::ErroSetorCheio});
    const TransferResult sent = run([&](auto &w, auto &rec) { return Funcoes::envia(m_kernel, w, rec, &m_window); });
    EXPECT_FALSE(sent.ok);
    EXPECT_EQ(sent.texto, kFalhaEnviarFuncoes);
    // The failure text is fixed, and the detail carries the kernel's description of the device's
    // error.
    EXPECT_EQ(sent.detalhe, q9::kernel::TKernel::DescricaoErro(q9::kernel::ErroSetorCheio));
    // The refusal wrote nothing: the device's function list is still empty.
    EXPECT_TRUE(memory([](auto &m) { return m.funcoes(); }).isEmpty());
}

TEST_F(MasterListsOnSim, SpecificFunctionsGoByBadgeAndAReferenceComesBackToItsOwner)
{
    // Ana gets badge 1234, and the KV37 row below ties badge 777 to her as a reference.
    const int ana = employee(1234, QStringLiteral("Ana"));
    ASSERT_TRUE(dm().ExecSQL(QStringLiteral("INSERT INTO KV37 (KV37_NR_USUARIO, KV37_ST_MATRICULA) VALUES (?, ?)"),
                             {ana, badge(777)}).ok);
    const TFuncao cafe = funcao(3, QStringLiteral("Cafe"), false, 10);
    ASSERT_TRUE(FuncoesEspecificas::grava(dm(), cafe).ok);
    EXPECT_FALSE(FuncoesEspecificas::grava(dm(), cafe).ok) << "number 3 is taken";
    const auto list = FuncoesEspecificas::lista(dm());
    ASSERT_TRUE(list.ok);
    ASSERT_EQ(list.value.size(), 1);
    // Links the one specific function to Ana.
    ASSERT_TRUE(FuncoesEspecificas::liga(dm(), ana, list.value[0].code, true).ok);

    const TransferResult sent =
        run([&](auto &w, auto &rec) { return FuncoesEspecificas::envia(m_kernel, w, rec, &m_window); });
    ASSERT_TRUE(sent.ok) << TextoResultado(sent).toStdString();
    // The send uses Ana's own badge 1234, not the reference 777; each badge carries its functions
    // as message, tempo and number.
    EXPECT_EQ(memory([](auto &m) { return m.funcoesEsp(); }),
              (QList<SUsuarioFuncoesEsp>{{badge(1234), {SFuncaoEx{QStringLiteral("Cafe"), 10, 3}}}}));

    // The device's list: Ana's reference and a badge nobody has.
    memory([&](auto &m) {
        // Badge 777 is Ana's reference, while 999 belongs to nobody and carries Cafe plus a new
        // function Fim.
        return m.EnviaFuncoesEsp({{badge(777), {SFuncaoEx{QStringLiteral("Cafe"), 10, 3}}},
                                  {badge(999), {SFuncaoEx{QStringLiteral("Cafe"), 10, 3},
                                                SFuncaoEx{QStringLiteral("Fim"), 2, 4}}}});
    });
    // Person-function links ordered by badge and then number; zero padding makes badge 999 sort
    // before 1234.
    const QString links = QStringLiteral("SELECT KV02_ST_MATRICULA, KV12_ST_MSG, KV12_NR_TEMPO, KV12_FL_ATALHO FROM KV02, "
                                         "KV12, KV26 WHERE KV26_NR_FUNC = KV02_AT_COD AND KV26_NR_FNCESPEC = "
                                         "KV12_AT_COD ORDER BY 1, 4");
    for (int pass = 0; pass < 2; ++pass) {
        const TransferResult got =
            run([&](auto &w, auto &rec) { return FuncoesEspecificas::recebe(m_kernel, w, rec, &m_window); });
        ASSERT_TRUE(got.ok) << TextoResultado(got).toStdString();
        // Badge 777 comes back to Ana through KV37, badge 999 becomes a new person, and Cafe is
        // matched to the existing number 3 instead of being added again.
        EXPECT_EQ(rows(links), (QStringList{badge(999) + QStringLiteral("|Cafe|10|3"),
                                            badge(999) + QStringLiteral("|Fim|2|4"),
                                            badge(1234) + QStringLiteral("|Cafe|10|3")}));
        EXPECT_EQ(countAll(dm(), QStringLiteral("KV02")), 2) << "the reference became no second person";
        // Two function rows in both passes: Cafe and the new Fim.
        EXPECT_EQ(countAll(dm(), QStringLiteral("KV12")), 2) << "pass " << pass;
    }
}

// Before each test, saves a dated message for two recipients, Ana and Bia, and links it to the
// device.
class SpecificMessagesOnSim : public MasterListsOnSim
{
protected:
    void SetUp() override
    {
        MasterListsOnSim::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        m_ana = employee(1234, QStringLiteral("Ana"));
        m_bia = employee(5678, QStringLiteral("Bia"));
        m_msg.estilo = EstiloPersonalizado;
        // The stored text is built from the two lines; the expectations later show each line
        // padded to 16 characters.
        m_msg.texto = DisplayMessage::textoArmazenado(EstiloPersonalizado, QStringLiteral("Feliz"),
                                                      QStringLiteral("Aniversario"));
        m_msg.duracao = 4;
        m_msg.data = QDate(2024, 3, 14);
        // grava gives m_msg its code, which liga and exclui use afterwards.
        ASSERT_EQ(MsgEspecificas::grava(dm(), m_msg), MsgEspecificas::Gravacao::Gravado);
        // marca returns an empty string on success and a message text when it refuses.
        ASSERT_TRUE(MsgEspecificas::marca(dm(), m_msg, m_ana, true).isEmpty());
        ASSERT_TRUE(MsgEspecificas::marca(dm(), m_msg, m_bia, true).isEmpty());
        ASSERT_TRUE(MsgEspecificas::liga(dm(), m_code, m_msg.code, true).ok);
    }
    TransferResult send()
    {
        return run([&](auto &w, auto &rec) { return MsgEspecificas::envia(m_kernel, w, rec, &m_window); });
    }
    TransferResult receive()
    {
        return run([&](auto &w, auto &rec) { return MsgEspecificas::recebe(m_kernel, w, rec, &m_window); });
    }
    int m_ana = 0, m_bia = 0;
    TMsgEspecifica m_msg;
};

TEST_F(SpecificMessagesOnSim, TwoLinesAndTwentyCharacterBadgesReachTheDeviceAndComeBackOnce)
{
    const TransferResult sent = send();
    ASSERT_TRUE(sent.ok) << TextoResultado(sent).toStdString();
    EXPECT_EQ(sent.texto, kMsgEspEnviadas);
    SMsgEspecifica expected;
    // EstiloPersonalizado reaches the device as style 0.
    expected.Estilo = 0;
    // Each line is padded to 16 characters.
    expected.Linha1 = QStringLiteral("Feliz           ");
    expected.Linha2 = QStringLiteral("Aniversario     ");
    expected.Duracao = 4;
    expected.Data = QDate(2024, 3, 14);
    expected.TodosDias = false;
    // The recipients' badges are concatenated, 20 characters each.
    expected.Matriculas = QStringLiteral("00000000000000001234") + QStringLiteral("00000000000000005678");
    EXPECT_EQ(memory([](auto &m) { return m.msgEspecificas(); }), QList<SMsgEspecifica>{expected});

    const QStringList before = messages();
    // One row per recipient.
    ASSERT_EQ(before.size(), 2);
    ASSERT_TRUE(MsgEspecificas::exclui(dm(), {m_msg.code}).ok);
    // Deleting the message leaves nothing in the database, so the receive below starts from
    // scratch.
    EXPECT_TRUE(messages().isEmpty());
    // The device's lines may come unpadded: they are stored padded all the same.
    expected.Linha1 = QStringLiteral("Feliz");
    memory([&](auto &m) { return m.EnviaMsgEspecificas({expected}); });
    // Receiving again in the second pass must match the existing message instead of adding another
    // one.
    for (int pass = 0; pass < 2; ++pass) {
        const TransferResult got = receive();
        ASSERT_TRUE(got.ok) << TextoResultado(got).toStdString();
        EXPECT_EQ(messages(), before) << "pass " << pass;
        // One message, two recipient links and one device link after each pass.
        EXPECT_EQ(countAll(dm(), QStringLiteral("KV19")), 1) << "pass " << pass;
        EXPECT_EQ(countAll(dm(), QStringLiteral("KV20")), 2) << "pass " << pass;
        EXPECT_EQ(countAll(dm(), QStringLiteral("KV18")), 1) << "pass " << pass;
    }
}

TEST_F(SpecificMessagesOnSim, ABadgeListTheDeviceCannotHoldIsRefusedBothWays)
{
    ASSERT_TRUE(send().ok);
    const QStringList before = messages();
    const QList<SMsgEspecifica> onDevice = memory([](auto &m) { return m.msgEspecificas(); });

    // Received: 25 characters are no whole number of badges; nothing is written.
    SMsgEspecifica broken = onDevice.first();
    broken.Matriculas = badge(4321) + QStringLiteral("00012");
    memory([&](auto &m) { return m.EnviaMsgEspecificas({broken}); });
    const TransferResult got = receive();
    EXPECT_FALSE(got.ok);
    EXPECT_EQ(got.texto, kFalhaReceberMsgEsp);
    EXPECT_EQ(messages(), before);
    // No person with badge 4321 was added: the whole receive is dropped, not just the broken tail.
    EXPECT_EQ(countAll(dm(), QStringLiteral("KV02")), 2);

    // Sent: a message given to 256 people is refused and ends in failure.
    memory([&](auto &m) { return m.EnviaMsgEspecificas(onDevice); });
    // The device is back on the list that was sent, and 254 more recipients make 256 together with
    // Ana and Bia.
    for (int i = 0; i < 254; ++i) {
        const int key = employee(10000 + i);
        ASSERT_TRUE(dm().ExecSQL(QStringLiteral("INSERT INTO KV20 (KV20_NR_FUNC, KV20_NR_MSGESPEC) VALUES (?, ?)"),
                                 {key, m_msg.code}).ok);
    }
    const TransferResult sent = send();
    EXPECT_FALSE(sent.ok);
    EXPECT_EQ(sent.texto, kFalhaEnviarMsgEsp);
    // The failure carries ErroParametro, and the device keeps its previous list.
    EXPECT_EQ(sent.erro, q9::kernel::ErroParametro);
    EXPECT_EQ(memory([](auto &m) { return m.msgEspecificas(); }), onDevice);
}

TEST_F(SpecificMessagesOnSim, AnEmployeeHasOneMessageADay)
{
    TMsgEspecifica todos;
    todos.estilo = EstiloHoraData;
    todos.texto = DisplayMessage::textoArmazenado(EstiloHoraData, QStringLiteral("ignorada"), QStringLiteral("Bem vindo"));
    // An every-day message, with no date set.
    todos.todosDias = true;
    ASSERT_EQ(MsgEspecificas::grava(dm(), todos), MsgEspecificas::Gravacao::Gravado);
    // With EstiloHoraData the first line is not kept: the stored text is 16 spaces followed by the
    // second line padded to 16.
    EXPECT_EQ(todos.texto, QString(16, QLatin1Char(' ')) + QStringLiteral("Bem vindo       "));

    // Ana has the 14/03 message: no every-day message for her.
    EXPECT_EQ(MsgEspecificas::marca(dm(), todos, m_ana, true), kFuncionarioEmDestaque);
    const int caio = employee(9, QStringLiteral("Caio"));
    // Caio has no dated message, so the every-day message can be his.
    EXPECT_TRUE(MsgEspecificas::marca(dm(), todos, caio, true).isEmpty());
    // Caio's every-day message covers 14/03 too.
    EXPECT_EQ(MsgEspecificas::marca(dm(), m_msg, caio, true), kFuncionarioEmDestaque);

    // A dated message of Ana's cannot move onto the day she is covered already.
    TMsgEspecifica outra = m_msg;
    // With code 0 the copy is saved as a second message, dated 15 March, which Ana may have.
    outra.code = 0;
    outra.data = QDate(2024, 3, 15);
    ASSERT_EQ(MsgEspecificas::grava(dm(), outra), MsgEspecificas::Gravacao::Gravado);
    EXPECT_TRUE(MsgEspecificas::marca(dm(), outra, m_ana, true).isEmpty());
    outra.data = QDate(2024, 3, 14);
    // On 14 March Ana would have two messages that day, so grava answers Sobreposta.
    EXPECT_EQ(MsgEspecificas::grava(dm(), outra), MsgEspecificas::Gravacao::Sobreposta);
    // The refused date was not written, and the row still holds 15 March.
    EXPECT_EQ(valueOf(dm(), QStringLiteral("SELECT KV19_DT_MENSAGEM FROM KV19 WHERE KV19_AT_COD = ?"), {outra.code}).toDate(),
              QDate(2024, 3, 15));
}

TEST_F(MasterListsOnSim, StandardMessagesAreSentWithAtLeastOneSecondAndStored)
{
    q9::kernel::SMsgPadrao m;
    // The default message has a duration of 0.
    m.Padrao = {EstiloPersonalizado, QStringLiteral("Bem vindo"), QStringLiteral("Velmar"), 0};
    m.Entrada = {EstiloMatricula, {}, QStringLiteral("Entrada"), 3};
    m.Saida = {EstiloSaudacao, {}, QStringLiteral("Saida"), 255};
    const TransferResult sent = run([&](auto &w, auto &rec) { return MsgPadrao::envia(m_kernel, w, rec, m, &m_window); });
    ASSERT_TRUE(sent.ok) << TextoResultado(sent).toStdString();
    EXPECT_EQ(sent.texto, kEnviadoComSucesso);
    const q9::kernel::SMsgPadrao onDevice = memory([](auto &mem) { return mem.msgPadrao(); });
    // A duration of 0 is sent as 1 second, while 255 for the exit message is kept as given.
    EXPECT_EQ(onDevice.Padrao.Duracao, 1);
    EXPECT_EQ(onDevice.Saida, m.Saida);
    // The database holds the default message with both lines padded to 16 in one column and the
    // duration of 1.
    EXPECT_EQ(rows(QStringLiteral("SELECT KV16_FL_P_STATUS, KV16_ST_P_MSG, KV16_NR_P_DUR, KV16_FL_S_STATUS FROM KV16, KV01 "
                                  "WHERE KV16_AT_COD = KV01_NR_MSGPADRAO AND KV01_AT_COD = ?"),
                   {m_code}),
              QStringList{QStringLiteral("0|Bem vindo       Velmar          |1|179")});

    memory([&](auto &mem) {
        // The default message's second line is changed on the emulator, and the lambda returns 0
        // only because memory needs a value.
        q9::kernel::SMsgPadrao other = m;
        other.Padrao.Linha2 = QStringLiteral("Outra");
        mem.EnviaMsgPadrao(other);
        return 0;
    });
    q9::kernel::SMsgPadrao received;
    const TransferResult got =
        run([&](auto &w, auto &rec) { return MsgPadrao::recebe(m_kernel, w, rec, &m_window, &received); });
    ASSERT_TRUE(got.ok) << TextoResultado(got).toStdString();
    EXPECT_EQ(received.Padrao.Linha2, QStringLiteral("Outra"));
    // A fresh record loaded from the database shows the received line was stored; it is compared
    // trimmed because stored lines are padded.
    q9::device::TThreadData stored(m_code);
    ASSERT_TRUE(stored.Carrega(dm()));
    EXPECT_EQ(stored.msgPadrao.Padrao.Linha2.trimmed(), QStringLiteral("Outra"));
}

TEST_F(MasterListsOnSim, FunctionsCopyFromDeviceToDeviceAndAFailedSendChangesNoRow)
{
    const int target = registerDevice(m_other, QStringLiteral("Destino"));
    ASSERT_GT(target, 0);
    ASSERT_TRUE(Funcoes::grava(dm(), m_code, funcao(1, QStringLiteral("Visita"), true, 9)).ok);
    // The target has a function of its own, which the refused copy must keep.
    ASSERT_TRUE(Funcoes::grava(dm(), target, funcao(0, QStringLiteral("Propria"))).ok);
    const QString targetRows = QStringLiteral("SELECT KV12_FL_ATALHO, KV12_BL_ACTIVE, KV12_BL_LIBACESSO, KV12_ST_MSG, "
                                              "KV12_NR_TEMPO FROM KV12 WHERE KV12_NR_EQUIP = ? ORDER BY 1");
    const QStringList targetBefore = rows(targetRows, {target});

    // Each call takes fresh snapshots of both devices and runs the copy on the target's worker;
    // afterwards the target's channel must be free, whether the copy failed or not.
    auto copy = [&] {
        const q9::device::TThreadData source = snapshot(m_code);
        q9::device::TThreadData dest = snapshot(target);
        q9::operations::CopyOutcome out;
        onWorker(dest.threadIndex, [&](q9::db::TdmMain &w) {
            out = q9::operations::CopiaDadosEquipamento(m_kernel, w, q9::operations::TipoCopia::Funcoes, source, dest,
                                                        &m_window,
                                                        q9::app::DeviceCopy::trabalho(q9::operations::TipoCopia::Funcoes));
        });
        EXPECT_TRUE(channelFree(dest.threadIndex));
        return out;
    };

    // Only the target device refuses EnviaFuncoes.
    m_server.addFault(m_other, {q9::sim::SimFault::Refuse, quint16(q9::kernel::protocol::Opcode::EnviaFuncoes), 1, 0,
                                q9::kernel::ErroSetorCheio});
    const q9::operations::CopyOutcome refused = copy();
    EXPECT_FALSE(refused.ok);
    EXPECT_EQ(refused.erro, q9::kernel::ErroSetorCheio);
    // The refused copy leaves the target's rows, Propria included, unchanged and its device empty.
    EXPECT_EQ(rows(targetRows, {target}), targetBefore);
    EXPECT_TRUE(memory([](auto &m) { return m.funcoes(); }, m_other).isEmpty());

    // This time the copy is expected to succeed.
    const q9::operations::CopyOutcome copied = copy();
    ASSERT_TRUE(copied.ok) << copied.texto.toStdString();
    // The target's rows now match the source's, so Propria is gone: placeholder 0, then Visita.
    EXPECT_EQ(rows(targetRows, {target}), rows(targetRows, {m_code}));
    EXPECT_EQ(memory([](auto &m) { return m.funcoes(); }, m_other),
              (QList<SFuncao>{{false, false, QStringLiteral("Desativada"), 5}, {true, true, QStringLiteral("Visita"), 9}}));
}

} // namespace
