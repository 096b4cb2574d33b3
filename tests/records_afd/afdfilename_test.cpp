/*
 * Checks that AfdFileName::safeComponent turns any device description into a single file-name
 * component, and that dynamicPath builds the output path from it. Separators, control characters,
 * reserved symbols and the right-to-left override become underscores. Leading and trailing dots
 * and spaces are stripped, an empty result becomes "equipamento", and the length is capped at 100.
 */
#include "records/afdfilename.h"

#include <gtest/gtest.h>

using namespace q9::records::afd;

TEST(AfdFileName, DescriptionIsOneSafeFileNameComponent)
{
    struct Case { QString description; QString component; };
    const Case cases[] = {
        {QStringLiteral("Portaria Sul"), QStringLiteral("Portaria Sul")},
        {QStringLiteral("Relógio Açúcar"), QStringLiteral("Relógio Açúcar")},
        {QStringLiteral("../../etc/passwd"), QStringLiteral("_.._etc_passwd")},
        {QStringLiteral("..\\..\\boot"), QStringLiteral("_.._boot")},
        {QStringLiteral("Rel: 1/2 *?\"<>|"), QStringLiteral("Rel_ 1_2 ______")},
        {QStringLiteral("a\nb\tc\x01"), QStringLiteral("a_b_c_")},
        {QStringLiteral(".oculto"), QStringLiteral("oculto")},
        {QStringLiteral(" . .x. . "), QStringLiteral("x")},
        {QStringLiteral(".."), QStringLiteral("equipamento")},
        {QString(), QStringLiteral("equipamento")},
        {QStringLiteral("a\u202Eb"), QStringLiteral("a_b")},   // right-to-left override
    };
    for (const Case &c : cases)
        EXPECT_EQ(AfdFileName::safeComponent(c.description), c.component) << c.description.toStdString();
    EXPECT_EQ(AfdFileName::safeComponent(QString(300, QLatin1Char('x'))).size(), 100);
}

TEST(AfdFileName, DynamicPathStaysInTheOutputFolder)
{
    const QDateTime when(QDate(2024, 3, 14), QTime(8, 5, 9));
    // The path is the base folder, MeusArquivosSaida, the cleaned description, then the time as
    // ddMMyyyyhhmmss. A trailing slash on the base is not doubled, and "../x" becomes "_x" once
    // its leading dots go.
    EXPECT_EQ(AfdFileName::dynamicPath(QStringLiteral("/home/u/Documents/Velmar/"), QStringLiteral("Rel 1"), when),
              QStringLiteral("/home/u/Documents/Velmar/MeusArquivosSaida/Rel 114032024080509.txt"));
    EXPECT_EQ(AfdFileName::dynamicPath(QStringLiteral("/data"), QStringLiteral("../x"), when),
              QStringLiteral("/data/MeusArquivosSaida/_x14032024080509.txt"));
}
