// The device user list against the emulator over 127.0.0.1: what lands in the
// device's memory, what a device's users become in the database, conflicts.
#include "db/tdmmain.h"
#include "device/devicetesthelpers.h"
#include "devicememory.h"
#include "kernel/errorcodes.h"
#include "kernel/protocol/opcodes.h"
#include "masterdata/usersexchange.h"
#include "transfer/simfleet.h"

#include <gtest/gtest.h>

using namespace q9::masterdata;
using q9::kernel::SUsuarioEquipamento;
using q9::test::countAll;
using q9::test::countWhere;
using q9::test::valueOf;

namespace {

// Same 20-digit padding; numbers read from the device, such as "31", are compared in this form.
QString badge(int n)
{
    return QString::number(n).rightJustified(20, QLatin1Char('0'));
}

// Employees in the database and the list's operations on the device m_code.
class UserListTest : public q9::test::SimFleetTest
{
protected:

    // Inserts the employee, one KV37 row per reference and, by default, a KV10 row for m_code;
    // returns the new KV02_AT_COD.
    int addEmployee(int number, const QString &name, const QString &pis, const QStringList &refs = {},
                    bool listed = true)
    {
        const auto key = dm().InsertReturningKey(
            QStringLiteral("INSERT INTO KV02 (KV02_ST_MATRICULA, KV02_ST_NOME, KV02_ST_PIS) VALUES (?, ?, ?)"),
            {badge(number), name, pis}, QStringLiteral("KV02_AT_COD"));
        EXPECT_TRUE(key.ok) << key.error.toStdString();
        for (const QString &r : refs) {
            EXPECT_TRUE(dm().ExecSQL(QStringLiteral("INSERT INTO KV37 (KV37_NR_USUARIO, KV37_ST_MATRICULA) VALUES (?, ?)"),
                                     {int(key.value), r}));
        }
        if (listed) {
            EXPECT_TRUE(dm().ExecSQL(QStringLiteral("INSERT INTO KV10 (KV10_NR_USER, KV10_NR_EQUIP) VALUES (?, ?)"),
                                     {int(key.value), m_code}));
        }
        return int(key.value);
    }

    // Loads the list rows for m_code through CarregaUsuarios, passing -1 and recebido as they
    // stand; recebido=true is used after a receive.
    QList<TUsuarioEquipamento> load(bool recebido = false)
    {
        const auto r = CarregaUsuarios(dm(), m_code, -1, recebido);
        EXPECT_TRUE(r.ok) << r.error.toStdString();
        return r.value.usuarios;
    }

    // Runs EnviaUsuarios on the device's worker with a snapshot of its record. The rows are passed
    // by reference, and the tests read the Operacao and Listado each row ends with. Progress texts
    // are appended to status only when one is given.
    EnvioUsuarios send(QList<TUsuarioEquipamento> &rows, QStringList *status = nullptr)
    {
        const q9::device::TThreadData rec = snapshot(m_code);
        EnvioUsuarios out;
        onWorker(rec.code, [&](q9::db::TdmMain &w) {
            out = EnviaUsuarios(m_kernel, w, rec, rows, &m_window, [status](const QString &text, int, int) {
                if (status)
                    status->append(text);
            });
        });
        return out;
    }

    // Reads the device, asks with `ask`, applies: the window's receive.
    q9::db::ReadResult<RecepcaoAplicada> receive(const std::function<bool(const Conflito &)> &ask = {})
    {
        // The read runs on the worker, while planning, asking and applying run on the main
        // database in that order, so every conflict is answered before anything is written.
        // Without ask, every conflict is refused.
        const q9::device::TThreadData rec = snapshot(m_code);
        QList<SUsuarioEquipamento> users;
        q9::operations::TransferResult read;
        onWorker(rec.code, [&](q9::db::TdmMain &) { read = RecebeListaUsuarios(m_kernel, rec, &m_window, users); });
        EXPECT_TRUE(read.ok) << read.mostrado().toStdString();
        const auto plan = PlanejaRecepcao(dm(), users);
        EXPECT_TRUE(plan.ok);
        const QList<bool> answers =
            PerguntaConflitos(plan.value, ask ? ask : [](const Conflito &) { return false; });
        return AplicaRecepcao(dm(), m_code, plan.value, answers);
    }

    // Copies the user list held in the emulator's memory for m_sim.
    QList<SUsuarioEquipamento> onDevice()
    {
        QList<SUsuarioEquipamento> users;
        m_server.withMemory(m_sim, [&](q9::sim::DeviceMemory &m) { users = m.usuarios(); });
        return users;
    }
    // Writes a user straight into the emulator's memory, bypassing the send; a non-zero return
    // fails the test.
    void plant(const SUsuarioEquipamento &u)
    {
        m_server.withMemory(m_sim, [&](q9::sim::DeviceMemory &m) { ASSERT_EQ(m.EnviaUsuario(u), 0); });
    }
    // Sorted by value, so comparisons don't depend on the order of inserts.
    QStringList referencesOf(int key)
    {
        QStringList out;
        const auto q = dm().OpenQuery(
            QStringLiteral("SELECT KV37_ST_MATRICULA FROM KV37 WHERE KV37_NR_USUARIO = ? ORDER BY KV37_ST_MATRICULA"),
            {key});
        for (const QVariantList &row : q.rows)
            out.append(row.value(0).toString());
        return out;
    }
    // Yields 0 for a badge that has no row, which the RS-485 test relies on.
    int keyOfBadge(const QString &b)
    {
        return valueOf(dm(), QStringLiteral("SELECT KV02_AT_COD FROM KV02 WHERE KV02_ST_MATRICULA = ?"), {b}).toInt();
    }

    int m_sim = -1;
    int m_code = 0;
    // Records the transfer-window calls, such as "abre N" and "fecha N".
    q9::test::WindowRecorder m_window;
};

class UserListOnSim : public UserListTest
{
protected:
    void SetUpFleet() override { m_sim = addSimDevice(q9::kernel::ModeloAfd); }
    // Registration happens only after a clean base setup; a skipped or failed fixture leaves
    // m_code at 0.
    void SetUp() override
    {
        UserListTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        m_code = registerDevice(m_sim, QStringLiteral("REP"));
        ASSERT_GT(m_code, 0);
    }
};

// Two clocks on one RS-485 line, numbers 3 and 5: m_code is number 5.
class UserListOnRs485 : public UserListTest
{
protected:
    void SetUpFleet() override
    {
        // b copies a and changes only its number. The first device added is index 0 (number 3),
        // which the tests read with withMemory(0, …); m_sim is number 5.
        q9::sim::SimDeviceConfig a;
        a.serial = true;
        a.line = QStringLiteral("linha");
        a.modelo = q9::kernel::ModeloVornII;
        a.modo = 0;
        a.numero = 3;
        q9::sim::SimDeviceConfig b = a;
        b.numero = 5;
        m_server.addDevice(a);
        m_sim = m_server.addDevice(b);
    }
    void SetUp() override
    {
        UserListTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        // Codes come back in the order of the numbers, so line[1] is number 5.
        const QList<int> line = registerRs485Line({3, 5});
        ASSERT_EQ(line.size(), 2);
        m_code = line[1];
    }
};

TEST_F(UserListOnSim, DeviceHoldsReferencesFirstAndBadgeLastAndReceiveReadsItSo)
{
    // Ana has badge 7 and references 11 and 12.
    addEmployee(7, QStringLiteral("Ana"), QStringLiteral("123456789012"), {badge(11), badge(12)});
    QList<TUsuarioEquipamento> rows = load();
    ASSERT_EQ(rows.size(), 1);
    rows[0].Operacao = q9::kernel::OperacaoInclusao;
    const EnvioUsuarios sent = send(rows);
    ASSERT_TRUE(sent.transfer.ok) << sent.mostrado.toStdString();
    EXPECT_EQ(sent.mostrado, QStringLiteral("Sucesso para enviar lista de usuários"));

    const QList<SUsuarioEquipamento> device = onDevice();
    ASSERT_EQ(device.size(), 1);
    // The references come first and the badge last, joined by ';'.
    EXPECT_EQ(device[0].Matriculas,
              QStringLiteral("00000000000000000011;00000000000000000012;00000000000000000007"));
    EXPECT_EQ(device[0].Pis, QStringLiteral("123456789012"));
    EXPECT_EQ(device[0].Nome, QStringLiteral("Ana"));
    // The transfer window is opened once and closed once around the whole send.
    EXPECT_EQ(m_window.calls(), (QStringList{QStringLiteral("abre %1").arg(m_code), QStringLiteral("fecha %1").arg(m_code)}));

    // A user set at the device the same way, unknown here: his badge is the
    // last number, the others his references.
    plant({QStringLiteral("31;32;9"), QStringLiteral("987654321098"), QStringLiteral("Bruno"), true, 0});
    // Emptying KV37 and KV02 makes both device users unknown here; KV10 is left as it is.
    ASSERT_TRUE(dm().ExecSQL(QStringLiteral("DELETE FROM KV37")));
    ASSERT_TRUE(dm().ExecSQL(QStringLiteral("DELETE FROM KV02")));
    const auto applied = receive();
    ASSERT_TRUE(applied.ok);
    // Both users are written. Bruno gets badge 9, with 31 and 32 as references and VERIFDIG 1 from
    // the planted flag, and Ana gets 7 back with 11 and 12.
    EXPECT_EQ(applied.value.gravados, 2);
    const int bruno = keyOfBadge(badge(9));
    ASSERT_GT(bruno, 0);
    EXPECT_EQ(referencesOf(bruno), (QStringList{badge(31), badge(32)}));
    EXPECT_EQ(valueOf(dm(), QStringLiteral("SELECT KV02_BL_VERIFDIG FROM KV02 WHERE KV02_AT_COD = ?"), {bruno}).toInt(), 1);
    EXPECT_EQ(referencesOf(keyOfBadge(badge(7))), (QStringList{badge(11), badge(12)}));
    EXPECT_EQ(countWhere(dm(), QStringLiteral("KV10"), QStringLiteral("KV10_NR_EQUIP"), m_code), 2);
    // The device's channel is released once the receive is over.
    EXPECT_TRUE(channelFree(snapshot(m_code).threadIndex));
}

TEST_F(UserListOnSim, SendFollowsTheDeviceCodesAndCountsRefusals)
{
    // On the device already: Ana (an inclusion meets 20) and Davi (to remove).
    // Not there: Bia (a change meets 19) and Caio (a removal meets 19).
    plant({badge(1), QStringLiteral("111111111111"), QStringLiteral("Ana"), false, 0});
    // Six employees are added below, and Fábio is the only one not listed; only rows 0–4 get an
    // operation.
    plant({badge(4), QStringLiteral("444444444444"), QStringLiteral("Davi"), false, 0});
    addEmployee(1, QStringLiteral("Ana Maria"), QStringLiteral("111111111111"));
    addEmployee(2, QStringLiteral("Bia"), QStringLiteral("222222222222"));
    addEmployee(3, QStringLiteral("Caio"), QStringLiteral("333333333333"));
    addEmployee(4, QStringLiteral("Davi"), QStringLiteral("444444444444"));
    addEmployee(5, QStringLiteral("Eva"), QStringLiteral("555555555555"));
    addEmployee(6, QStringLiteral("Fábio"), QStringLiteral("666666666666"), {}, false);
    QList<TUsuarioEquipamento> rows = load();
    ASSERT_EQ(rows.size(), 6);
    using namespace q9::kernel;
    rows[0].Operacao = OperacaoInclusao;
    rows[1].Operacao = OperacaoAlteracao;
    rows[2].Operacao = OperacaoExclusao;
    rows[3].Operacao = OperacaoExclusao;
    rows[4].Operacao = OperacaoInclusao;
    // Eva (the seventh request: Ana and Bia are each sent twice) is refused
    // by the device: counted, and the send goes on.
    m_server.addFault(m_sim, {q9::sim::SimFault::Refuse, quint16(protocol::Opcode::EnviaUsuario), 1, 0,
                              ErroUsuarioRecusado, 0, 6});
    // status collects every progress line of the send, including the text of the refusal.
    QStringList status;
    const EnvioUsuarios sent = send(rows, &status);
    ASSERT_TRUE(sent.transfer.ok) << sent.mostrado.toStdString();
    EXPECT_EQ(sent.recusados, 1);
    // The sent and refused counts together cover the five rows that were given an operation.
    EXPECT_EQ(sent.enviados, 4);
    EXPECT_EQ(sent.mostrado, QStringLiteral("Lista de usuários enviada. Usuários recusados pelo equipamento: 1"));
    EXPECT_TRUE(status.contains(QStringLiteral("Enviando usuário %1 - Bia").arg(badge(2))));
    EXPECT_TRUE(status.contains(TKernel::DescricaoErro(ErroUsuarioRecusado)));

    struct Case { int row; int operacao; bool listado; };
    // The expected end state of each row. Ana's inclusion becomes a change and Bia's change
    // becomes an inclusion, both listed. The removals end unlisted. Eva stays a listed inclusion
    // despite the refusal.
    const Case cases[] = {
        {0, OperacaoAlteracao, true}, {1, OperacaoInclusao, true}, {2, OperacaoExclusao, false},
        {3, OperacaoExclusao, false}, {4, OperacaoInclusao, true}, {5, OperacaoExclusao, false},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(rows[c.row].Operacao, c.operacao) << c.row;
        EXPECT_EQ(rows[c.row].Listado, c.listado) << c.row;
    }
    // Removed from the device, removed from its list here.
    EXPECT_EQ(countWhere(dm(), QStringLiteral("KV10"), QStringLiteral("KV10_NR_EQUIP"), m_code), 3);
    // Three KV10 rows remain for m_code: Ana, Bia and Eva.
    QStringList names;
    for (const SUsuarioEquipamento &u : onDevice())
        names.append(u.Nome);
    // The emulator holds only Ana Maria and Bia: Davi was removed, and Caio and Eva never got
    // there.
    EXPECT_EQ(names, (QStringList{QStringLiteral("Ana Maria"), QStringLiteral("Bia")}));

    // Any other failure stops at that user, with his numbers and the reason.
    m_server.addFault(m_sim, {q9::sim::SimFault::Refuse, quint16(protocol::Opcode::EnviaUsuario), 1, 0,
                              ErroOperacaoRecusada, 0, 0});
    // The same rows are sent again; the refusal now hits the first request, so nothing counts as
    // sent and the message names Ana Maria's badge and the error description.
    const EnvioUsuarios failed = send(rows);
    EXPECT_FALSE(failed.transfer.ok);
    EXPECT_EQ(failed.enviados, 0);
    EXPECT_EQ(failed.mostrado, QStringLiteral("Falha enviando usuário %1 - Ana Maria - %2")
                                   .arg(badge(1), TKernel::DescricaoErro(ErroOperacaoRecusada)));
    EXPECT_TRUE(channelFree(snapshot(m_code).threadIndex));
}

TEST_F(UserListOnSim, ReceiveAsksEveryConflictBeforeWritingAndAppliesTheAnswers)
{
    // Dono has the all-zero PIS, reference 51 and no KV10 row for m_code.
    const int owner = addEmployee(50, QStringLiteral("Dono"), QStringLiteral("000000000000"), {badge(51)}, false);
    // What names Dono elsewhere goes with him when he is overwritten.
    ASSERT_TRUE(dm().ExecBatch(
        {{QStringLiteral("INSERT INTO KV10 (KV10_NR_USER, KV10_NR_EQUIP) VALUES (?, ?)"), {owner, m_code + 100}},
         {QStringLiteral("INSERT INTO KV29 (KV29_NR_FUNCIONARIO, KV29_ST_PATHIMAGEM) VALUES (?, ?)"),
          {owner, QStringLiteral("Fto_1.bmp")}},
         {QStringLiteral("INSERT INTO KV20 (KV20_NR_MSGESPEC, KV20_NR_FUNC) VALUES (?, ?)"), {1, owner}},
         {QStringLiteral("INSERT INTO KV26 (KV26_NR_FNCESPEC, KV26_NR_FUNC) VALUES (?, ?)"), {1, owner}}}));
    // Refe has badge 60 and reference 61. Conhecido is listed, with PIS 777… and reference 71.
    // Outro is listed on m_code.
    const int refOwner = addEmployee(60, QStringLiteral("Refe"), QStringLiteral("000000000000"), {badge(61)}, false);
    const int known = addEmployee(70, QStringLiteral("Conhecido"), QStringLiteral("777777777777"), {badge(71)});
    const int listedElsewhere = addEmployee(80, QStringLiteral("Outro"), QStringLiteral("888888888888"));
    Q_UNUSED(listedElsewhere);
    // Badge 50 is Dono's; 61 is Refe's reference; the known PIS keeps its
    // employee and moves him to the device's number; an empty PIS is unknown.
    plant({QStringLiteral("61;50"), QStringLiteral("999999999999"), QStringLiteral("Novo"), false, 0});
    plant({QStringLiteral("72;71"), QStringLiteral("777777777777"), QStringLiteral("Conhecido Silva"), true, 0});

    QStringList asked;
    // Starts at -1 so a callback that is never asked fails the check below. At the time of asking,
    // the three KV10 rows are Dono's on m_code+100, Conhecido's and Outro's.
    int kv10WhenAsked = -1;
    const auto applied = receive([&](const Conflito &c) {
        asked.append(c.matricula);
        kv10WhenAsked = countAll(dm(), QStringLiteral("KV10"));
        return c.daMatricula; // overwrite Dono, keep Refe's reference
    });
    ASSERT_TRUE(applied.ok);
    // Two conflicts are asked in order. Badge 50 is Dono's badge and 61 is Refe's reference. The
    // first is answered true through daMatricula, the second false.
    EXPECT_EQ(asked, (QStringList{badge(50), badge(61)}));
    EXPECT_EQ(kv10WhenAsked, 3); // nothing written while asking
    // Both device users are written: Novo and Conhecido Silva.
    EXPECT_EQ(applied.value.gravados, 2);

    // Overwriting Dono deletes his KV02 row and every row that names him in the five tables
    // checked next.
    EXPECT_EQ(countWhere(dm(), QStringLiteral("KV02"), QStringLiteral("KV02_AT_COD"), owner), 0);
    struct Named { const char *table; const char *column; };
    for (const Named &n : {Named{"KV10", "KV10_NR_USER"}, Named{"KV29", "KV29_NR_FUNCIONARIO"},
                           Named{"KV20", "KV20_NR_FUNC"}, Named{"KV26", "KV26_NR_FUNC"}, Named{"KV37", "KV37_NR_USUARIO"}})
        EXPECT_EQ(countWhere(dm(), QString::fromLatin1(n.table), QString::fromLatin1(n.column), owner), 0) << n.table;
    // Novo takes badge 50 with no references, because the refused 61 stays with Refe.
    const int novo = keyOfBadge(badge(50));
    ASSERT_GT(novo, 0);
    EXPECT_TRUE(referencesOf(novo).isEmpty());
    EXPECT_EQ(referencesOf(refOwner), QStringList{badge(61)});
    // Known by PIS: same key, badge 71 (still on the device) kept, 72 a reference.
    EXPECT_EQ(keyOfBadge(badge(71)), known);
    // Conhecido's old badge 70 is gone; his only reference is now 72, and his name follows the
    // device.
    EXPECT_EQ(referencesOf(known), QStringList{badge(72)});
    EXPECT_EQ(valueOf(dm(), QStringLiteral("SELECT KV02_ST_NOME FROM KV02 WHERE KV02_AT_COD = ?"), {known}).toString(),
              QStringLiteral("Conhecido Silva"));
    // The device's list is what it holds now.
    EXPECT_EQ(countWhere(dm(), QStringLiteral("KV10"), QStringLiteral("KV10_NR_EQUIP"), m_code), 2);

    // A user without PIS never matches the employees without one; refusing
    // his badge's conflict leaves everything as it was.
    const int semPis = countWhere(dm(), QStringLiteral("KV02"), QStringLiteral("KV02_ST_PIS"), QStringLiteral("000000000000"));
    // Device number "60" with an empty PIS: the plan treats it as a new user (existente 0) whose
    // padded badge collides with Refe's badge 60.
    const QList<SUsuarioEquipamento> vazio{{QStringLiteral("60"), QString(), QStringLiteral("Sem"), false, 0}};
    const auto plan = PlanejaRecepcao(dm(), vazio);
    ASSERT_TRUE(plan.ok);
    ASSERT_EQ(plan.value.usuarios.size(), 1);
    EXPECT_EQ(plan.value.usuarios[0].existente, 0);
    ASSERT_EQ(plan.value.conflitos.size(), 1);
    EXPECT_EQ(plan.value.conflitos[0].dono, refOwner);
    // The answers are given directly: {false} refuses the one conflict, which is counted in
    // rejeitados.
    const auto refused = AplicaRecepcao(dm(), m_code, plan.value, {false});
    ASSERT_TRUE(refused.ok);
    EXPECT_EQ(refused.value.rejeitados, 1);
    EXPECT_EQ(countWhere(dm(), QStringLiteral("KV02"), QStringLiteral("KV02_ST_PIS"), QStringLiteral("000000000000")),
              semPis);
    EXPECT_EQ(keyOfBadge(badge(60)), refOwner);
}

TEST_F(UserListOnSim, AFailedStepOfAReceiveWritesNothing)
{
    // Holder has badge 1 and reference 11 and is listed on m_code.
    const int holder = addEmployee(1, QStringLiteral("Dono"), QStringLiteral("111111111111"), {badge(11)});
    // The first user takes the holder's badge (accepted); the second carries
    // a reference the column cannot hold, so its insert fails late.
    PlanoRecepcao plano;
    plano.usuarios = {{badge(1), {}, QStringLiteral("222222222222"), QStringLiteral("Novo"), false, 0},
                      {badge(2), {QString(25, QLatin1Char('9'))}, QStringLiteral("333333333333"),
                       QStringLiteral("Outro"), false, 0}};
    // One conflict, for user 0 on badge 1 and owned by holder, is answered true, so holder would
    // be overwritten before the second insert is reached.
    plano.conflitos = {{0, badge(1), true, holder, false, {}}};
    const auto applied = AplicaRecepcao(dm(), m_code, plano, {true});
    // The failing second insert also undoes the accepted overwrite: one employee remains, still
    // holder with badge 1, reference 11 and his KV10 row.
    EXPECT_FALSE(applied.ok);
    EXPECT_EQ(countAll(dm(), QStringLiteral("KV02")), 1);
    EXPECT_EQ(keyOfBadge(badge(1)), holder);
    EXPECT_EQ(referencesOf(holder), QStringList{badge(11)});
    EXPECT_EQ(countWhere(dm(), QStringLiteral("KV10"), QStringLiteral("KV10_NR_EQUIP"), m_code), 1);
}

TEST_F(UserListOnRs485, SendAndReceiveAddressTheDeviceByItsNumber)
{
    // Ana, with badge 7 and reference 8, is sent to m_code, which is number 5.
    addEmployee(7, QStringLiteral("Ana"), QStringLiteral("123456789012"), {badge(8)});
    QList<TUsuarioEquipamento> rows = load();
    ASSERT_EQ(rows.size(), 1);
    rows[0].Operacao = q9::kernel::OperacaoInclusao;
    const EnvioUsuarios sent = send(rows);
    ASSERT_TRUE(sent.transfer.ok) << sent.mostrado.toStdString();
    // Number 3 comes first on the line: without the selection it would answer.
    int onThree = -1;
    // Index 0 is the number-3 device.
    m_server.withMemory(0, [&](q9::sim::DeviceMemory &m) { onThree = int(m.usuarios().size()); });
    EXPECT_EQ(onThree, 0);
    ASSERT_EQ(onDevice().size(), 1);
    EXPECT_EQ(onDevice()[0].Matriculas, badge(8) + QLatin1Char(';') + badge(7));

    // A user only number 3 holds is not received from number 5.
    m_server.withMemory(0, [](q9::sim::DeviceMemory &m) {
        // This user is held only by number 3.
        m.EnviaUsuario({QStringLiteral("33"), QStringLiteral("333333333333"), QStringLiteral("Três"), false, 0});
    });
    ASSERT_TRUE(dm().ExecSQL(QStringLiteral("DELETE FROM KV37")));
    ASSERT_TRUE(dm().ExecSQL(QStringLiteral("DELETE FROM KV02")));
    const auto applied = receive();
    ASSERT_TRUE(applied.ok);
    // Only Ana comes back, and badge 33 yields 0.
    EXPECT_EQ(applied.value.gravados, 1);
    EXPECT_GT(keyOfBadge(badge(7)), 0);
    EXPECT_EQ(keyOfBadge(badge(33)), 0);
}

TEST_F(UserListOnSim, FiveThousandUsersGoAndComeBackWithOneRefusal)
{
    constexpr int kUsers = 5000;
    // The names cycle by i % 4. They carry an apostrophe, a percent sign, a semicolon (the
    // separator in the device's badge field) and accented letters.
    const QString names[] = {QStringLiteral("João D'Ávila"), QStringLiteral("Maria 50% Gonçalves"),
                             QStringLiteral("Zé; Índio"), QStringLiteral("Ângela Müller")};
    QList<q9::db::SqlStatement> inserts;
    // Explicit keys 1 to 5000 let the KV37 and KV10 rows name users by i. For example, i=6 gives
    // "Zé; Índio6", badge(100006), PIS "100000000006" and VERIFDIG 1, because 6 % 3 == 0.
    for (int i = 1; i <= kUsers; ++i)
        inserts.append(q9::db::SqlStatement{QStringLiteral("INSERT INTO KV02 (KV02_AT_COD, KV02_ST_MATRICULA, KV02_ST_NOME, KV02_ST_PIS, "
                                       "KV02_BL_VERIFDIG) VALUES (?, ?, ?, ?, ?)"),
                        {i, badge(100000 + i), QString(names[i % 4] + QString::number(i)),
                         QString::number(100000000000LL + i), i % 3 == 0 ? 1 : 0}});
    // Every fifth user gets two references; for example, user 5 gets badge(900005) and
    // badge(800005).
    for (int i = 5; i <= kUsers; i += 5) {
        inserts.append(q9::db::SqlStatement{QStringLiteral("INSERT INTO KV37 (KV37_NR_USUARIO, KV37_ST_MATRICULA) VALUES (?, ?)"),
                        {i, badge(900000 + i)}});
        inserts.append(q9::db::SqlStatement{QStringLiteral("INSERT INTO KV37 (KV37_NR_USUARIO, KV37_ST_MATRICULA) VALUES (?, ?)"),
                        {i, badge(800000 + i)}});
    }
    for (int i = 1; i <= kUsers; ++i)
        inserts.append(q9::db::SqlStatement{QStringLiteral("INSERT INTO KV10 (KV10_NR_USER, KV10_NR_EQUIP) VALUES (?, ?)"), {i, m_code}});
    ASSERT_TRUE(dm().ExecBatch(inserts));

    QList<TUsuarioEquipamento> rows = load();
    ASSERT_EQ(rows.size(), kUsers);
    for (TUsuarioEquipamento &u : rows)
        u.Operacao = q9::kernel::OperacaoInclusao;
    // A copy is taken before sending, because the send changes the rows' fields.
    const QList<TUsuarioEquipamento> before = rows;
    // The refusal is set up for one request, and the loop below expects before[2499] to be the
    // user missing from what comes back.
    m_server.addFault(m_sim, {q9::sim::SimFault::Refuse, quint16(q9::kernel::protocol::Opcode::EnviaUsuario), 1, 0,
                              q9::kernel::ErroUsuarioRecusado, 0, 2499});
    QStringList status;
    const EnvioUsuarios sent = send(rows, &status);
    ASSERT_TRUE(sent.transfer.ok) << sent.mostrado.toStdString();
    EXPECT_EQ(sent.recusados, 1);
    EXPECT_EQ(sent.enviados, kUsers - 1);
    EXPECT_EQ(sent.mostrado, QStringLiteral("Lista de usuários enviada. Usuários recusados pelo equipamento: 1"));
    EXPECT_GE(status.size(), kUsers); // one progress line per user
    ASSERT_EQ(onDevice().size(), kUsers - 1);

    // All three tables are cleared, so every received user becomes a new employee.
    ASSERT_TRUE(dm().ExecBatch({{QStringLiteral("DELETE FROM KV10"), {}}, {QStringLiteral("DELETE FROM KV37"), {}},
                                {QStringLiteral("DELETE FROM KV02"), {}}}));
    const auto applied = receive();
    ASSERT_TRUE(applied.ok);
    EXPECT_EQ(applied.value.gravados, kUsers - 1);

    // The received rows are loaded with recebido set to true.
    const QList<TUsuarioEquipamento> back = load(true);
    ASSERT_EQ(back.size(), kUsers - 1);
    QHash<QString, TUsuarioEquipamento> byBadge;
    for (const TUsuarioEquipamento &u : back)
        byBadge.insert(u.Matricula, u);
    int compared = 0;
    for (int i = 0; i < kUsers; ++i) {
        const TUsuarioEquipamento &sentRow = before[i];
        if (i == 2499) {
            EXPECT_FALSE(byBadge.contains(sentRow.Matricula));
            continue;
        }
        const TUsuarioEquipamento got = byBadge.value(sentRow.Matricula);
        EXPECT_EQ(got.Nome, sentRow.Nome);
        EXPECT_EQ(got.Pis, sentRow.Pis);
        EXPECT_EQ(got.VerificaDigital, sentRow.VerificaDigital);
        // Both sides are sorted, so only the set of references is compared and not their order.
        QStringList a = got.Referencias, b = sentRow.Referencias;
        a.sort();
        b.sort();
        EXPECT_EQ(a, b) << sentRow.Matricula.toStdString();
        EXPECT_TRUE(got.Listado);
        // Every received row must be listed and marked PresencaRecebido.
        EXPECT_EQ(got.Presenca, PresencaRecebido);
        ++compared;
    }
    EXPECT_EQ(compared, kUsers - 1);
}

} // namespace
