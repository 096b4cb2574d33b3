// The registry with the real device library (channels to a 127.0.0.1 port
// nobody serves) and a real database.
#include "core/notifier.h"
#include "db/tconnectionmonitor.h"
#include "db/tdmmain.h"
#include "device/deviceregistry.h"
#include "device/devicetesthelpers.h"
#include "kernel/errorcodes.h"
#include "kernel/tkernel.h"
#include "support/testdatabase.h"

#include <QSignalSpy>
#include <QTcpServer>
#include <QTime>
#include <algorithm>
#include <functional>
#include <gtest/gtest.h>

using namespace q9::device;
using q9::core::BoxButton;
using q9::core::BoxKind;
using q9::kernel::TKernel;
using q9::test::countWhere;
using q9::test::valueOf;

namespace {

// Notes, for every box, whether a transaction was open when it showed: a
// modal box runs the event loop, where queued work must not meet half a change.
class WatchingNotifier : public q9::core::ScriptedNotifier
{
public:
    // Records whether the data module had a transaction open before passing the box on, so the
    // answer still comes from the scripted queue.
    q9::core::BoxButton showMessage(const QString &shown, q9::core::BoxKind kind) override
    {
        // An unset inTransaction counts as no transaction; the && keeps the empty std::function
        // from being called.
        openAtBox.push_back(inTransaction && inTransaction());
        return ScriptedNotifier::showMessage(shown, kind);
    }
    // Set in RegistryTest::SetUp to ask the fixture's data module.
    std::function<bool()> inTransaction;
    // One entry per box, in showing order; true means the box appeared inside a transaction.
    std::vector<bool> openAtBox;
};

class RegistryTest : public q9::test::DatabaseTest
{
protected:
    void SetUp() override
    {
        DatabaseTest::SetUp();
        // A skipped database test stops here, before the notifier is installed or a port chosen.
        if (IsSkipped())
            return;
        // The registry's boxes reach the scripted notifier, so each test queues an answer before
        // any call that asks.
        q9::core::Notifier::install(&m_notifier);
        m_notifier.inTransaction = [this] { return dm().inTransaction(); };
        m_port = q9::test::unusedLocalPort();
    }
    void TearDown() override
    {
        // The registry goes first, while the notifier and the data module it was built with still
        // exist.
        m_registry.reset();
        q9::core::Notifier::install(nullptr);
        DatabaseTest::TearDown();
    }

    // Inserts a bare KV01 row with number 1 on the fixture's port; the defaults give an active,
    // connected device of model 1 and communication type 1.
    int addDevice(const QString &name, int modelo = 1, bool ativo = true, bool conectado = true, int tipoCom = 1)
    {
        return q9::test::insertBareDevice(dm(), name, modelo, tipoCom, 1, QStringLiteral("127.0.0.1"), m_port, ativo,
                                          conectado);
    }
    // Built on first use and kept until TearDown, so every call in a test, and any QSignalSpy on
    // it, reaches the same registry and its channels.
    DeviceRegistry &registry()
    {
        if (!m_registry)
            m_registry = std::make_unique<DeviceRegistry>(dm(), m_kernel);
        return *m_registry;
    }
    // Reads one integer column of the device's KV01 row; the column name is spliced into the SQL,
    // the code is bound.
    int flag(int code, const char *column)
    {
        return valueOf(dm(), QStringLiteral("SELECT %1 FROM KV01 WHERE KV01_AT_COD = ?").arg(QLatin1String(column)),
                       {code}).toInt();
    }
    // The library refuses calls on a channel told not to use its line.
    bool lineSwitchedOff(int ti)
    {
        m_kernel.DefineTempoResposta(ti, 300, 300);
        int n = 0;
        // The count itself is ignored; only the error the call leaves on the channel decides.
        m_kernel.QuantidadeRegistros(ti, n);
        return m_kernel.UltimoErro(ti) == q9::kernel::ErroDesconectado;
    }

    WatchingNotifier m_notifier;
    // The kernel the registry opens its channels in; tests also call it directly to probe channels
    // or remove them behind the registry.
    TKernel m_kernel;
    std::unique_ptr<DeviceRegistry> m_registry;
    // Chosen by unusedLocalPort in SetUp; every addDevice row uses it.
    quint16 m_port = 0;
};

// Rows of every table that names a device, for `code`.
void addDeviceRows(q9::db::TdmMain &dm, int code)
{
    // One row in each of ten tables that name a device; KV01 and KV27 are not written here.
    const QList<q9::db::SqlStatement> rows{
        {QStringLiteral("INSERT INTO KV07 (KV07_NR_EMPRESA, KV07_NR_EQUIPAMENTO) VALUES (1, ?)"), {code}},
        {QStringLiteral("INSERT INTO KV25 (KV25_NR_EQUIP, KV25_HR_COLETA, KV25_ST_DIAS) VALUES (?, ?, 'SEG')"), {code, QTime(8, 0)}},
        {QStringLiteral("INSERT INTO KV39 (KV39_NR_EQUIP, KV39_HR_ENVIO, KV39_ST_DIAS) VALUES (?, ?, 'TER')"), {code, QTime(9, 0)}},
        {QStringLiteral("INSERT INTO KV14 (KV14_NR_LAYOUT, KV14_NR_EQUIP) VALUES (1, ?)"), {code}},
        {QStringLiteral("INSERT INTO KV10 (KV10_NR_USER, KV10_NR_EQUIP) VALUES (1, ?)"), {code}},
        {QStringLiteral("INSERT INTO KV12 (KV12_NR_EQUIP, KV12_ST_MSG) VALUES (?, 'Almoco')"), {code}},
        {QStringLiteral("INSERT INTO KV13 (KV13_NR_EQUIP, KV13_HR_HORARIO, KV13_NR_DIAS, KV13_NR_TEMPO) VALUES (?, ?, 1, 5)"), {code, QTime(12, 0)}},
        {QStringLiteral("INSERT INTO KV18 (KV18_NR_EQUIP, KV18_NR_MSGESPEC) VALUES (?, 1)"), {code}},
        {QStringLiteral("INSERT INTO KV36 (KV36_NR_EQUIP, KV36_ST_MAT_INI, KV36_ST_MAT_FIM) VALUES (?, '100', '199')"), {code}},
        {QStringLiteral("INSERT INTO KV38 (KV38_NR_EQUIP, KV38_ST_CAMINHO) VALUES (?, '/tmp/afd')"), {code}},
    };
    // A failed batch stops this helper only; the calling test goes on.
    ASSERT_TRUE(dm.ExecBatch(rows).ok);
}

struct DeviceTable { const char *table; const char *column; };
// Twelve tables with the column holding the device code; KV27 is listed though addDeviceRows never
// writes it, so rows counted there come from elsewhere, such as loading a concentrator.
const DeviceTable kDeviceTables[] = {
    {"KV01", "KV01_AT_COD"}, {"KV07", "KV07_NR_EQUIPAMENTO"}, {"KV25", "KV25_NR_EQUIP"}, {"KV39", "KV39_NR_EQUIP"},
    {"KV14", "KV14_NR_EQUIP"}, {"KV10", "KV10_NR_EQUIP"}, {"KV27", "KV27_NR_EQUIP"}, {"KV12", "KV12_NR_EQUIP"},
    {"KV13", "KV13_NR_EQUIP"}, {"KV18", "KV18_NR_EQUIP"}, {"KV36", "KV36_NR_EQUIP"}, {"KV38", "KV38_NR_EQUIP"},
};

// Sums the twelve counts; each failed count adds -1.
int rowsOfDevice(q9::db::TdmMain &dm, int code)
{
    int total = 0;
    for (const DeviceTable &t : kDeviceTables)
        total += countWhere(dm, QString::fromLatin1(t.table), QString::fromLatin1(t.column), code);
    return total;
}

} // namespace

// Code 0 loads every device; only an active device of a usable type gets a channel, while each
// record still mirrors its stored flags.
TEST_F(RegistryTest, OnlyActiveDevicesGetAChannelAndARefusedChannelLeavesNone)
{
    const int active = addDevice(QStringLiteral("B ativo"));
    const int inactive = addDevice(QStringLiteral("A inativo"), 1, false);
    const int broken = addDevice(QStringLiteral("C tipo desconhecido"), 1, true, true, 9);
    EXPECT_TRUE(registry().CarregaEquipamentos(0));
    // Order follows the descriptions A, B, C, not the insert order active, inactive, broken.
    EXPECT_EQ(registry().codes(), (QList<int>{inactive, active, broken}));   // by description
    EXPECT_GE(registry().record(active)->threadIndex, 0);
    EXPECT_EQ(registry().record(inactive)->threadIndex, -1);
    // Communication type 9 gets no channel from the library, and its record keeps index -1.
    EXPECT_EQ(registry().record(broken)->threadIndex, -1);
    EXPECT_TRUE(registry().record(broken)->active);   // the image follows the stored flags
    EXPECT_EQ(registry().codeForThreadIndex(registry().record(active)->threadIndex), active);

    // Reloading one device replaces its channel; the old one is gone.
    const int oldTi = registry().record(active)->threadIndex;
    // A nonzero code reloads just that device.
    ASSERT_TRUE(registry().CarregaEquipamentos(active));
    const int newTi = registry().record(active)->threadIndex;
    EXPECT_GE(newTi, 0);
    EXPECT_NE(newTi, oldTi);
    // False here shows the library no longer has the old channel.
    EXPECT_FALSE(m_kernel.RemoveEquipamento(oldTi));
    // Loading shows no box, not even for the refused channel.
    EXPECT_TRUE(m_notifier.boxes().empty());
}

TEST_F(RegistryTest, ConnectionToggleAsksOnceInThePluralAndFlipsEachOwnFlag)
{
    const int a = addDevice(QStringLiteral("A"), 1, true, true);
    const int b = addDevice(QStringLiteral("B"), 1, true, false);
    const int c = addDevice(QStringLiteral("C"), 1, true, true);
    ASSERT_TRUE(registry().CarregaEquipamentos(0));
    QSignalSpy changed(&registry(), &DeviceRegistry::deviceChanged);

    // The first answer is No: nothing changes and a stays connected.
    m_notifier.queueAnswer(BoxButton::No);
    registry().AlternaConexao({a, b, c}, a);
    EXPECT_EQ(flag(a, "KV01_BL_CONECTADO"), 1);

    m_notifier.queueAnswer(BoxButton::Yes);
    registry().AlternaConexao({a, b, c}, a);
    // Two boxes so far: the one answered No and this one.
    ASSERT_EQ(m_notifier.boxes().size(), 2u);
    EXPECT_EQ(m_notifier.boxes()[1].text, QStringLiteral("Deseja realmente desativar as conexões?"));
    EXPECT_EQ(m_notifier.boxes()[1].kind, BoxKind::InfoYesNo);
    // Each device flips its own flag under one question: a and c go from 1 to 0, b from 0 to 1.
    EXPECT_EQ(flag(a, "KV01_BL_CONECTADO"), 0);
    EXPECT_EQ(flag(b, "KV01_BL_CONECTADO"), 1);
    EXPECT_EQ(flag(c, "KV01_BL_CONECTADO"), 0);
    EXPECT_FALSE(registry().record(a)->connected);
    EXPECT_TRUE(registry().record(b)->connected);
    // The line follows the flag: a's channel refuses calls, b's does not.
    EXPECT_TRUE(lineSwitchedOff(registry().record(a)->threadIndex));
    EXPECT_FALSE(lineSwitchedOff(registry().record(b)->threadIndex));
    // One deviceChanged per toggled device.
    EXPECT_EQ(changed.size(), 3);

    m_notifier.queueAnswer(BoxButton::Yes);
    // One device gives the singular question; b is connected now, so it asks to turn the
    // connection off.
    registry().AlternaConexao({b}, b);
    EXPECT_EQ(m_notifier.boxes().back().text, QStringLiteral("Deseja realmente desativar a conexão?"));
    EXPECT_EQ(flag(b, "KV01_BL_CONECTADO"), 0);
}

TEST_F(RegistryTest, ActivationClosesAndReopensTheChannelAndARefusedRemovalKeepsTheFlags)
{
    const int code = addDevice(QStringLiteral("Catraca"));
    ASSERT_TRUE(registry().CarregaEquipamentos(0));
    const int ti = registry().record(code)->threadIndex;
    ASSERT_GE(ti, 0);

    m_notifier.queueAnswer(BoxButton::Yes);
    // Deactivating removes the channel from the library and clears both the active and the
    // connected flag.
    registry().AlternaAtivacao({code}, code);
    EXPECT_EQ(m_notifier.boxes().back().text, QStringLiteral("Deseja realmente desativar o equipamento?"));
    EXPECT_EQ(registry().record(code)->threadIndex, -1);
    EXPECT_FALSE(m_kernel.RemoveEquipamento(ti));
    EXPECT_EQ(flag(code, "KV01_BL_ATIVO"), 0);
    EXPECT_EQ(flag(code, "KV01_BL_CONECTADO"), 0);

    m_notifier.queueAnswer(BoxButton::Yes);
    // Activating opens a new channel and sets both flags again, with the line on.
    registry().AlternaAtivacao({code}, code);
    EXPECT_EQ(m_notifier.boxes().back().text, QStringLiteral("Deseja realmente ativar o equipamento?"));
    const int reopened = registry().record(code)->threadIndex;
    EXPECT_GE(reopened, 0);
    EXPECT_EQ(flag(code, "KV01_BL_ATIVO"), 1);
    EXPECT_EQ(flag(code, "KV01_BL_CONECTADO"), 1);
    EXPECT_FALSE(lineSwitchedOff(reopened));

    // The library no longer knows the channel: the device stays active as stored.
    ASSERT_TRUE(m_kernel.RemoveEquipamento(reopened));
    m_notifier.queueAnswer(BoxButton::Yes);
    // The registry's removal of the channel now fails, so it shows an error and changes neither
    // the rows nor its record.
    registry().AlternaAtivacao({code}, code);
    EXPECT_EQ(m_notifier.boxes().back().text, QStringLiteral("ERRO: Não desativado."));
    EXPECT_EQ(flag(code, "KV01_BL_ATIVO"), 1);
    EXPECT_EQ(flag(code, "KV01_BL_CONECTADO"), 1);
    EXPECT_TRUE(registry().record(code)->active);
    EXPECT_TRUE(registry().record(code)->connected);
}

TEST_F(RegistryTest, DeleteRemovesEveryRowOfTheDeviceAndRecordsIt)
{
    const int code = addDevice(QStringLiteral("Concentrador"), 7);
    const int keep = addDevice(QStringLiteral("Outro"), 7);
    // Number 42 is what the delete must copy into KV40 for this code.
    ASSERT_TRUE(dm().ExecSQL(QStringLiteral("UPDATE KV01 SET KV01_NR_NUM = 42 WHERE KV01_AT_COD = ?"), {code}).ok);
    ASSERT_TRUE(registry().CarregaEquipamentos(0));
    // Rows for keep too, to show the delete touches only its own code.
    addDeviceRows(dm(), code);
    addDeviceRows(dm(), keep);
    // A copy, since the record is gone after the delete.
    const TThreadData before = *registry().record(code);
    const int keepRows = rowsOfDevice(dm(), keep);
    // KV01 plus addDeviceRows make 11 rows, so more than 12 needs at least two KV27 rows made when
    // the model 7 device loaded.
    ASSERT_GT(rowsOfDevice(dm(), code), 12);
    QSignalSpy removed(&registry(), &DeviceRegistry::deviceRemoved);

    m_notifier.queueAnswer(BoxButton::Yes);
    EXPECT_EQ(registry().ExcluiEquipamentos({code}), QList<int>{code});
    EXPECT_EQ(m_notifier.boxes().front().text, QStringLiteral("Deseja realmente excluir os equipamentos selecionados?"));
    // The first box is the delete question, whose default answer is No.
    EXPECT_EQ(m_notifier.boxes().front().kind, BoxKind::WarningYesNoDefaultNo);
    EXPECT_EQ(rowsOfDevice(dm(), code), 0);
    EXPECT_EQ(countWhere(dm(), QStringLiteral("KV21"), QStringLiteral("KV21_AT_COD"), before.configKey), 0);
    // Loading gave each of the two devices its own KV21, KV03, KV16 and KV06 row; after the delete
    // one of each is left.
    EXPECT_EQ(q9::test::countAll(dm(), QStringLiteral("KV21")), 1);
    EXPECT_EQ(q9::test::countAll(dm(), QStringLiteral("KV03")), 1);
    EXPECT_EQ(q9::test::countAll(dm(), QStringLiteral("KV16")), 1);
    EXPECT_EQ(q9::test::countAll(dm(), QStringLiteral("KV06")), 1);
    // The delete records the device in KV40 under its code with its KV01_NR_NUM.
    EXPECT_EQ(valueOf(dm(), QStringLiteral("SELECT KV40_NR_NUM FROM KV40 WHERE KV40_NR_ID = ?"), {code}).toInt(), 42);
    EXPECT_EQ(rowsOfDevice(dm(), keep), keepRows);
    EXPECT_FALSE(registry().contains(code));
    EXPECT_EQ(removed.size(), 1);
    // The deleted device's channel is gone from the library as well.
    EXPECT_FALSE(m_kernel.RemoveEquipamento(before.threadIndex));
}

TEST_F(RegistryTest, DeleteThatCannotFinishLeavesTheDeviceWhole)
{
    const int code = addDevice(QStringLiteral("Relogio"), 7);
    ASSERT_TRUE(registry().CarregaEquipamentos(0));
    addDeviceRows(dm(), code);
    const int rows = rowsOfDevice(dm(), code);

    // The last statement fails: nothing before it may stay deleted.
    ASSERT_TRUE(dm().ExecSQL(QStringLiteral("DROP TABLE KV40")).ok);
    m_notifier.queueAnswer(BoxButton::Yes);
    // An empty result means no device was deleted, and an error box follows.
    EXPECT_TRUE(registry().ExcluiEquipamentos({code}).isEmpty());
    EXPECT_EQ(m_notifier.boxes().back().text, QStringLiteral("Falha ao excluir equipamento"));
    EXPECT_EQ(rowsOfDevice(dm(), code), rows);
    ASSERT_TRUE(registry().contains(code));
    const int ti = registry().record(code)->threadIndex;
    // The channel is still open after the failed delete.
    EXPECT_GE(ti, 0);

    // The channel cannot be removed: the rows stay as well.
    ASSERT_TRUE(dm().ExecSQL(QStringLiteral("CREATE TABLE KV40 (KV40_NR_ID INTEGER NOT NULL, KV40_NR_NUM INTEGER NOT NULL)")).ok);
    ASSERT_TRUE(m_kernel.RemoveEquipamento(ti));
    m_notifier.queueAnswer(BoxButton::Yes);
    EXPECT_TRUE(registry().ExcluiEquipamentos({code}).isEmpty());
    EXPECT_EQ(rowsOfDevice(dm(), code), rows);
    // Nothing was recorded in KV40 either.
    EXPECT_EQ(q9::test::countAll(dm(), QStringLiteral("KV40")), 0);
    EXPECT_TRUE(registry().contains(code));
    // Every box during either delete must have shown with no transaction open.
    EXPECT_EQ(std::count(m_notifier.openAtBox.begin(), m_notifier.openAtBox.end(), true), 0)
        << "a box showed inside the delete's transaction";
}

TEST_F(RegistryTest, AnOffDevicesLineNeverOpens)
{
    // Two listeners on loopback: Desligado's line must never reach its own.
    QTcpServer off, on;
    ASSERT_TRUE(off.listen(QHostAddress::LocalHost));
    ASSERT_TRUE(on.listen(QHostAddress::LocalHost));
    // Desligado is active but not connected; Ligado is active and connected, each on its own
    // listener's port.
    const int desligado = q9::test::insertBareDevice(dm(), QStringLiteral("Desligado"), 1, 1, 1,
                                                     QStringLiteral("127.0.0.1"), off.serverPort(), true, false);
    const int ligado = q9::test::insertBareDevice(dm(), QStringLiteral("Ligado"), 1, 1, 1,
                                                  QStringLiteral("127.0.0.1"), on.serverPort(), true, true);
    // Loaded one at a time, Desligado first, so its channel is made first.
    ASSERT_TRUE(registry().CarregaEquipamentos(desligado));
    ASSERT_TRUE(registry().CarregaEquipamentos(ligado));
    // Lines open in the order their channels were made, and a loopback
    // connect is queued at its listener at once: once Ligado's arrived,
    // Desligado's would already be waiting.
    ASSERT_TRUE(on.waitForNewConnection(10000));
    // Zero timeout: only a connection already queued would be seen.
    EXPECT_FALSE(off.waitForNewConnection(0)) << "the off device's line opened";
    EXPECT_TRUE(lineSwitchedOff(registry().record(desligado)->threadIndex));
}

TEST_F(RegistryTest, DatabaseLossSwitchesLinesOffAndReturnRestoresEachOwnFlag)
{
    const int on = addDevice(QStringLiteral("Ligado"), 1, true, true);
    const int off = addDevice(QStringLiteral("Desligado pelo operador"), 1, true, false);
    ASSERT_TRUE(registry().CarregaEquipamentos(0));
    const int tiOn = registry().record(on)->threadIndex;
    const int tiOff = registry().record(off)->threadIndex;
    EXPECT_FALSE(lineSwitchedOff(tiOn));
    // Before the loss each line follows its own connected flag.
    EXPECT_TRUE(lineSwitchedOff(tiOff));

    // Marking the database lost reaches the registry, which reports it and turns every line off.
    ASSERT_TRUE(database().monitor().markLost());
    EXPECT_TRUE(registry().databaseLost());
    EXPECT_TRUE(lineSwitchedOff(tiOn));
    EXPECT_TRUE(lineSwitchedOff(tiOff));

    // On recovery only a device whose stored flag says connected gets its line back; the loss left
    // the stored flags untouched.
    ASSERT_TRUE(database().monitor().markRecovered());
    EXPECT_FALSE(lineSwitchedOff(tiOn));
    EXPECT_TRUE(lineSwitchedOff(tiOff));
    EXPECT_EQ(flag(on, "KV01_BL_CONECTADO"), 1);
    EXPECT_EQ(flag(off, "KV01_BL_CONECTADO"), 0);
}

TEST_F(RegistryTest, PriorityIsStored)
{
    const int code = addDevice(QStringLiteral("Prioridade"));
    ASSERT_TRUE(registry().CarregaEquipamentos(0));
    EXPECT_TRUE(registry().DefinePrioridade({code}, 3));
    EXPECT_EQ(flag(code, "KV01_FL_PRIORITY"), 3);
    EXPECT_EQ(registry().record(code)->priority, 3);
    // Priority 7 is refused and the call returns false.
    EXPECT_FALSE(registry().DefinePrioridade({code}, 7));
}

TEST_F(RegistryTest, EditingWarnsGprsDevicesAndReloadsRecordAndChannel)
{
    const int tcp = addDevice(QStringLiteral("Portaria"));
    // Type 5 is the one announceEdit warns about.
    const int gprs = addDevice(QStringLiteral("Remoto"), 1, true, true, 5);
    ASSERT_TRUE(registry().CarregaEquipamentos(0));
    registry().announceEdit(tcp);
    EXPECT_TRUE(m_notifier.boxes().empty());
    registry().announceEdit(gprs);
    ASSERT_EQ(m_notifier.boxes().size(), 1u);
    // Only the type 5 device gets a box, a WarningOk.
    EXPECT_EQ(m_notifier.boxes()[0].kind, BoxKind::WarningOk);

    const int oldTi = registry().record(tcp)->threadIndex;
    ASSERT_TRUE(dm().ExecSQL(QStringLiteral("UPDATE KV01 SET KV01_ST_DESC = 'Portaria 2', KV01_NR_TCPPORT = ? "
                                            "WHERE KV01_AT_COD = ?"), {m_port + 0, tcp}).ok);
    QSignalSpy changed(&registry(), &DeviceRegistry::deviceChanged);
    // afterEdit reloads the row into the record and replaces the channel, emitting one
    // deviceChanged.
    ASSERT_TRUE(registry().afterEdit(tcp));
    EXPECT_EQ(registry().record(tcp)->description, QStringLiteral("Portaria 2"));
    EXPECT_NE(registry().record(tcp)->threadIndex, oldTi);
    EXPECT_GE(registry().record(tcp)->threadIndex, 0);
    EXPECT_FALSE(m_kernel.RemoveEquipamento(oldTi));
    EXPECT_EQ(changed.size(), 1);
}
