/*
 * Tests ErrorLog, which appends numbered [ErrorN] sections of key=value lines to a file. logError
 * writes the time, the database name from a static provider, the class, the exception and the
 * info, while logText writes only info. Numbering continues from the last section already in the
 * file. After 65535 the old file is kept under an OLD_ name and numbering restarts at 0.
 */
#include "core/errorlog.h"
#include "support/testenv.h"

#include <QFile>
#include <gtest/gtest.h>

using q9::core::ErrorLog;

namespace {
QString readAll(const QString &path)
{
    QFile f(path);
    // An unreadable file yields an empty string, so the checks fail instead of the test stopping.
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}
} // namespace

TEST(ErrorLog, WritesSectionsInOrderWithTheirKeys)
{
    q9::test::TestEnv env;
    // The provider is static, so it is cleared again once the entry is written, keeping it from
    // leaking into other tests.
    ErrorLog::setDatabaseNameProvider([] { return QStringLiteral("Firebird Embarcado"); });
    ErrorLog log(env.path(QStringLiteral("Log_erros.log")));
    ASSERT_TRUE(log.logError(QStringLiteral("EDatabaseError"), QStringLiteral("table\nmissing"),
                             QStringLiteral("SELECT 1")));
    ASSERT_TRUE(log.logText(QStringLiteral("only info")));
    ErrorLog::setDatabaseNameProvider({});

    const QString text = readAll(log.filePath());
    const qsizetype first = text.indexOf(QStringLiteral("[Error0]"));
    const qsizetype second = text.indexOf(QStringLiteral("[Error1]"));
    ASSERT_GE(first, 0);
    ASSERT_GT(second, first);
    const QString entry = text.mid(first, second - first);
    // The keys must appear in this order. The newline in the exception text comes out as a space.
    const QStringList keys{"Data Hora=", "DataBase=Firebird Embarcado", "Class=EDatabaseError",
                           "Exception=table missing", "Info=SELECT 1"};
    qsizetype at = 0;
    for (const QString &key : keys) {
        const qsizetype found = entry.indexOf(key, at);
        EXPECT_GE(found, at) << key.toStdString();
        at = found;
    }
    // The logText section carries no Class key.
    EXPECT_FALSE(text.mid(second).contains(QStringLiteral("Class=")));
}

TEST(ErrorLog, ContinuesNumberingOfAnExistingFileAndRotatesWhenFull)
{
    q9::test::TestEnv env;
    const QString path = env.path(QStringLiteral("Log_erros.log"));
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // A file whose last section is number 7, so the next one must be 8.
        f.write("[Error7]\nInfo=x\n\n");
    }
    {
        ErrorLog log(path);
        ASSERT_TRUE(log.logText(QStringLiteral("next")));
        EXPECT_TRUE(readAll(path).contains(QStringLiteral("[Error8]")));
    }
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // 65535 is the highest number, so the next write rotates the file.
        f.write("[Error65535]\nInfo=last\n\n");
    }
    ErrorLog log(path);
    ASSERT_TRUE(log.logText(QStringLiteral("fresh")));
    const QString current = readAll(path);
    EXPECT_TRUE(current.startsWith(QStringLiteral("[Error0]")));
    EXPECT_TRUE(current.contains(QStringLiteral("Info=fresh")));
    EXPECT_TRUE(readAll(env.path(QStringLiteral("OLD_Log_erros.log"))).contains(QStringLiteral("Info=last")));
}
