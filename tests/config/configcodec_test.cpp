// How configuration fields are written to and read from their columns.
#include "config/configcodec.h"

#include <gtest/gtest.h>

using namespace q9::config;

// The sensor text is a set of letters read in any order: H sets Ativo, P sets Porta, B sets Botao,
// and digits 1 to 5 set Rele entries 0 to 4. Writing always puts H, then P, then B, then the relay
// digits in ascending order, so "52BH" reads the same as "HB25" and writes back as "HB25", and "B"
// alone leaves Ativo off.
TEST(ConfigCodec, SensorLettersInAnyOrderAndWrittenInFixedOrder)
{
    struct Case { const char *text; bool ativo, porta, botao; std::array<bool, 5> reles; const char *written; };
    const Case cases[] = {
        {"HB25", true, false, true, {false, true, false, false, true}, "HB25"},
        {"52BH", true, false, true, {false, true, false, false, true}, "HB25"},
        {"31PH", true, true, false, {true, false, true, false, false}, "HP13"},
        {"", false, false, false, {}, ""},
        {"B", false, false, true, {}, "B"},
    };
    for (const Case &c : cases) {
        const q9::kernel::SSensor s = TextoParaSensor(QString::fromLatin1(c.text));
        EXPECT_EQ(s.Ativo, c.ativo) << c.text;
        EXPECT_EQ(s.Porta, c.porta) << c.text;
        EXPECT_EQ(s.Botao, c.botao) << c.text;
        EXPECT_EQ(s.Rele, c.reles) << c.text;
        EXPECT_EQ(SensorParaTexto(s), QString::fromLatin1(c.written)) << c.text;
    }
}

// Writing pads to five digits with zeros and does not cap at 65535, so 70001 stays "70001".
TEST(ConfigCodec, PasswordHasFiveDigitsAndZeroMeansNone)
{
    EXPECT_EQ(SenhaDoBanco(0), QStringLiteral("00000"));
    EXPECT_EQ(SenhaDoBanco(123), QStringLiteral("00123"));
    EXPECT_EQ(SenhaDoBanco(65535), QStringLiteral("65535"));
    EXPECT_EQ(SenhaDoBanco(70001), QStringLiteral("70001"));
    // Reading accepts only an empty text or exactly five plain digits. "123" is too short, and
    // "+1234" and "-0001" are rejected even though they would parse as numbers. Empty stores 0,
    // the same as "00000".
    struct Case { const char *senha; bool ok; int stored; };
    const Case cases[] = {{"", true, 0}, {"00000", true, 0}, {"00123", true, 123}, {"65535", true, 65535},
                          {"65536", true, 65536}, {"99999", true, 99999}, {"123", false, 0}, {"12a45", false, 0},
                          {"-0001", false, 0}, {"+1234", false, 0}};
    for (const Case &c : cases) {
        // Starts at -1 so that an unwritten result would show; it is only compared when the call
        // succeeds.
        int stored = -1;
        EXPECT_EQ(SenhaParaBanco(QString::fromLatin1(c.senha), stored), c.ok) << c.senha;
        if (c.ok)
            EXPECT_EQ(stored, c.stored) << c.senha;
    }
}

// The text is cut into three-character decimal indices. A short tail piece is dropped, and so is
// any index not below the count: "000002999" drops 999, "00000200" drops the trailing "00", and
// "004005" keeps only 4 because 5 is not below 5.
TEST(ConfigCodec, SelectedDigitsIgnoreShortPiecesAndIndicesBeyondTheCount)
{
    EXPECT_EQ(DigitosSelecionados(QStringLiteral("000002999"), 5), (QList<int>{0, 2}));
    EXPECT_EQ(DigitosSelecionados(QStringLiteral("00000200"), 5), (QList<int>{0, 2}));
    EXPECT_EQ(DigitosSelecionados(QStringLiteral("004005"), 5), (QList<int>{4}));
    EXPECT_TRUE(DigitosSelecionados(QString(), 5).isEmpty());
    EXPECT_EQ(TextoDigitosSelecionados({0, 2}), QStringLiteral("000002"));
    // Indices up to the count minus one survive a round trip, with 11 written as "011".
    EXPECT_EQ(DigitosSelecionados(TextoDigitosSelecionados({1, 3, 11}), 12), (QList<int>{1, 3, 11}));
}

TEST(ConfigCodec, HibernationAndAutoOn)
{
    // Hibernation is one stored number: 0 when off, or the minutes when on. So {false, 30} stores
    // 0 and the 30 minutes are lost.
    struct Case { bool autoOff; int tempo; int stored; };
    for (const Case c : {Case{false, 30, 0}, Case{true, 45, 45}, Case{true, 255, 255}, Case{false, 0, 0}})
        EXPECT_EQ(AutoOffParaBanco(c.autoOff, c.tempo), c.stored) << c.autoOff << ' ' << c.tempo;
    bool on = true;
    int tempo = -1;
    // A stored 0 reads back as off with tempo 0, and a nonzero value reads back as on with that
    // many minutes.
    AutoOffDoBanco(0, on, tempo);
    EXPECT_FALSE(on);
    EXPECT_EQ(tempo, 0);
    AutoOffDoBanco(90, on, tempo);
    EXPECT_TRUE(on);
    EXPECT_EQ(tempo, 90);

    // Three states, not a boolean.
    EXPECT_EQ(AutoOnDoBanco(0), 0);
    EXPECT_EQ(AutoOnDoBanco(1), 1);
    EXPECT_EQ(AutoOnDoBanco(2), 2);
    // The out-of-range -1 falls back to state 0.
    EXPECT_EQ(AutoOnDoBanco(-1), 0);
}

TEST(ConfigCodec, CompaniesCountOnlyWithANonZeroFirstCode)
{
    // Companies count as active only when entry 0 holds a nonzero code. "0000" there keeps them
    // inactive even though entry 1 holds "12".
    q9::kernel::SConfiguracao cfg;
    EXPECT_FALSE(EmpresasAtivas(cfg));
    cfg.Empresas[0] = QStringLiteral("0000");
    cfg.Empresas[1] = QStringLiteral("12");
    EXPECT_FALSE(EmpresasAtivas(cfg));
    cfg.Empresas[0] = QStringLiteral("0102");
    EXPECT_TRUE(EmpresasAtivas(cfg));
}
