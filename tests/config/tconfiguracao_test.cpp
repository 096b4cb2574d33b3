// The configuration record stored in KV01 and KV21 and read back.
#include "config/tconfiguracao.h"
#include "db/tdmmain.h"
#include "device/devicetesthelpers.h"
#include "support/testdatabase.h"

#include <gtest/gtest.h>

using namespace q9::config;
using q9::kernel::SConfiguracao;
using q9::test::countAll;
using q9::test::valueOf;

namespace {

// The fixture uses a test database. kv21 reads one column of a device's configuration row by
// joining KV01_NR_CONFIG to KV21_AT_COD. load requires that CarregaConfiguracao both ran (ok) and
// found the row.
class ConfigStoreTest : public q9::test::DatabaseTest
{
protected:
    int newDevice() { return q9::test::insertBareDevice(dm(), QStringLiteral("Relógio")); }
    QVariant kv21(int code, const char *column)
    {
        // The column name is spliced into the SQL text, while the device code is bound as a
        // parameter.
        return valueOf(dm(), QStringLiteral("SELECT %1 FROM KV01, KV21 WHERE KV21_AT_COD = KV01_NR_CONFIG AND KV01_AT_COD = ?")
                                 .arg(QLatin1String(column)), {code});
    }
    SConfiguracao load(int code)
    {
        const auto r = CarregaConfiguracao(dm(), code);
        EXPECT_TRUE(r.ok && r.found) << r.error.toStdString();
        return r.value;
    }
};

// Every stored field away from its default.
SConfiguracao fullConfiguration()
{
    // Every stored field is set away from its default. A field that the write or the read skipped
    // would then differ in the comparison of the round-trip test.
    SConfiguracao c;
    c.Firmware = QStringLiteral("7102");
    c.Modelo = 4;
    c.Expansion = true;
    c.Modo = 3;
    c.Teclado = 5;
    for (int i = 0; i < 5; ++i)
        c.Rele[i] = {i + 1, i % 2, 10 + i};
    c.Leitor1 = 2;
    c.Leitor2 = 7;
    c.Leitor3 = 5;
    c.NivelAcesso = 9;
    // The last BarCode field stays empty because ArquivoPadraoT is not stored.
    c.BarCode = {true, true, true, true, true, true, QString()};
    c.NumDigitos = 12;
    c.RevistaTipo = 1;
    c.RevistaPerc = 35;
    c.SenhaAtiva = true;
    c.Senha = QStringLiteral("04321");
    c.Digitos = QStringLiteral("000002011");
    // The company codes include a quote, a semicolon, a percent sign and an empty entry, so the
    // values must come back exactly as written.
    c.Empresas = {QStringLiteral("0102"), QStringLiteral("O'Neil;%"), QString(), QStringLiteral("7"), QStringLiteral("00")};
    c.Biometria = 3;
    c.CtrlAcesso = 2;
    c.CtrlGravacao = 3;
    c.AtivaMaster = c.Sinaliza50Per = c.PassRequired = c.Catraca = c.CatracaInv = c.CatracaDupla = true;
    c.ToquesAtend = 4;
    c.TrataBloqueio = c.ServerMatch = c.FuncsEspec = c.CatBioLibAmbos = c.Visitante = c.Touch = true;
    c.AutoOn = 2;
    c.Digitais11 = c.LeitorNotVerifDig = true;
    c.Apb = c.ApbModoEntSai = true;
    c.ApbTempo = 127;
    // H, P and relays 1 and 3, which is written as "HP13".
    c.Sensor1 = q9::kernel::SSensor{true, true, false, {true, false, true, false, false}};
    c.Sensor2 = q9::kernel::SSensor{true, false, true, {false, true, false, false, true}};
    c.AutoOff = true;
    c.AutoOffTempo = 200;
    c.Ctrls = QStringLiteral("0137");
    c.Tarvik = true;
    c.ProcOnlineTimeout = 15;
    c.LatenciaOffline = 9;
    return c;
}

} // namespace

TEST_F(ConfigStoreTest, EveryFieldRoundTripsAndTheDeviceIsConfirmed)
{
    const int code = newDevice();
    // The first load creates the configuration row, so the write below updates an existing row.
    load(code);   // creates the configuration row
    SConfiguracao stored = fullConfiguration();
    stored.Reservado = 77;                                   // travels, never stored
    stored.BarCode.ArquivoPadraoT = QStringLiteral("/tmp/Vodazed.dat");
    stored.Faixa = true;                                     // written elsewhere
    // Reservado, ArquivoPadraoT and Faixa are set only on this copy. Because expected is built
    // fresh, equality after reloading shows that none of the three was written.
    const auto written = GravaConfiguracao(dm(), code, stored);
    ASSERT_TRUE(written.ok) << written.error.toStdString();

    SConfiguracao expected = fullConfiguration();
    EXPECT_EQ(load(code), expected);
    // A successful write marks the device confirmed and stores the firmware text "7102" in KV01 as
    // the number 7102.
    EXPECT_EQ(valueOf(dm(), QStringLiteral("SELECT KV01_BL_CONFIRMADO FROM KV01 WHERE KV01_AT_COD = ?"), {code}).toInt(), 1);
    EXPECT_EQ(valueOf(dm(), QStringLiteral("SELECT KV01_NR_FIRMWARE FROM KV01 WHERE KV01_AT_COD = ?"), {code}).toInt(), 7102);
    EXPECT_EQ(kv21(code, "KV21_ST_SENSOR1").toString(), QStringLiteral("HP13"));
    EXPECT_EQ(kv21(code, "KV21_NR_SENHA").toInt(), 4321);
    EXPECT_EQ(kv21(code, "KV21_BL_CTRL_AUTOON").toInt(), 2);
    EXPECT_EQ(kv21(code, "KV21_FL_AUTOOFF").toInt(), 200);
    EXPECT_EQ(kv21(code, "KV21_BL_FAIXA").toInt(), 0);

    // AtualizaConfiguracao hands back exactly what the database holds.
    const auto now = AtualizaConfiguracao(dm(), code, stored);
    ASSERT_TRUE(now.ok);
    EXPECT_EQ(now.value, expected);
}

TEST_F(ConfigStoreTest, PasswordHibernationAndBadgeRangeRules)
{
    const int code = newDevice();
    SConfiguracao c = load(code);
    EXPECT_EQ(c.Senha, QStringLiteral("00000"));
    EXPECT_FALSE(c.SenhaAtiva);
    EXPECT_FALSE(c.AutoOff);
    EXPECT_EQ(c.AutoOffTempo, 0);

    // A stored 123 reads back zero-padded as "00123". A nonzero password turns SenhaAtiva on, and
    // Faixa is read from KV21_BL_FAIXA.
    ASSERT_TRUE(dm().ExecSQL(QStringLiteral("UPDATE KV21 SET KV21_NR_SENHA = 123, KV21_BL_FAIXA = 1")).ok);
    c = load(code);
    EXPECT_EQ(c.Senha, QStringLiteral("00123"));
    EXPECT_TRUE(c.SenhaAtiva);
    EXPECT_TRUE(c.Faixa);

    // An empty password stores 0, and AutoOff false stores 0 even with 30 minutes set.
    c.Senha = QString();
    c.AutoOff = false;
    c.AutoOffTempo = 30;
    c.Faixa = false;
    ASSERT_TRUE(GravaConfiguracao(dm(), code, c).ok);
    EXPECT_EQ(kv21(code, "KV21_NR_SENHA").toInt(), 0);
    EXPECT_EQ(kv21(code, "KV21_FL_AUTOOFF").toInt(), 0);
    EXPECT_EQ(kv21(code, "KV21_BL_FAIXA").toInt(), 1);   // only the access-list part writes it
    EXPECT_TRUE(CarregaFaixa(dm(), code).value);
}

TEST_F(ConfigStoreTest, MissingConfigurationRowIsCreatedOnceAndLinked)
{
    const int code = newDevice();
    const SConfiguracao c = load(code);
    // The values 3 and 5 come from the column defaults of the newly created row.
    EXPECT_EQ(c.ProcOnlineTimeout, 3);   // the column defaults of a fresh row
    EXPECT_EQ(c.LatenciaOffline, 5);
    EXPECT_EQ(countAll(dm(), QStringLiteral("KV21")), 1);
    // The device's KV01_NR_CONFIG must hold the key of the row that was just created.
    const int key = valueOf(dm(), QStringLiteral("SELECT KV01_NR_CONFIG FROM KV01 WHERE KV01_AT_COD = ?"), {code}).toInt();
    EXPECT_EQ(valueOf(dm(), QStringLiteral("SELECT KV21_AT_COD FROM KV21")).toInt(), key);
    // A second load reuses the linked row, so the count stays at one.
    load(code);
    EXPECT_EQ(countAll(dm(), QStringLiteral("KV21")), 1);

    // An unknown device is "no row", not an error and not a new row.
    const auto none = CarregaConfiguracao(dm(), code + 100);
    EXPECT_TRUE(none.ok);
    EXPECT_FALSE(none.found);
    EXPECT_EQ(countAll(dm(), QStringLiteral("KV21")), 1);
}

TEST_F(ConfigStoreTest, AFailedSettingsWriteLeavesTheDeviceUnconfirmed)
{
    const int code = newDevice();
    SConfiguracao c = fullConfiguration();
    // Forty characters overflow the column and the write fails. KV01 keeps confirmed 0 and
    // firmware 0, so nothing is marked done.
    c.Empresas[0] = QString(40, QLatin1Char('9'));   // longer than the column
    EXPECT_FALSE(GravaConfiguracao(dm(), code, c).ok);
    EXPECT_EQ(valueOf(dm(), QStringLiteral("SELECT KV01_BL_CONFIRMADO FROM KV01 WHERE KV01_AT_COD = ?"), {code}).toInt(), 0);
    EXPECT_EQ(valueOf(dm(), QStringLiteral("SELECT KV01_NR_FIRMWARE FROM KV01 WHERE KV01_AT_COD = ?"), {code}).toInt(), 0);

    c = fullConfiguration();
    // The firmware must be plain digits, and a password containing a letter fails the same way.
    c.Firmware = QStringLiteral("7.1a");
    EXPECT_FALSE(GravaConfiguracao(dm(), code, c).ok);
    c.Firmware = QStringLiteral("7102");
    c.Senha = QStringLiteral("9a999");
    EXPECT_FALSE(GravaConfiguracao(dm(), code, c).ok);
    EXPECT_EQ(valueOf(dm(), QStringLiteral("SELECT KV01_BL_CONFIRMADO FROM KV01 WHERE KV01_AT_COD = ?"), {code}).toInt(), 0);

    // Any five digits are a password, above 65535 too.
    c.Senha = QStringLiteral("99999");
    ASSERT_TRUE(GravaConfiguracao(dm(), code, c).ok);
    EXPECT_EQ(load(code).Senha, QStringLiteral("99999"));
}

TEST_F(ConfigStoreTest, BiometricSettingsByType)
{
    const int code = newDevice();
    // ConfigBio holds bio and bioEx. The type argument picks what is written: type 1 writes bio,
    // type 3 writes bioEx, and type 2 writes neither.
    ConfigBio v;
    v.bio = {7, 8, 90, 60, 1, 1, 500, 33};
    v.bioEx = {82, 48, 51, 50, false};
    // The first write creates the KV06 row, and later writes update that same row.
    ASSERT_TRUE(GravaConfigBio(dm(), code, 1, v).ok);   // creates the row
    EXPECT_EQ(countAll(dm(), QStringLiteral("KV06")), 1);
    auto back = CarregaConfigBio(dm(), code);
    ASSERT_TRUE(back.ok && back.found);
    EXPECT_EQ(back.value.bio, v.bio);

    ASSERT_TRUE(GravaConfigBio(dm(), code, 3, v).ok);
    back = CarregaConfigBio(dm(), code);
    EXPECT_EQ(back.value.bioEx, v.bioEx);
    EXPECT_EQ(back.value.bio.NivelIdent, 8);   // type 3 leaves the other fields
    EXPECT_EQ(countAll(dm(), QStringLiteral("KV06")), 1);

    ConfigBio other = v;
    other.bio.Gain = 1;
    ASSERT_TRUE(GravaConfigBio(dm(), code, 2, other).ok);   // type 2 has no settings
    // Gain still reads 33 from the type 1 write, because the type 2 write changed nothing.
    EXPECT_EQ(CarregaConfigBio(dm(), code).value.bio.Gain, 33);
}
