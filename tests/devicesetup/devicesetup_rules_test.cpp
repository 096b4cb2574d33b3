/*
 * Checks the device setup rules with no device attached: code list entry and conversion,
 * daylight-saving adjustment, turnstile status codes, relay time packing and stored preferences,
 * and the sector layout arithmetic of FormatLayout. Each test calls the rule functions directly
 * and compares exact values, so the expected numbers trace the layout and padding rules step by
 * step.
 */
#include "devicesetup/acionarele.h"
#include "devicesetup/codigosseguranca.h"
#include "devicesetup/datahora.h"
#include "devicesetup/formatlayout.h"
#include "devicesetup/liberacatraca.h"
#include "kernel/modeltable.h"
#include "support/testenv.h"

#include <gtest/gtest.h>

using namespace q9;
using namespace q9::devicesetup;
using R = ListaCodigos::Resultado;

TEST(ListaCodigos, TypedCodesArePaddedAndCheckedInOrder)
{
    struct Case
    {
        QString typed;
        R expected;
    };
    // The list starts with 012, so 12 is a duplicate once padded to three digits.
    ListaCodigos lista(QStringList{QStringLiteral("012")});
    // Blank text, spaces, letters and a minus sign are ignored; 256 and 300 are out of range,
    // while 0 and 255 are accepted.
    const Case cases[] = {
        {QStringLiteral("7"), R::Adicionado},      {QStringLiteral("007"), R::Duplicado},
        {QStringLiteral("12"), R::Duplicado},      {QString(), R::Ignorado},
        {QStringLiteral("  "), R::Ignorado},       {QStringLiteral("1a"), R::Ignorado},
        {QStringLiteral("-5"), R::Ignorado},       {QStringLiteral("300"), R::ForaDaFaixa},
        {QStringLiteral("256"), R::ForaDaFaixa},   {QStringLiteral("255"), R::Adicionado},
        {QStringLiteral("0"), R::Adicionado},
    };
    for (const Case &c : cases)
        EXPECT_EQ(lista.adiciona(c.typed), c.expected) << c.typed.toStdString();
    // Accepted codes follow the starting one in insertion order, padded to three digits.
    EXPECT_EQ(lista.codigos(),
              (QStringList{QStringLiteral("012"), QStringLiteral("007"), QStringLiteral("255"), QStringLiteral("000")}));
}

TEST(ListaCodigos, TenCodesFillTheListAndRemovingOneFreesASlot)
{
    ListaCodigos lista;
    for (int i = 0; i < 10; ++i)
        ASSERT_EQ(lista.adiciona(QString::number(i)), R::Adicionado);
    EXPECT_FALSE(lista.podeAdicionar());
    EXPECT_EQ(lista.adiciona(QStringLiteral("99")), R::Cheia);
    // Removes by padded text; paraEnvio then packs the eight left in order and fills the last two
    // slots with -1.
    lista.remove({QStringLiteral("003"), QStringLiteral("005")});
    EXPECT_TRUE(lista.podeAdicionar());
    const kernel::SCodigosSeguranca s = lista.paraEnvio();
    EXPECT_EQ(s.Codigos, (std::array<int, 10>{0, 1, 2, 4, 6, 7, 8, 9, -1, -1}));
}

TEST(ListaCodigos, EmptySlotsOfTheDeviceAreNotShown)
{
    kernel::SCodigosSeguranca s;
    // The -1 slots, the values above 255 and the repeated 5 are dropped; the rest is padded in
    // slot order.
    s.Codigos = {5, -1, 256, 300, 255, 5, -1, -1, -1, 17};
    EXPECT_EQ(ListaCodigos::deRecebidos(s).codigos(),
              (QStringList{QStringLiteral("005"), QStringLiteral("255"), QStringLiteral("017")}));
    // Building from text drops 256 and pads 9.
    EXPECT_EQ(ListaCodigos(QStringList{QStringLiteral("256"), QStringLiteral("9")}).codigos(),
              QStringList{QStringLiteral("009")});
}

TEST(DataHora, DaylightSavingFollowsTheDateAndMustNotEndBeforeItStarts)
{
    const QDate d(2025, 10, 1);
    // A period wholly before the date moves both ends to the date; a period whose end precedes its
    // start gets the end raised to the start; a valid later period stays.
    EXPECT_EQ(AjustaVerao(d, {QDate(2025, 9, 1), QDate(2025, 9, 15)}), (PeriodoVerao{d, d}));
    EXPECT_EQ(AjustaVerao(d, {QDate(2025, 11, 2), QDate(2025, 10, 20)}),
              (PeriodoVerao{QDate(2025, 11, 2), QDate(2025, 11, 2)}));
    EXPECT_EQ(AjustaVerao(d, {QDate(2025, 11, 2), QDate(2026, 2, 20)}),
              (PeriodoVerao{QDate(2025, 11, 2), QDate(2026, 2, 20)}));

    // An end before the start is invalid only while daylight saving is on, and equal dates are
    // allowed.
    EXPECT_FALSE(VeraoValido(true, {QDate(2026, 2, 21), QDate(2026, 2, 20)}));
    EXPECT_TRUE(VeraoValido(true, {QDate(2026, 2, 20), QDate(2026, 2, 20)}));
    EXPECT_TRUE(VeraoValido(false, {QDate(2026, 2, 21), QDate(2026, 2, 20)}));

    // Milliseconds are dropped, and with daylight saving off both period dates are left invalid.
    const kernel::SDataHora off = MontaDataHora(d, QTime(8, 30, 12, 450), false, {d, d.addDays(5)});
    EXPECT_EQ(off.DataHora, QDateTime(d, QTime(8, 30, 12)));
    EXPECT_FALSE(off.InicioVerao.isValid());
    EXPECT_FALSE(off.FimVerao.isValid());
}

TEST(LiberaCatraca, StatusCodesAndChoices)
{
    // Codes 1–3 and 4–6 map to the same three releases, and 0 is blocked.
    const Liberacao shown[] = {Liberacao::Bloqueada, Liberacao::Entrada, Liberacao::Saida, Liberacao::Ambos,
                               Liberacao::Entrada,   Liberacao::Saida,   Liberacao::Ambos};
    for (int code = 0; code <= 6; ++code)
        EXPECT_EQ(LiberacaoDoStatus(code), shown[code]) << code;

    struct Case
    {
        Liberacao l;
        bool timed;
        int seconds;
        kernel::SStatusCatraca sent;
    };
    // Timed releases send codes 1–3 with their seconds, untimed ones send 4–6 with 0 seconds, and
    // blocked always sends {0, 0}.
    const Case cases[] = {
        {Liberacao::Entrada, true, 30, {1, 30}}, {Liberacao::Entrada, false, 30, {4, 0}},
        {Liberacao::Saida, true, 10, {2, 10}},   {Liberacao::Saida, false, 10, {5, 0}},
        {Liberacao::Ambos, true, 255, {3, 255}}, {Liberacao::Ambos, false, 1, {6, 0}},
        {Liberacao::Bloqueada, true, 10, {0, 0}}, {Liberacao::Bloqueada, false, 0, {0, 0}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(StatusParaEnvio(c.l, c.timed, c.seconds), c.sent) << int(c.l) << c.timed;
}

TEST(AcionaRele, TimesArePackedAndPreferencesRemembered)
{
    test::TestEnv env;
    // Each relay time takes one byte, the first in the lowest: {3, 5, 0} gives 0x000503 and {255,
    // 0, 7} gives 0x0700FF.
    EXPECT_EQ(EmpacotaTempos({3, 5, 0}), 0x503);
    EXPECT_EQ(EmpacotaTempos({255, 0, 7}), 0x0700FF);

    PreferenciasRele p;
    p.tempos = {3, 5, 0};
    // Controller indexes become a string of digits, and after reading back, marcado is true only
    // for the listed ones.
    p.ctrls = PreferenciasRele::ctrlsDe({0, 2});
    EXPECT_EQ(p.ctrls, QStringLiteral("02"));
    p.Grava();
    const PreferenciasRele lida = PreferenciasRele::Le();
    EXPECT_EQ(lida.tempos, p.tempos);
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(lida.marcado(i), i == 0 || i == 2) << i;
}

namespace {

kernel::SConfiguracao config(int modelo, bool expansion = false)
{
    kernel::SConfiguracao c;
    c.Modelo = modelo;
    c.Expansion = expansion;
    return c;
}

// Sizes with one sector set and every other sector zero.
TamanhosSetores only(int setor, int bytes)
{
    TamanhosSetores t{};
    t[size_t(setor)] = bytes;
    return t;
}

} // namespace

TEST(FormatLayout, SectorsAreLaidOutFrom512InOrder)
{
    kernel::SFormato f = FormatLayout::monta(only(kernel::SetorListaAcesso, 10000), kernel::ModeloVornII);
    // Ten thousand bytes of access list start at 512 and the records follow at 512 + 10000 =
    // 10512, while empty sectors get address 0.
    EXPECT_EQ(f.Enderecos, (std::array<quint16, 8>{0, 0, 0, 512, 0, 0, 0, 10512}));

    const TamanhosSetores t{100, 20, 40, 3000, 80, 500, 370};
    f = FormatLayout::monta(t, kernel::ModeloVornII);
    // Each address is the previous one plus its size: 512 + 100 = 612, + 20 = 632, + 40 = 672, +
    // 3000 = 3672, and so on to 4622 for the records.
    EXPECT_EQ(f.Enderecos, (std::array<quint16, 8>{512, 612, 632, 672, 3672, 3752, 4252, 4622}));

    // A concentrator has no functions, activations or messages, whatever was asked.
    f = FormatLayout::monta(t, kernel::ModeloConcentrador);
    // Positions 0, 2 and 6 get 0 and their sizes are skipped: 512, 512 + 20 = 532, + 3000 = 3532,
    // + 80 = 3612, + 500 = 4112.
    EXPECT_EQ(f.Enderecos, (std::array<quint16, 8>{0, 512, 0, 532, 3532, 3612, 0, 4112}));
}

TEST(FormatLayout, TheDataLimitIsExactly65023Bytes)
{
    const TamanhosSetores full{20000, 20000, 20000, 5023, 0, 0, 0};
    // 20000 × 3 + 5023 = 65023 bytes leaves nothing free, and one byte more gives -1.
    EXPECT_EQ(FormatLayout::livre(full), 0);
    // The records then start at the last address, never at 0.
    EXPECT_EQ(FormatLayout::monta(full, kernel::ModeloVornII).Enderecos[kernel::SetorRegistros], 65535);
    TamanhosSetores over = full;
    over[kernel::SetorListaAcesso] += 1;
    EXPECT_EQ(FormatLayout::livre(over), -1);
}

TEST(FormatLayout, ExpansionMemoryAdds393210RecordBytes)
{
    const TamanhosSetores t = only(kernel::SetorListaAcesso, 10000);
    const kernel::SConfiguracao plain = config(kernel::ModeloVornII);
    const kernel::SConfiguracao expanded = config(kernel::ModeloVornII, true);
    const int record = kernel::ModelTable::TamanhoRegistroPonto(plain);
    // Record capacity is the fixed byte total minus the sector bytes, divided by the record size;
    // expansion adds 393210 bytes to that total.
    EXPECT_EQ(FormatLayout::capacidadeRegistros(t, plain), (130558 - 10000) / record);
    EXPECT_EQ(FormatLayout::capacidadeRegistros(t, expanded), (130558 + 393210 - 10000) / record);
}

TEST(FormatLayout, SchedulesLeaveTheRestOf255ToScales)
{
    ContagemSetores c;
    c.horarios = 200;
    c.escalas = 90;
    c.periodosPorHorario = 300;
    // Schedules and scales share 255: 200 schedules leave 55 scales, 400 schedules are capped at
    // 255 with none left, and a concentrator gets no scales; periods per schedule are capped at
    // 127.
    EXPECT_EQ(FormatLayout::limita(c, config(kernel::ModeloVornII)).escalas, 55);
    EXPECT_EQ(FormatLayout::limita(c, config(kernel::ModeloVornII)).periodosPorHorario, 127);
    c.horarios = 400;
    EXPECT_EQ(FormatLayout::limita(c, config(kernel::ModeloVornII)).horarios, 255);
    EXPECT_EQ(FormatLayout::limita(c, config(kernel::ModeloVornII)).escalas, 0);
    c.horarios = 10;
    EXPECT_EQ(FormatLayout::limita(c, config(kernel::ModeloConcentrador)).escalas, 0);
}

TEST(FormatLayout, ButtonsFollowTheCurrentFormatAndTheModel)
{
    kernel::SFormato f;
    f.Enderecos = {512, 612, 632, 672, 3672, 0, 4252, 4622};
    // A button is on when its sector has an address, so the schedule button is off while
    // SetorHorarios is 0; once it has an address, the concentrator shows it but turns off three
    // other buttons whatever the format holds.
    EXPECT_EQ(FormatLayout::botoesDoFormato(f, kernel::ModeloVornII), (BotoesSetor{true, true, true, true, false, true}));
    f.Enderecos[kernel::SetorHorarios] = 3752;
    EXPECT_EQ(FormatLayout::botoesDoFormato(f, kernel::ModeloConcentrador),
              (BotoesSetor{false, true, false, true, true, false}));
}
