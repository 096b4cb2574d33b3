/*
 * Checks how TDateTimeDB renders one fixed moment as the date, time and date-time literal each
 * engine expects, and that SqlNow gives the current time. Checks that PrepareSQL rewrites
 * statement text per engine: it drops trailing terminators, doubles MySQL backslashes, turns
 * Oracle empty literals into one blank and unquotes quoted to_date calls. The last test joins
 * both: an Oracle date from the dialect, pasted inside quotes, comes out of PrepareSQL as a bare
 * to_date call.
 */
#include "db/tdatetimedb.h"
#include "dbtesthelpers.h"

#include <gtest/gtest.h>

using q9::db::EngineKind;
using q9::db::PrepareSQL;
using q9::db::TDateTimeDB;

namespace {

// Day, month, hour, minute and second all differ, and the single-digit ones need zero padding, so
// a swapped field order or lost padding changes the expected text.
const QDateTime kMoment(QDate(2026, 3, 7), QTime(9, 5, 4));

// The literals one engine must produce for kMoment.
struct DialectCase
{
    EngineKind kind;
    const char *date;
    const char *time;
    const char *dateTime;
};

} // namespace

TEST(TDateTimeDB, LiteralsPerEngine)
{
    // Firebird puts the month first with slashes, MySQL uses dashes, MSSQL runs the digits
    // together, and Oracle wraps the value in to_date with an explicit format. Oracle puts the day
    // first (07/03) where Firebird puts the month first (03/07), so a mixed-up order shows.
    const DialectCase cases[] = {
        {EngineKind::dbFirebird, "03/07/2026", "09:05:04", "03/07/2026 09:05:04"},
        {EngineKind::dbMySQL, "2026-03-07", "09:05:04", "2026-03-07 09:05:04"},
        {EngineKind::dbMSSQL, "20260307", "09:05:04", "20260307 09:05:04"},
        {EngineKind::dbOracle, "to_date('07/03/2026', 'DD/MM/YYYY')",
         "to_date('09:05:04', 'HH24:MI:SS')",
         "to_date('07/03/2026 09:05:04', 'DD/MM/YYYY HH24:MI:SS')"},
    };
    for (const DialectCase &c : cases) {
        // The engine is traced as its integer value so a failing expectation names the case.
        SCOPED_TRACE(int(c.kind));
        const TDateTimeDB dialect(c.kind);
        // SqlDate has a QDateTime and a QDate overload, and both must give the same text.
        EXPECT_EQ(dialect.SqlDate(kMoment), QString::fromUtf8(c.date));
        EXPECT_EQ(dialect.SqlDate(kMoment.date()), QString::fromUtf8(c.date));
        // SqlTime keeps only the time part of the QDateTime.
        EXPECT_EQ(dialect.SqlTime(kMoment), QString::fromUtf8(c.time));
        EXPECT_EQ(dialect.SqlDateTime(kMoment), QString::fromUtf8(c.dateTime));
    }
}

TEST(TDateTimeDB, SqlNowIsTheCurrentMoment)
{
    const TDateTimeDB mysql(EngineKind::dbMySQL);
    // The lower bound starts one second early and then has its milliseconds cut, because the
    // parsed text has whole seconds only. Example: now 10:00:00.700 gives a bound of 09:59:59, and
    // SqlNow's 10:00:00 passes.
    const QDateTime before = QDateTime::currentDateTime().addSecs(-1);
    // The MySQL literal is parsed back with its own format, so an invalid result means the format
    // itself differs.
    const QDateTime parsed =
        QDateTime::fromString(mysql.SqlNow(), QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    ASSERT_TRUE(parsed.isValid());
    EXPECT_GE(parsed, before.addMSecs(-before.time().msec()));
    // The clock is read again after SqlNow, so a truncated value can never lie past it.
    EXPECT_LE(parsed, QDateTime::currentDateTime());
}

TEST(PrepareSQL, RewritesPerEngine)
{
    struct Case
    {
        EngineKind kind;
        const char *in;
        const char *out;
    };
    // These C++ literals halve their escapes when compiled: the MySQL input holds single
    // backslashes and the output doubles each one. The Oracle '''' case is one quoted apostrophe,
    // not an empty literal, so it is left alone.
    const Case cases[] = {
        // Terminators go; semicolons inside literals stay on every engine.
        {EngineKind::dbFirebird, "UPDATE KV02 SET KV02_ST_NOME = '';",
         "UPDATE KV02 SET KV02_ST_NOME = ''"},
        {EngineKind::dbFirebird, "INSERT INTO T VALUES ('a;b', 'D''Ávila; 100%');",
         "INSERT INTO T VALUES ('a;b', 'D''Ávila; 100%')"},
        {EngineKind::dbMSSQL, "SELECT 1;", "SELECT 1"},
        {EngineKind::dbFirebird, "SELECT \"A;B\" FROM T;", "SELECT \"A;B\" FROM T"},
        // MySQL: backslashes doubled.
        {EngineKind::dbMySQL, "UPDATE T SET P = 'C:\\dir\\f.txt';",
         "UPDATE T SET P = 'C:\\\\dir\\\\f.txt'"},
        // Oracle: an empty literal becomes one blank, an apostrophe stays.
        {EngineKind::dbOracle, "UPDATE KV02 SET KV02_ST_NOME = '';",
         "UPDATE KV02 SET KV02_ST_NOME = ' '"},
        {EngineKind::dbOracle, "UPDATE T SET N = 'D''Ávila', M = ''",
         "UPDATE T SET N = 'D''Ávila', M = ' '"},
        {EngineKind::dbOracle, "UPDATE T SET N = ''''", "UPDATE T SET N = ''''"},
        // Oracle: a quoted to_date call loses its quotes.
        {EngineKind::dbOracle,
         "SELECT * FROM KV22 WHERE KV22_DT_REGISTRO > 'to_date('07/03/2026', 'DD/MM/YYYY')'",
         "SELECT * FROM KV22 WHERE KV22_DT_REGISTRO > to_date('07/03/2026', 'DD/MM/YYYY')"},
        // Nothing to do: unchanged.
        {EngineKind::dbMySQL, "SELECT * FROM KV01", "SELECT * FROM KV01"},
    };
    for (const Case &c : cases) {
        // The input statement is traced so a failure shows which case broke.
        SCOPED_TRACE(c.in);
        EXPECT_EQ(PrepareSQL(QString::fromUtf8(c.in), c.kind), QString::fromUtf8(c.out));
    }
}

TEST(PrepareSQL, OracleDateBuiltByTheDialectEndsUnquoted)
{
    const TDateTimeDB oracle(EngineKind::dbOracle);
    // The Oracle date is wrapped in quotes, as a caller would wrap any date literal, and the
    // statement ends with a semicolon.
    const QString sql = QStringLiteral("DELETE FROM KV22 WHERE KV22_DT_REGISTRO < '%1';")
                            .arg(oracle.SqlDate(kMoment));
    // One PrepareSQL pass must both drop the terminator and strip the quotes around the to_date
    // call.
    EXPECT_EQ(PrepareSQL(sql, EngineKind::dbOracle),
              QStringLiteral("DELETE FROM KV22 WHERE KV22_DT_REGISTRO < "
                             "to_date('07/03/2026', 'DD/MM/YYYY')"));
}
