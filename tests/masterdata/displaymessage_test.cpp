// The display editor's rules: the text a message stores, what a line accepts,
// alignment within 16 characters, and what the device shows for each style.
#include "masterdata/displaymessage.h"

#include <gtest/gtest.h>

using namespace q9::masterdata;

namespace {

TEST(DisplayMessage, StoresBothLinesOnlyForPersonalizado)
{
    struct Case { int estilo; const char *l1; const char *l2; const char *stored; };
    const Case cases[] = {
        {EstiloPersonalizado, "Feliz", "Aniversario", "Feliz           Aniversario     "},
        {EstiloPersonalizado, "", "", "                                "},
        {EstiloHoraData, "ignorada", "Bem vindo", "                Bem vindo       "},
        {EstiloSaudacao, "x", "12345678901234567890", "                1234567890123456"},
    };
    for (const Case &c : cases) {
        const QString stored = DisplayMessage::textoArmazenado(c.estilo, QString::fromUtf8(c.l1), QString::fromUtf8(c.l2));
        EXPECT_EQ(stored, QString::fromUtf8(c.stored)) << c.estilo << " " << c.l1;
        EXPECT_EQ(stored.size(), 32);
    }
    // A stored text of five characters has no second half, so linha2De gives 16 spaces.
    EXPECT_EQ(DisplayMessage::linha2De(QStringLiteral("Feliz")), QString(16, QLatin1Char(' ')));
}

TEST(DisplayMessage, LinesRefuseControlCharactersAndTheApostropheAndAlignIn16)
{
    // The apostrophe, the tab and \x01 are dropped, while accented letters stay.
    EXPECT_EQ(DisplayMessage::filtraLinha(QStringLiteral("D'Ávila\tok\x01")), QStringLiteral("DÁvilaok"));
    EXPECT_EQ(DisplayMessage::filtraLinha(QStringLiteral("12345678901234567")), QStringLiteral("1234567890123456"));
    EXPECT_EQ(DisplayMessage::alinha(QStringLiteral("abc"), Alinhamento::Direita), QStringLiteral("             abc"));
    EXPECT_EQ(DisplayMessage::alinha(QStringLiteral("  abc "), Alinhamento::Esquerda), QStringLiteral("abc             "));
    // Of the 13 spare spaces, alinha puts 6 before "abc" and 7 after it.
    EXPECT_EQ(DisplayMessage::alinha(QStringLiteral("abc"), Alinhamento::Centro), QStringLiteral("      abc       "));
    // duracao keeps its result between 1 and 255, so 0 rises to 1 and 300 falls to 255.
    EXPECT_EQ(DisplayMessage::duracao(0), 1);
    EXPECT_EQ(DisplayMessage::duracao(300), 255);
}

TEST(DisplayMessage, PreviewOfTheFirstLineFollowsTheStyle)
{
    const QDate day(2024, 3, 14); // a Thursday
    struct Case { int estilo; QTime time; QString expected; };
    // The greeting switches at 12:00 and at 18:00, with each boundary minute going to the later
    // greeting. Hora/data shows "HH:mm", two spaces, the weekday abbreviation and "dd/MM".
    // Matrícula shows a 16-digit badge, a disabled style shows nothing, and Personalizado echoes
    // the given line.
    const Case cases[] = {
        {EstiloSaudacao, QTime(11, 59), QStringLiteral("Bom Dia")},
        {EstiloSaudacao, QTime(12, 0), QStringLiteral("Boa Tarde")},
        {EstiloSaudacao, QTime(17, 59), QStringLiteral("Boa Tarde")},
        {EstiloSaudacao, QTime(18, 0), QStringLiteral("Boa Noite")},
        {EstiloHoraData, QTime(8, 5), QStringLiteral("08:05  qui 14/03")},
        {EstiloMatricula, QTime(8, 5), QStringLiteral("0000000000000001")},
        {EstiloDesativada, QTime(8, 5), QString()},
        {EstiloPersonalizado, QTime(8, 5), QStringLiteral("minha linha")},
    };
    for (const Case &c : cases)
        EXPECT_EQ(DisplayMessage::previewLinha1(c.estilo, QStringLiteral("minha linha"), QDateTime(day, c.time)),
                  c.expected)
            << c.estilo << " " << c.time.toString().toStdString();
}

} // namespace
