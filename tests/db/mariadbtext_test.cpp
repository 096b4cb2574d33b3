// Values inlined into MariaDB reads: every kind becomes a literal the server
// reads back as the value, and no text can end its literal early.
#include "db/mariadbtext.h"

#include <QDateTime>
#include <gtest/gtest.h>

using q9::db::MariaDbText;

TEST(MariaDbText, EachValueBecomesItsLiteral)
{
    struct Case
    {
        QVariant value;
        QString literal;
    };
    const Case cases[] = {
        {QVariant(), QStringLiteral("NULL")},
        {QVariant(QMetaType(QMetaType::QString)), QStringLiteral("NULL")},
        {42, QStringLiteral("42")},
        {qint64(-9007199254740993), QStringLiteral("-9007199254740993")},
        {true, QStringLiteral("1")},
        {0.25, QStringLiteral("0.25")},
        {QDate(2024, 2, 29), QStringLiteral("'2024-02-29'")},
        {QDateTime(QDate(2024, 2, 29), QTime(13, 45, 30, 123)), QStringLiteral("'2024-02-29 13:45:30.123'")},
        {QTime(7, 5, 9), QStringLiteral("'07:05:09.000'")},
        {QByteArray("\0\x01'", 3), QStringLiteral("X'000127'")},
        // Null strings, bytes and unset dates are NULL, as when bound; empty text is ''.
        {QString(), QStringLiteral("NULL")},
        {QByteArray(), QStringLiteral("NULL")},
        {QDateTime(), QStringLiteral("NULL")},
        {QStringLiteral(""), QStringLiteral("''")},
        // Quotes, backslashes and placeholders travel as hex: nothing to escape.
        {QStringLiteral("a'\\?"), QStringLiteral("_utf8mb4 X'61275c3f'")},
        {QStringLiteral("é"), QStringLiteral("_utf8mb4 X'c3a9'")},
    };
    for (const Case &c : cases)
        EXPECT_EQ(MariaDbText::literal(c.value), c.literal) << c.value.toString().toStdString();
}

TEST(MariaDbText, OnlyPlaceholdersOutsideQuotesAreFilled)
{
    EXPECT_EQ(MariaDbText::inlineValues(QStringLiteral("SELECT '?', `a?`, \"?\" FROM T WHERE A = ? AND B = ?"),
                                        {1, QStringLiteral("x")}),
              QStringLiteral("SELECT '?', `a?`, \"?\" FROM T WHERE A = 1 AND B = _utf8mb4 X'78'"));
    // A value that holds "?" is not filled again, and a missing value leaves its mark.
    EXPECT_EQ(MariaDbText::inlineValues(QStringLiteral("A = ? AND B = ? AND C = ?"), {QStringLiteral("?"), 2}),
              QStringLiteral("A = _utf8mb4 X'3f' AND B = 2 AND C = ?"));
}
