/*
 * Formats dates and times the way each engine's SQL reads them, and keeps the process-wide engine
 * choice in an atomic. PrepareSQL walks a statement once, tracking whether it is inside a
 * single-quoted literal or a double-quoted identifier, so that terminators and Oracle's empty
 * literals are rewritten only outside text. The MySQL backslash doubling and the Oracle to_date
 * unquoting then act on the whole rewritten text. UnquoteToDate removes the quotes that callers
 * put around the to_date expressions the Sql* methods return for Oracle.
 */
#include "db/tdatetimedb.h"

#include <atomic>

namespace q9::db {

namespace {

// Stored as an int, with relaxed loads and stores, so it orders no other memory.
std::atomic<int> g_currentKind{int(db::EngineKind::dbFirebird)};

QString toDate(const QString &value, const char *format)
{
    return QStringLiteral("to_date('%1', '%2')").arg(value, QLatin1String(format));
}

} // namespace

QString TDateTimeDB::SqlDate(const QDateTime &value) const
{
    switch (EngineKind_) {
    case db::EngineKind::dbFirebird:
        // Firebird gets month before day, with slashes.
        return value.toString(QStringLiteral("MM/dd/yyyy"));
    case db::EngineKind::dbMySQL:
        return value.toString(QStringLiteral("yyyy-MM-dd"));
    case db::EngineKind::dbMSSQL:
        // Unambiguous whatever the server's language and DATEFORMAT say.
        return value.toString(QStringLiteral("yyyyMMdd"));
    case db::EngineKind::dbOracle:
        // Oracle gets a whole to_date expression with an explicit format, so the session's date
        // format setting does not matter.
        return toDate(value.toString(QStringLiteral("dd/MM/yyyy")), "DD/MM/YYYY");
    }
    // Reached only when EngineKind_ holds none of the four cases above; the result is then an
    // empty text.
    return {};
}

QString TDateTimeDB::SqlTime(const QDateTime &value) const
{
    // The same HH:mm:ss text serves Firebird, MySQL and MSSQL; only Oracle wraps it.
    const QString time = value.toString(QStringLiteral("HH:mm:ss"));
    if (EngineKind_ == db::EngineKind::dbOracle)
        return toDate(time, "HH24:MI:SS");
    return time;
}

QString TDateTimeDB::SqlDateTime(const QDateTime &value) const
{
    switch (EngineKind_) {
    case db::EngineKind::dbFirebird:
        return value.toString(QStringLiteral("MM/dd/yyyy HH:mm:ss"));
    case db::EngineKind::dbMySQL:
        return value.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    case db::EngineKind::dbMSSQL:
        return value.toString(QStringLiteral("yyyyMMdd HH:mm:ss"));
    case db::EngineKind::dbOracle:
        return toDate(value.toString(QStringLiteral("dd/MM/yyyy HH:mm:ss")),
                      "DD/MM/YYYY HH24:MI:SS");
    }
    return {};
}

QString TDateTimeDB::SqlNow() const
{
    return SqlDateTime(QDateTime::currentDateTime());
}

QString TDateTimeDB::UnquoteToDate(const QString &sql)
{
    if (!sql.contains(QLatin1String("to_date(")))
        return sql;
    QString out = sql;
    // The two replacements are independent: the first drops a quote before each to_date(, and the
    // second drops the quote from every ")'" in the text.
    out.replace(QLatin1String("'to_date("), QLatin1String("to_date("));
    out.replace(QLatin1String(")'"), QLatin1String(")"));
    return out;
}

TDateTimeDB TDateTimeDB::current()
{
    return TDateTimeDB(db::EngineKind(g_currentKind.load(std::memory_order_relaxed)));
}

void TDateTimeDB::setCurrent(db::EngineKind kind)
{
    g_currentKind.store(int(kind), std::memory_order_relaxed);
}

QString PrepareSQL(const QString &sql, EngineKind kind)
{
    const bool oracle = kind == db::EngineKind::dbOracle;
    // Fast path: most statements need no rewriting at all.
    bool needsWork = sql.contains(QLatin1Char(';'));
    if (kind == db::EngineKind::dbMySQL)
        needsWork = needsWork || sql.contains(QLatin1Char('\\'));
    if (oracle)
        needsWork = needsWork || sql.contains(QLatin1String("''"))
                    || sql.contains(QLatin1String("to_date("));
    if (!needsWork)
        return sql;

    QString out;
    out.reserve(sql.size() + 8);
    const qsizetype n = sql.size();
    bool inLiteral = false;
    bool inIdentifier = false;
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = sql.at(i);
        if (inLiteral) {
            if (c == QLatin1Char('\'')) {
                // A doubled quote inside a literal stays doubled and does not end the literal:
                // 'it''s' is copied unchanged.
                if (i + 1 < n && sql.at(i + 1) == QLatin1Char('\'')) {
                    out += QLatin1String("''"); // an apostrophe inside the text
                    ++i;
                    continue;
                }
                inLiteral = false;
            }
            out += c;
            continue;
        }
        if (inIdentifier) {
            if (c == QLatin1Char('"'))
                inIdentifier = false;
            out += c;
            continue;
        }
        // Only a ';' outside literals and identifiers is dropped; the one in 'a;b' is kept.
        if (c == QLatin1Char(';'))
            continue; // a terminator: statements are sent one at a time
        if (c == QLatin1Char('"')) {
            inIdentifier = true;
        } else if (c == QLatin1Char('\'')) {
            // Two quotes count as an empty literal only when a third quote does not follow, so '''
            // is left to the normal literal path, as a literal that opens with an apostrophe.
            const bool emptyLiteral = i + 1 < n && sql.at(i + 1) == QLatin1Char('\'')
                                      && (i + 2 >= n || sql.at(i + 2) != QLatin1Char('\''));
            // Example: x = '' becomes x = ' ' on Oracle; on other engines the first quote opens a
            // literal that the second quote closes at once.
            if (oracle && emptyLiteral) {
                // An empty literal: Oracle would store NULL.
                out += QLatin1String("' '");
                ++i;
                continue;
            }
            inLiteral = true;
        }
        out += c;
    }

    if (kind == db::EngineKind::dbMySQL)
        out.replace(QLatin1Char('\\'), QLatin1String("\\\\"));
    if (oracle)
        out = TDateTimeDB::UnquoteToDate(out);
    return out;
}

} // namespace q9::db
