/*
 * Checks pack and unpack, which serialise the kernel's records, lists and scalars into a payload
 * byte array and read them back. expectRoundTrip packs a value, unpacks it into a fresh value and
 * compares the two. It then requires that every shorter prefix and a one-byte-longer array are
 * refused, so the format must consume exactly its own bytes. fullConfig sets every SConfiguracao
 * field away from its default, so a dropped or swapped field breaks equality. The last test
 * declares counts far beyond the bytes present.
 */
#include "kernel/protocol/payload.h"

#include <gtest/gtest.h>

using namespace q9::kernel;
using namespace q9::kernel::protocol;

namespace {

// Every field differs from its default, so a field the serialiser forgets or
// swaps shows up as an inequality.
SConfiguracao fullConfig()
{
    SConfiguracao c;
    c.Firmware = "4035";
    c.Modelo = 7;
    c.Expansion = true;
    c.Modo = 3;
    c.Teclado = 5;
    for (int i = 0; i < 5; ++i)
        c.Rele[i] = SRele{i + 1, i % 2, 10 + i};
    c.Leitor1 = 1;
    c.Leitor2 = 7;
    c.Leitor3 = 6;
    c.NivelAcesso = 9;
    c.BarCode = SConfigBarCode{true, true, true, true, true, true, "/tmp/Vodazed.dat"};
    c.NumDigitos = 12;
    c.RevistaTipo = 1;
    c.RevistaPerc = 55;
    c.SenhaAtiva = true;
    c.Senha = "00123";
    c.Digitos = "000002";
    c.Empresas = {"1", "2", "3", "4", "5"};
    c.Biometria = 3;
    c.CtrlAcesso = 2;
    c.CtrlGravacao = 3;
    c.AtivaMaster = c.Sinaliza50Per = c.PassRequired = c.Catraca = c.CatracaInv = true;
    c.CatracaDupla = c.TrataBloqueio = c.ServerMatch = c.FuncsEspec = c.CatBioLibAmbos = true;
    c.Visitante = c.Touch = c.Digitais11 = c.LeitorNotVerifDig = c.Apb = c.ApbModoEntSai = true;
    c.ToquesAtend = 4;
    c.AutoOn = 2;
    // A negative value checks that signed fields keep their sign.
    c.Reservado = -2;
    c.ApbTempo = 127;
    c.Sensor1 = SSensor{true, true, false, {true, false, true, false, false}};
    c.Sensor2 = SSensor{true, false, true, {false, true, false, false, true}};
    c.AutoOff = true;
    c.AutoOffTempo = 255;
    c.Ctrls = "01234567";
    c.Tarvik = true;
    c.Faixa = true;
    c.ProcOnlineTimeout = 15;
    c.LatenciaOffline = 14;
    return c;
}

template<typename T>
void expectRoundTrip(const T &value)
{
    const QByteArray bytes = pack(value);
    // The value is value-initialised, so a field that unpack leaves unset reads as zero or empty
    // rather than indeterminate.
    T back{};
    ASSERT_TRUE(unpack(bytes, back));
    EXPECT_EQ(back, value);
    // Every strict prefix is refused, never misread.
    for (qsizetype n = 0; n < bytes.size(); ++n) {
        T partial{};
        // The prefixes start at n = 0, the empty array.
        ASSERT_FALSE(unpack(bytes.left(n), partial)) << "prefix " << n;
    }
    // Extra bytes are refused too.
    T longer{};
    // A single trailing zero byte is already enough to make unpack fail.
    EXPECT_FALSE(unpack(bytes + '\0', longer));
}

} // namespace

TEST(Payload, RecordsRoundTrip)
{
    expectRoundTrip(SComConfig{{"127.0.0.1", 3000, "00:11:22:33:44:55"}, {4, "/dev/pts/3", 2}, 1,
                               {"555", "/dev/ttyS1"}, ComSerial485, 3000, true});
    expectRoundTrip(fullConfig());
    expectRoundTrip(SConfigBio{1, 2, 30, 40, 1, 1, 1000, 63});
    expectRoundTrip(SConfigBioEx{48, 50, 51, 52, false});
    // Non-ASCII text checks that strings keep their characters through the round trip.
    expectRoundTrip(SEmpregador{50, "11222333000181", "123", "Razão Ltda", "Portaria 1"});
    expectRoundTrip(SUsuarioEquipamento{"r1;r2;123", "123456789012", "José", true, 2});
    expectRoundTrip(SItemAcesso{"00000000000000000123", 3, 96, true, true, QDate(2026, 2, 28),
                                QDate(2026, 3, 1), {true, false, true}, true, true,
                                {true, false, false, false, false, false, false, true}});
    expectRoundTrip(SPeriodo{QTime(7, 30), 240, {true, false, true, false, true, false, true, true}});
    expectRoundTrip(SEscala{QDate(2026, 1, 5), "000001###"});
    expectRoundTrip(SAcionamento{QTime(12, 0, 5), 30, {false, true, true, true, true, true, false, false}});
    expectRoundTrip(SMsgPadrao{{189, "Bom dia", "", 3}, {0, "Entrada", "ok", 4}, {179, "Saída", "tchau", 5}});
    // 29 February 2000 checks a leap day in a century year.
    expectRoundTrip(SMsgEspecifica{0, "Linha 1", "Linha 2", 5, QDate(2000, 2, 29), true,
                                   "0000000000000000000100000000000000000002"});
    expectRoundTrip(SFuncao{true, true, "Almoço", 7});
    expectRoundTrip(SUsuarioFuncoesEsp{"123", {{"F1", 3, 1}, {"F2", 4, 2}}});
    expectRoundTrip(SRegistro{"123", QDateTime(QDate(2026, 12, 13), QTime(8, 1, 2)), 5, 4, 17,
                              true, true, OrigemDigital11, true, true, NegacaoEmpresa, 8,
                              0x1'0000'0001ull});
    expectRoundTrip(SResposta{RespostaAmbos, "Bem vindo       Fulano", 5, 3, {1, 2, 3}});
    expectRoundTrip(SDataHora{QDateTime(QDate(2026, 10, 1), QTime(23, 59, 59)), true,
                              QDate(2026, 10, 18), QDate(2027, 2, 21)});
    expectRoundTrip(SStatusCatraca{3, 10});
    SControlador ctrl;
    ctrl.Catraca = true;
    ctrl.TempoRele = {3, 5, 0};
    ctrl.Sensor[1] = SSensorControlador{true, 1, {false, true, false}};
    ctrl.Leitora2Rele = {true, false, true};
    expectRoundTrip(ctrl);
    // -1 and 256 lie outside a byte, so the round trip fails if the codes are narrowed to one.
    expectRoundTrip(SCodigosSeguranca{{7, 255, 0, -1, -1, -1, -1, -1, -1, 256}});
    expectRoundTrip(SFormato{{512, 0, 0, 10512, 0, 0, 0, 20000}});
    expectRoundTrip(STemplateQ9{"123", true, "QUJD", 3, 9});
    expectRoundTrip(SUsuarioBioEx{"123", "QUJD", false, 2, "key-1"});
}

TEST(Payload, ListsAndScalarsRoundTrip)
{
    QList<SRegistro> regs;
    for (int i = 0; i < 100; ++i)
        regs.append(SRegistro{QString::number(i), QDateTime(QDate(2026, 1, 1), QTime(0, 0).addSecs(i)),
                              i % 100, 0, 1, false, false, 1, false, false, 4, 0, quint64(i + 1)});
    // Several values packed together are unpacked in the same order into matching types.
    const QByteArray bytes = pack(regs, 42, QString("x"), true);
    QList<SRegistro> back;
    int n = 0;
    QString s;
    bool b = false;
    ASSERT_TRUE(unpack(bytes, back, n, s, b));
    EXPECT_EQ(back, regs);
    EXPECT_EQ(n, 42);
    EXPECT_EQ(s, "x");
    EXPECT_TRUE(b);
}

TEST(Payload, HugeListCountIsRefusedWithoutAllocating)
{
    // A count of 4 billion items in a 4-byte payload.
    QList<SRegistro> regs;
    // The four bytes are only a count, with no items after it; unpack must fail and leave the list
    // empty.
    EXPECT_FALSE(unpack(QByteArray::fromHex("fffffff0"), regs));
    EXPECT_TRUE(regs.isEmpty());
    QList<QDate> dates;
    // Three dates are declared but only five bytes follow.
    EXPECT_FALSE(unpack(QByteArray::fromHex("00000003") + QByteArray(5, '\0'), dates));
}
