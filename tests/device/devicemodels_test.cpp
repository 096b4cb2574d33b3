// Model names, status images, controller texts and channel settings: rules without a database.
#include "device/controllercodec.h"
#include "device/criaequipamento.h"
#include "device/devicemodels.h"
#include "device/tthreaddata.h"

#include <gtest/gtest.h>

using namespace q9::device;

// Models 5, 9 and -1 have no name.
TEST(DeviceModels, NamesFollowTheTableAndTheTarvikRule)
{
    struct Case { int modelo; bool tarvik; const char *nome; };
    const Case cases[] = {
        {0, false, "Vorn I"}, {1, false, "Vorn II"}, {2, false, "Vorn III"}, {3, false, "Vorn VI"},
        {4, false, "Vorn V"}, {5, false, ""}, {6, false, "Senvia"}, {7, false, "Concentrador"},
        {8, false, "Pravo"}, {9, false, ""}, {-1, false, ""},
        // Characters 5 to 7 of the name: a blank and "VI" gives two blanks.
        {3, true, "Tarvik  VI"}, {1, true, "Tarvik  II"}, {2, true, "Tarvik  II"}, {6, true, "Tarvik ia"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(fncNomeModelo(c.modelo, c.tarvik), QString::fromUtf8(c.nome)) << c.modelo << ' ' << c.tarvik;
}

TEST(DeviceModels, StatusImageByStateModelTurnstileAndTarvik)
{
    struct Case { EstadoImagem e; int image; };
    // Builds an EstadoImagem from its fields; tarvik defaults to false and biometria to -1.
    auto st = [](int modelo, bool catraca, bool confirmado, bool conectado, int modo, bool vivo,
                 bool tarvik = false, int bio = -1) {
        EstadoImagem e;
        e.modelo = modelo; e.catraca = catraca; e.confirmado = confirmado; e.conectado = conectado;
        e.modo = modo; e.vivo = vivo; e.tarvik = tarvik; e.biometria = bio;
        return e;
    };
    const Case cases[] = {
        // Not confirmed.
        {st(0, false, false, true, 0, false), 0},
        {st(4, true, false, true, 0, false), 1},
        {st(7, false, false, true, 0, false), 2},
        {st(6, false, false, true, 0, false), 3},
        {st(5, true, false, true, 0, false), 3},
        // Confirmed: base + 4, then the state.
        {st(1, false, true, true, 0, false), 5},
        {st(1, true, true, true, 0, false), 9},
        {st(2, false, true, false, 0, false), 22},
        {st(6, false, true, true, 1, true), 48},
        {st(6, false, true, true, 1, false), 64},
        {st(7, false, true, true, 0, false), 15},
        {st(3, true, true, true, 0, false), 22},
        {st(8, false, true, true, 3, true), 49},
        // Tarvik: 15 for model 3 whatever the turnstile, else 9 (biometric type 5) or 10.
        {st(3, true, true, true, 0, false, true), 19},
        {st(3, false, true, true, 0, false, true), 19},
        {st(1, true, true, true, 0, false, true, 5), 13},
        {st(1, true, true, true, 2, true, true, 0), 46},
    };
    for (const Case &c : cases)
        EXPECT_EQ(fncImagemStatus(c.e), c.image) << "model " << c.e.modelo << " confirmed " << c.e.confirmado
                                                 << " tarvik " << c.e.tarvik;
}

TEST(DeviceModels, AliveFlagOfTheRecordSwitchesTheOnlineImage)
{
    // A confirmed, connected model 1 in mode 2 with alive set gives 37.
    TThreadData rec(1);
    rec.confirmed = true;
    rec.connected = true;
    rec.configuration.Modelo = 1;
    rec.configuration.Modo = 2;
    rec.flags->alive = true;
    EXPECT_EQ(rec.fncImagemStatus(), 37);
    TThreadData snapshot = rec;   // copies share the run-time flags
    rec.flags->alive = false;
    // The snapshot sees the change made through rec, 53 instead of 37, because both share the
    // flags object.
    EXPECT_EQ(snapshot.fncImagemStatus(), 53);
    rec.configuration.Modo = 0;
    // In mode 0 the alive flag no longer matters: the image is 5.
    EXPECT_EQ(rec.fncImagemStatus(), 5);
}

TEST(ControllerCodec, FacilityCodesCutInThreesAndOutOfRangeBecome256)
{
    // Cuts the text into three-character groups and drops a trailing incomplete group: "00100"
    // keeps only "001".
    EXPECT_EQ(TextoParaFacility(QStringLiteral("001002300")),
              (QStringList{QStringLiteral("001"), QStringLiteral("002"), QStringLiteral("300")}));
    EXPECT_EQ(TextoParaFacility(QStringLiteral("00100")), QStringList{QStringLiteral("001")});
    EXPECT_TRUE(TextoParaFacility(QString()).isEmpty());

    EXPECT_EQ(FacilityParaTexto({QStringLiteral("001"), QStringLiteral("002"), QStringLiteral("300")}),
              QStringLiteral("001002256"));
    EXPECT_EQ(FacilityParaTexto({QStringLiteral("255"), QStringLiteral("256"), QStringLiteral("abc"), QStringLiteral("7")}),
              QStringLiteral("255256256007"));
    QStringList twelve;
    for (int i = 0; i < 12; ++i)
        twelve << QStringLiteral("%1").arg(i, 3, 10, QLatin1Char('0'));
    // Twelve entries give 30 characters, which is three per entry for only the first ten.
    EXPECT_EQ(FacilityParaTexto(twelve).size(), 30);   // only the first 10
}

TEST(ControllerCodec, SensorAndReaderTexts)
{
    // ativo follows H, tipo is 0 for P and 1 for B, and digits 1 to 3 set the matching relay.
    struct Case { const char *text; bool ativo; int tipo; std::array<bool, 3> reles; const char *written; };
    const Case cases[] = {
        {"HP13", true, 0, {true, false, true}, "HP13"},
        {"HB2", true, 1, {false, true, false}, "HB2"},
        {"2BH", true, 1, {false, true, false}, "HB2"},
        {"P", false, 0, {false, false, false}, "P"},
        // Without "P" the 32-bit value reads as 1: a button.
        {"", false, 1, {false, false, false}, "B"},
    };
    for (const Case &c : cases) {
        const auto s = TextoParaSensorControlador(QString::fromLatin1(c.text));
        EXPECT_EQ(s.Ativo, c.ativo) << c.text;
        EXPECT_EQ(s.Tipo, c.tipo) << c.text;
        EXPECT_EQ(s.Rele, c.reles) << c.text;
        EXPECT_EQ(SensorControladorParaTexto(s), QString::fromLatin1(c.written)) << c.text;
    }
    // Reader relays use the same digit scheme, and input order does not matter: "31" reads as
    // relays 1 and 3.
    EXPECT_EQ(LeitoraParaTexto({true, false, true}), QStringLiteral("13"));
    EXPECT_EQ(TextoParaLeitora(QStringLiteral("31")), (std::array<bool, 3>{true, false, true}));
    // The index is zero-based and printed plus one with two digits.
    EXPECT_EQ(DescricaoControlador(0), QStringLiteral("Controlador 01"));
    EXPECT_EQ(DescricaoControlador(7), QStringLiteral("Controlador 08"));
}

TEST(DeviceRecord, ComConfigCarriesEveryFieldAndTheNumberByType)
{
    TThreadData rec(9);
    rec.ip = QStringLiteral("203.0.113.7");
    rec.tcpPort = 3001;
    rec.mac = QStringLiteral("00:11:22:33:44:55");
    rec.number = 17;
    rec.port = QStringLiteral("/dev/ttyS1");
    rec.speed = 2;
    rec.phone = QStringLiteral("5551234");
    rec.configuration.Modo = 3;
    rec.configuration.Catraca = true;
    struct Case { int tipo; int numero; };
    // Every field is copied whatever the type. Only Serial.Numero depends on it: types 0 and 4
    // carry 17, type 1 gives 1 and the rest give 0.
    for (const Case c : {Case{0, 17}, Case{1, 1}, Case{2, 0}, Case{3, 0}, Case{4, 17}, Case{5, 0}}) {
        rec.commType = c.tipo;
        const q9::kernel::SComConfig cfg = rec.MontaComConfig();
        EXPECT_EQ(cfg.Serial.Numero, c.numero) << c.tipo;
        EXPECT_EQ(cfg.TipoComunicacao, c.tipo);
        EXPECT_EQ(cfg.Tcpip.IP, QStringLiteral("203.0.113.7"));
        EXPECT_EQ(cfg.Tcpip.Porta, 3001);
        // The TCP port fills both Tcpip.Porta and PortaTcp, and the serial port also fills
        // Modem.Porta.
        EXPECT_EQ(cfg.PortaTcp, 3001);
        EXPECT_EQ(cfg.Tcpip.MAC, QStringLiteral("00:11:22:33:44:55"));
        EXPECT_EQ(cfg.Serial.Porta, QStringLiteral("/dev/ttyS1"));
        EXPECT_EQ(cfg.Serial.Velocidade, 2);
        EXPECT_EQ(cfg.Modem.Telefone, QStringLiteral("5551234"));
        EXPECT_EQ(cfg.Modem.Porta, QStringLiteral("/dev/ttyS1"));
        EXPECT_EQ(cfg.Modo, 3);
        EXPECT_TRUE(cfg.Catraca);
    }
}

TEST(DeviceRecord, PeriodsNeedBothSectors)
{
    TThreadData rec;
    // A default record has periods only once both sector addresses are set; either one alone is
    // not enough.
    EXPECT_FALSE(rec.fncTemPeriodos());
    rec.format.Enderecos[q9::kernel::SetorPeriodos] = 3;
    EXPECT_FALSE(rec.fncTemPeriodos());
    rec.format.Enderecos[q9::kernel::SetorHorarios] = 2;
    EXPECT_TRUE(rec.fncTemPeriodos());
}

TEST(NewDevice, NumbersByTypeAndIpNormalised)
{
    NovoEquipamento n;
    n.numeros = {3, 5, 9};
    struct Case { int tipo; QList<int> numeros; };
    // Type 4 keeps every number, types 0 and 1 keep the first, and every other type gets {1}
    // whatever was entered.
    for (const Case &c : {Case{4, {3, 5, 9}}, Case{0, {3}}, Case{1, {3}}, Case{2, {1}}, Case{3, {1}}, Case{5, {1}}}) {
        n.tipoCom = c.tipo;
        EXPECT_EQ(NumerosParaCriar(n), c.numeros) << c.tipo;
    }
    EXPECT_EQ(NormalizaIp(QStringLiteral("203.001.000.1")), QStringLiteral("203.1.0.1"));
    EXPECT_EQ(NormalizaIp(QStringLiteral("198.51..7")), QStringLiteral("198.51.0.7"));
    EXPECT_EQ(NormalizaIp(QStringLiteral("198.51.100.256")), QStringLiteral("0.0.0.0"));
    EXPECT_EQ(NormalizaIp(QStringLiteral("1.2.3.x")), QStringLiteral("0.0.0.0"));
}
