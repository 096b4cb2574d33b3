// The device record on a real database: loading creates what is missing once,
// writers store what they say.
#include "db/tdmmain.h"
#include "device/devicetesthelpers.h"
#include "device/tthreaddata.h"
#include "support/testdatabase.h"

#include <gtest/gtest.h>
#include <chrono>
#include <future>

using namespace q9::device;
using q9::test::countAll;
using q9::test::countWhere;
using q9::test::valueOf;

namespace {

// Fixture over the test database; link reads one integer column of a device's KV01 row, such as
// the key of a dependent row.
class DeviceRecordTest : public q9::test::DatabaseTest
{
protected:
    int link(int code, const char *column)
    {
        return valueOf(dm(), QStringLiteral("SELECT %1 FROM KV01 WHERE KV01_AT_COD = ?").arg(QLatin1String(column)),
                       {code}).toInt();
    }
};

} // namespace

TEST_F(DeviceRecordTest, BareRowGetsEachDependentRowOnceAndLinked)
{
    const int code = q9::test::insertBareDevice(dm(), QStringLiteral("Portaria"));
    ASSERT_GT(code, 0);
    // The record is made from the code alone; Carrega fills it from the database.
    TThreadData rec(code);
    // Carrega must succeed on a row with every link 0, creating what is missing.
    ASSERT_TRUE(rec.Carrega(dm())) << rec.lastError().toStdString();

    struct Dep { const char *table; const char *link; };
    // Each dependent table paired with the KV01 column that stores its key.
    const Dep deps[] = {{"KV21", "KV01_NR_CONFIG"}, {"KV03", "KV01_NR_FORMATO"},
                        {"KV16", "KV01_NR_MSGPADRAO"}, {"KV06", "KV01_NR_CONFIGDSP"}};
    for (const Dep &d : deps) {
        const QString table = QString::fromLatin1(d.table);
        EXPECT_EQ(countAll(dm(), table), 1) << d.table;
        const int key = link(code, d.link);
        EXPECT_GT(key, 0) << d.link;
        // The dependent table's key column is its name plus _AT_COD, e.g. KV21_AT_COD, and it must
        // match the stored link.
        EXPECT_EQ(countWhere(dm(), table, table + QStringLiteral("_AT_COD"), key), 1) << d.table;
    }
    EXPECT_EQ(rec.configKey, link(code, "KV01_NR_CONFIG"));
    EXPECT_EQ(rec.description, QStringLiteral("Portaria"));
    // Values from the newly created rows: password 00000 and a first standard line of sixteen
    // spaces.
    EXPECT_EQ(rec.configuration.Senha, QStringLiteral("00000"));
    EXPECT_EQ(rec.msgPadrao.Padrao.Linha1, QString(16, QLatin1Char(' ')));

    // A second load, and a second record of the same device, create nothing more.
    ASSERT_TRUE(rec.Carrega(dm()));
    TThreadData other(code);
    ASSERT_TRUE(other.Carrega(dm()));
    for (const Dep &d : deps)
        EXPECT_EQ(countAll(dm(), QString::fromLatin1(d.table)), 1) << d.table;
    // Model 1 gets no controller rows.
    EXPECT_EQ(countAll(dm(), QStringLiteral("KV27")), 0);
}

TEST_F(DeviceRecordTest, BiometricRowOnlyForTypesWithSettings)
{
    const int code = q9::test::insertBareDevice(dm(), QStringLiteral("Sem bio"));
    TThreadData rec(code);
    ASSERT_TRUE(rec.Carrega(dm()));
    // Removing the row makes a new one visible when a later load creates it.
    ASSERT_TRUE(dm().ExecSQL(QStringLiteral("DELETE FROM KV06")).ok);
    ASSERT_TRUE(dm().ExecSQL(QStringLiteral("UPDATE KV21 SET KV21_NR_BIOMETRIA = 2")).ok);
    // Biometric type 2 leaves KV06 empty; type 3 below creates the row again.
    ASSERT_TRUE(rec.Carrega(dm()));
    EXPECT_EQ(countAll(dm(), QStringLiteral("KV06")), 0);
    ASSERT_TRUE(dm().ExecSQL(QStringLiteral("UPDATE KV21 SET KV21_NR_BIOMETRIA = 3")).ok);
    ASSERT_TRUE(rec.Carrega(dm()));
    EXPECT_EQ(countAll(dm(), QStringLiteral("KV06")), 1);
    // Type 3 reads the second record from the row's defaults.
    EXPECT_TRUE(rec.configBioEx.InDoor);
}

TEST_F(DeviceRecordTest, ConcentratorGetsEightControllersOnce)
{
    // Model 7 is the concentrator; plain stays model 1.
    const int code = q9::test::insertBareDevice(dm(), QStringLiteral("Concentrador A"), 7);
    const int plain = q9::test::insertBareDevice(dm(), QStringLiteral("Relogio"), 1);
    TThreadData rec(code);
    ASSERT_TRUE(rec.Carrega(dm())) << rec.lastError().toStdString();
    ASSERT_TRUE(rec.fncConcentrador());
    EXPECT_EQ(countWhere(dm(), QStringLiteral("KV27"), QStringLiteral("KV27_NR_EQUIP"), code), 8);
    const q9::db::QueryResult rows = dm().OpenQuery(
        QStringLiteral("SELECT KV27_NR_INDEX, KV27_ST_DESC FROM KV27 WHERE KV27_NR_EQUIP = ? ORDER BY KV27_NR_INDEX"), {code});
    ASSERT_EQ(rows.rowCount(), 8);
    for (int i = 0; i < 8; ++i) {
        EXPECT_EQ(rows.integer(i, QStringLiteral("KV27_NR_INDEX")), i);
        // Index i is described as Controlador 0 followed by i + 1, so index 0 is Controlador 01
        // and index 7 Controlador 08.
        EXPECT_EQ(rows.text(i, QStringLiteral("KV27_ST_DESC")), QStringLiteral("Controlador 0%1").arg(i + 1));
        EXPECT_EQ(rec.controllerDescription[i], QStringLiteral("Controlador 0%1").arg(i + 1));
    }
    // Keys are distinct; a lost row is replaced alone.
    EXPECT_EQ(valueOf(dm(), QStringLiteral("SELECT COUNT(DISTINCT KV27_AT_COD) FROM KV27")).toInt(), 8);
    ASSERT_TRUE(dm().ExecSQL(QStringLiteral("DELETE FROM KV27 WHERE KV27_NR_INDEX = 5")).ok);
    ASSERT_TRUE(rec.Carrega(dm()));
    EXPECT_EQ(countWhere(dm(), QStringLiteral("KV27"), QStringLiteral("KV27_NR_EQUIP"), code), 8);
    TThreadData clock(plain);
    ASSERT_TRUE(clock.Carrega(dm()));
    EXPECT_EQ(countWhere(dm(), QStringLiteral("KV27"), QStringLiteral("KV27_NR_EQUIP"), plain), 0);
    // An IP access device keeps its security codes in one row of index 0.
    for (const int modelo : {6, 8}) {
        const int access = q9::test::insertBareDevice(dm(), QStringLiteral("Acesso %1").arg(modelo), modelo);
        TThreadData rec(access);
        ASSERT_TRUE(rec.Carrega(dm()));
        EXPECT_EQ(valueOf(dm(), QStringLiteral("SELECT MAX(KV27_NR_INDEX) FROM KV27 WHERE KV27_NR_EQUIP = ?"), {access})
                      .toInt(),
                  0);
        EXPECT_EQ(countWhere(dm(), QStringLiteral("KV27"), QStringLiteral("KV27_NR_EQUIP"), access), 1);
        // A one-digit code comes back padded to three digits: 7 becomes 007.
        ASSERT_TRUE(rec.GravaFacility(dm(), 0, {QStringLiteral("7")}).ok);
        EXPECT_EQ(rec.facility[0], QStringList{QStringLiteral("007")});
    }
}

// Two stations on one database, each loading a concentrator it has just
// registered: the first one's controllers are written but not yet committed
// when the second station writes its own.
TEST_F(DeviceRecordTest, TwoStationsLoadingNewConcentratorsAtOnceBothGetTheirControllers)
{
    const int first = q9::test::insertBareDevice(dm(), QStringLiteral("Concentrador A"), 7);
    const int second = q9::test::insertBareDevice(dm(), QStringLiteral("Concentrador B"), 7);
    // Opens a transaction on this fixture's data module; a's controller rows stay uncommitted
    // until endShared.
    ASSERT_TRUE(dm().beginShared());
    TThreadData a(first);
    ASSERT_TRUE(a.Carrega(dm())) << a.lastError().toStdString();

    // The second station runs on its own data module in another thread.
    std::future<QString> other = std::async(std::launch::async, [this, second] {
        const std::unique_ptr<q9::db::TdmMain> station = database().newDataModule();
        TThreadData b(second);
        // The added space keeps a failure with an empty error text from passing as an empty
        // string.
        return b.Carrega(*station) ? QString() : b.lastError() + QStringLiteral(" ");
    });
    // The second station must not depend on the first one's transaction; the
    // bound only keeps a fault from hanging the run.
    const bool independent = other.wait_for(std::chrono::seconds(30)) == std::future_status::ready;
    // Committed after the wait, whether or not the second station finished.
    const q9::db::ExecResult committed = dm().endShared();
    EXPECT_TRUE(independent) << "the second station waited for the first one's uncommitted keys";
    EXPECT_EQ(other.get().toStdString(), "");
    EXPECT_TRUE(committed.ok) << committed.error.toStdString();

    for (const int code : {first, second})
        EXPECT_EQ(countWhere(dm(), QStringLiteral("KV27"), QStringLiteral("KV27_NR_EQUIP"), code), 8) << code;
    // Two concentrators with eight controllers each: 16 distinct keys, none shared.
    EXPECT_EQ(valueOf(dm(), QStringLiteral("SELECT COUNT(DISTINCT KV27_AT_COD) FROM KV27")).toInt(), 16);
}

TEST_F(DeviceRecordTest, ControllerAndFacilityWritersReadBack)
{
    const int code = q9::test::insertBareDevice(dm(), QStringLiteral("Concentrador B"), 7);
    TThreadData rec(code);
    ASSERT_TRUE(rec.Carrega(dm()));

    // Three codes written to index 2 are stored as one string of three-digit parts; 300 comes back
    // as 256.
    ASSERT_TRUE(rec.GravaFacility(dm(), 2, {QStringLiteral("001"), QStringLiteral("002"), QStringLiteral("300")}).ok);
    EXPECT_EQ(valueOf(dm(), QStringLiteral("SELECT KV27_ST_FACILITY FROM KV27 WHERE KV27_NR_EQUIP = ? AND KV27_NR_INDEX = 2"),
                      {code}).toString(),
              QStringLiteral("001002256"));
    EXPECT_EQ(rec.facility[2], (QStringList{QStringLiteral("001"), QStringLiteral("002"), QStringLiteral("256")}));

    // A controller with values in every field group, written to index 4 and compared after a fresh
    // load.
    q9::kernel::SControlador c;
    c.Catraca = true;
    c.TempoRele = {3, 0, 9};
    c.Sensor[0] = {true, 1, {false, true, false}};
    c.Sensor[2] = {true, 0, {true, false, true}};
    c.Leitora1Rele = {true, true, false};
    c.Leitora2Rele = {false, false, true};
    ASSERT_TRUE(rec.GravaControlador(dm(), 4, c).ok);
    TThreadData again(code);
    ASSERT_TRUE(again.Carrega(dm()));
    EXPECT_EQ(again.controllers[4], c);
    // Writing controller 4 left the facility codes of index 2 in place.
    EXPECT_EQ(again.facility[2].size(), 3);
    // Index 8 is past the eight controllers 0 to 7 and is refused.
    EXPECT_FALSE(rec.GravaControlador(dm(), 8, c).ok);
}

TEST_F(DeviceRecordTest, WritersStoreAndUpdateTheRecord)
{
    const int code = q9::test::insertBareDevice(dm(), QStringLiteral("Entrada"));
    TThreadData rec(code);
    ASSERT_TRUE(rec.Carrega(dm()));

    // Longer than 30 characters, with an apostrophe, a semicolon, a percent sign and accented
    // letters; only the first 30 are stored and kept.
    const QString longName = QStringLiteral("Recepção D'Ávila; 100% bloco 2 - portão norte");
    ASSERT_TRUE(rec.GravaDescricao(dm(), longName).ok);
    EXPECT_EQ(rec.description, longName.left(30));
    EXPECT_EQ(valueOf(dm(), QStringLiteral("SELECT KV01_ST_DESC FROM KV01 WHERE KV01_AT_COD = ?"), {code}).toString(),
              longName.left(30));

    // Speed 3 is checked only after a fresh load.
    ASSERT_TRUE(rec.GravaVelocidade(dm(), 3).ok);
    // GravaTempoGprs also updates the record at once.
    ASSERT_TRUE(rec.GravaTempoGprs(dm(), 4).ok);
    EXPECT_EQ(rec.gprsTime, 4);
    q9::kernel::SFormato f;
    f.Enderecos = {1, 2, 3, 4, 5, 6, 7, 8};
    ASSERT_TRUE(rec.GravaFormato(dm(), f).ok);
    q9::kernel::SMsgPadrao m;
    // Standard message lines come back padded to 16 characters.
    m.Padrao = {190, QStringLiteral("Bom dia"), QStringLiteral("D'Ávila"), 3};
    m.Saida = {2, QStringLiteral("Até logo, volte sempre!"), QString(), 5};
    ASSERT_TRUE(rec.GravaMsgPadrao(dm(), m).ok);
    ASSERT_TRUE(rec.GravaPrioridade(dm(), 4).ok);
    // Writing the value a row already holds is no failure (MariaDB reports 0 changed rows).
    EXPECT_TRUE(rec.GravaPrioridade(dm(), 4).ok);
    EXPECT_TRUE(rec.GravaFormato(dm(), f).ok);

    TThreadData back(code);
    ASSERT_TRUE(back.Carrega(dm()));
    EXPECT_EQ(back.speed, 3);
    EXPECT_EQ(back.gprsTime, 4);
    EXPECT_EQ(back.format, f);
    EXPECT_EQ(back.priority, 4);
    EXPECT_EQ(back.msgPadrao.Padrao.Linha1, QStringLiteral("Bom dia").leftJustified(16));
    EXPECT_EQ(back.msgPadrao.Padrao.Linha2, QStringLiteral("D'Ávila").leftJustified(16));
    EXPECT_EQ(back.msgPadrao.Padrao.Duracao, 3);
    // Only the first 16 characters of the 23-character exit line survive.
    EXPECT_EQ(back.msgPadrao.Saida.Linha1, QStringLiteral("Até logo, volte "));
    EXPECT_EQ(back.msgPadrao.Saida.Estilo, 2);
    // The record in memory already holds what a fresh load reads back.
    EXPECT_EQ(rec.msgPadrao, back.msgPadrao);

    // A device that is gone: writers say so and the record keeps its values.
    ASSERT_TRUE(dm().ExecSQL(QStringLiteral("DELETE FROM KV01 WHERE KV01_AT_COD = ?"), {code}).ok);
    // With the KV01 row deleted, the write fails and the record still says active.
    EXPECT_FALSE(rec.GravaAtivo(dm(), false).ok);
    EXPECT_TRUE(rec.active);
    // Loading a missing device fails as well.
    EXPECT_FALSE(rec.Carrega(dm()));
}
