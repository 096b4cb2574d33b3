// The end of the new-device wizard: devices, configuration rows and output links in one go.
#include "db/tdmmain.h"
#include "device/criaequipamento.h"
#include "device/devicetesthelpers.h"
#include "device/tthreaddata.h"
#include "support/testdatabase.h"

#include <gtest/gtest.h>

using namespace q9::device;
using q9::test::countAll;
using q9::test::countWhere;
using q9::test::valueOf;

namespace {
class NewDeviceTest : public q9::test::DatabaseTest
{
protected:
    // Inserts a KV17 output configuration and returns its generated KV17_AT_COD, or 0 when the
    // insert fails, so the callers' ASSERT_GT stops the test instead of linking to a key that does
    // not exist.
    int addOutputConfiguration(const QString &name, bool readOnly)
    {
        const auto key = dm().InsertReturningKey(
            QStringLiteral("INSERT INTO KV17 (KV17_ST_DESCRICAO, KV17_BL_READONLY) VALUES (?, ?)"), {name, readOnly ? 1 : 0},
            QStringLiteral("KV17_AT_COD"));
        return key.ok ? int(key.value) : 0;
    }
};
} // namespace

TEST_F(NewDeviceTest, Rs485CreatesOneDevicePerNumberWithItsConfigurationAndLinks)
{
    // The padrao row is read-only and propria is writable. The wizard names only propria, so the
    // expected links go to propria, one KV14 row per device, and none go to padrao.
    const int padrao = addOutputConfiguration(QStringLiteral("Padrão"), true);
    const int propria = addOutputConfiguration(QStringLiteral("Folha"), false);
    ASSERT_GT(padrao, 0);
    NovoEquipamento n;
    n.nome = QStringLiteral("Linha D'Oeste");
    // Type 4 is the one whose whole number list is kept (see NumerosParaCriar), so {3, 12} yields
    // two devices.
    n.tipoCom = 4;
    n.modo = 2;
    n.modelo = 1;
    n.numeros = {3, 12};
    n.porta = QStringLiteral("/dev/ttyUSB0");
    n.ip = QStringLiteral("203.0.113.1");   // not a TcpIP device: not stored
    n.velocidade = 1;
    n.catraca = true;
    n.configuracoesSaida = {propria};
    // The result carries ok, an error text and the new KV01 codes in the order of n.numeros, which
    // is why value[0] is number 3 and value[1] is number 12.
    const auto created = CriaEquipamento(dm(), n);
    ASSERT_TRUE(created.ok) << created.error.toStdString();
    ASSERT_EQ(created.value.size(), 2);

    const int first = created.value[0];
    // With several numbers, each description gets its number appended as two zero-padded digits: 3
    // becomes "(03)".
    EXPECT_EQ(valueOf(dm(), QStringLiteral("SELECT KV01_ST_DESC FROM KV01 WHERE KV01_AT_COD = ?"), {first}).toString(),
              QStringLiteral("Linha D'Oeste (03)"));
    EXPECT_EQ(valueOf(dm(), QStringLiteral("SELECT KV01_NR_NUM FROM KV01 WHERE KV01_AT_COD = ?"), {created.value[1]}).toInt(), 12);
    EXPECT_EQ(valueOf(dm(), QStringLiteral("SELECT KV01_ST_IP FROM KV01 WHERE KV01_AT_COD = ?"), {first}).toString(), QString());
    // Each created device gets its own KV21 configuration row.
    EXPECT_EQ(countAll(dm(), QStringLiteral("KV21")), 2);
    EXPECT_EQ(countWhere(dm(), QStringLiteral("KV14"), QStringLiteral("KV14_NR_LAYOUT"), propria), 2);
    EXPECT_EQ(countWhere(dm(), QStringLiteral("KV14"), QStringLiteral("KV14_NR_LAYOUT"), padrao), 0);

    // Loading the record back shows that the wizard's choices reach the run-time record. For type
    // 4 the number travels as Serial.Numero, and a new device starts unconfirmed.
    TThreadData rec(first);
    ASSERT_TRUE(rec.Carrega(dm()));
    EXPECT_TRUE(rec.fncCatraca());
    EXPECT_EQ(rec.port, QStringLiteral("/dev/ttyUSB0"));
    EXPECT_EQ(rec.workMode, 2);
    EXPECT_EQ(rec.MontaComConfig().Serial.Numero, 3);
    EXPECT_FALSE(rec.confirmed);
    EXPECT_EQ(countAll(dm(), QStringLiteral("KV21")), 2);   // its own row was linked already

    // Linking twice keeps one row; 0 is the read-only default.
    ASSERT_TRUE(VinculaSaida(dm(), first, propria).ok);
    EXPECT_EQ(countWhere(dm(), QStringLiteral("KV14"), QStringLiteral("KV14_NR_EQUIP"), first), 1);
    // A different layout for the same device adds a row, so the duplicate check is per device and
    // layout pair.
    ASSERT_TRUE(VinculaSaida(dm(), first, 0).ok);
    EXPECT_EQ(countWhere(dm(), QStringLiteral("KV14"), QStringLiteral("KV14_NR_EQUIP"), first), 2);
}

// No configuracoesSaida is given here, so the read-only default is the one linked. With a single
// number the description keeps the bare name.
TEST_F(NewDeviceTest, TcpDeviceStoresTheNormalisedIpAndTheDefaultOutput)
{
    const int padrao = addOutputConfiguration(QStringLiteral("Padrão"), true);
    NovoEquipamento n;
    n.nome = QStringLiteral("Portão");
    n.tipoCom = 1;
    n.modelo = 7;
    n.numeros = {5};
    n.ip = QStringLiteral("127.000.000.010");
    n.portaTcp = 3001;
    const auto created = CriaEquipamento(dm(), n);
    ASSERT_TRUE(created.ok) << created.error.toStdString();
    ASSERT_EQ(created.value.size(), 1);
    const int code = created.value[0];
    EXPECT_EQ(valueOf(dm(), QStringLiteral("SELECT KV01_ST_IP FROM KV01 WHERE KV01_AT_COD = ?"), {code}).toString(),
              QStringLiteral("127.0.0.10"));
    EXPECT_EQ(valueOf(dm(), QStringLiteral("SELECT KV01_ST_DESC FROM KV01 WHERE KV01_AT_COD = ?"), {code}).toString(),
              QStringLiteral("Portão"));
    EXPECT_EQ(countWhere(dm(), QStringLiteral("KV14"), QStringLiteral("KV14_NR_LAYOUT"), padrao), 1);
}

// One over-long value makes a device insert fail, and afterwards neither KV01 nor KV21 holds any
// row, so both numbers are created all or nothing.
TEST_F(NewDeviceTest, AFailedInsertCreatesNothing)
{
    NovoEquipamento n;
    n.nome = QStringLiteral("Longa");
    n.tipoCom = 4;
    n.numeros = {1, 2};
    n.porta = QString(200, QLatin1Char('x'));   // longer than the column
    EXPECT_FALSE(CriaEquipamento(dm(), n).ok);
    EXPECT_EQ(countAll(dm(), QStringLiteral("KV01")), 0);
    EXPECT_EQ(countAll(dm(), QStringLiteral("KV21")), 0);
}
