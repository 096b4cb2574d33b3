/*
 * Checks placeholder filling. FillText replaces each %s or %d, left to right, with the next value,
 * exactly once. It never rescans an inserted value and leaves any other percent sign, or a
 * placeholder without a value, as written. TranslateFill looks the template up in the installed
 * translator first and then fills it.
 */
#include "core/translate.h"

#include <gtest/gtest.h>

using namespace q9::core;

TEST(FillText, FillsEachPlaceholderOnceInOrder)
{
    // Values go in verbatim, so the %s inside "50% %s" is not filled again.
    EXPECT_EQ(FillText(QStringLiteral("Existem %d registros offline em %s"), {QStringLiteral("12"), QStringLiteral("50% %s")}),
              QStringLiteral("Existem 12 registros offline em 50% %s"));
    // A percent sign followed by a space stays literal.
    EXPECT_EQ(FillText(QStringLiteral("100% de %s"), {QStringLiteral("x")}), QStringLiteral("100% de x"));

    // A translation is outside input: anything but the values' own places stays as written.
    const struct Case {
        const char *text;
        QStringList values;
        const char *expected;
    } cases[] = {
        {"%n %s %s %d", {"a", "b"}, "%n a b %d"},
        {"%n %s %s %d", {"a", "b", "3"}, "%n a b 3"},
        {"Total %d de %s", {}, "Total %d de %s"},
        {"Só %s", {"um", "dois"}, "Só um"},
        {"%s e %s", {"%d", "y"}, "%d e y"},
        {"%x%s%", {"v"}, "%xv%"},
        {"%p %s", {"v"}, "%p v"},
    };
    // When values run out, later placeholders stay as written, and extra values are dropped. %n,
    // %x, %p and a trailing % are never filled.
    for (const Case &c : cases)
        EXPECT_EQ(FillText(QString::fromUtf8(c.text), c.values), QString::fromUtf8(c.expected)) << c.text;
}

TEST(TranslateFill, TranslatesTheTextBeforeFillingIt)
{
    QStringList asked;
    installTranslator([&asked](const QString &text) {
        asked << text;
        return text == QLatin1String("Falha ao %s") ? QStringLiteral("Failed to %s") : text;
    });
    // The value equals the template, but only the template is translated, because the value is
    // inserted after the lookup.
    EXPECT_EQ(TranslateFill(QStringLiteral("Falha ao %s"), {QStringLiteral("Falha ao %s")}),
              QStringLiteral("Failed to Falha ao %s"));
    installTranslator({});
    // There was exactly one lookup, for the template and never for the value.
    EXPECT_EQ(asked, QStringList{QStringLiteral("Falha ao %s")});
    // With no translator installed, the template is filled as written.
    EXPECT_EQ(TranslateFill(QStringLiteral("Falha ao %s"), {QStringLiteral("x")}), QStringLiteral("Falha ao x"));
}
