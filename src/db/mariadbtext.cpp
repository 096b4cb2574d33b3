/*
 * Writes MySQL/MariaDB statements with their parameter values inlined as literals, and checks when
 * connecting that dates survive a trip through the loaded client library. inlineValues walks the
 * statement, copies quoted spans untouched and hands each remaining "?" to literal in turn.
 * checkDateRoundTrip sends such text, compares what comes back and names the client library
 * through clientLibrary when the values differ.
 */
#include "db/mariadbtext.h"

#include "core/errorlog.h"
#include "db/sqlresult.h"

#include <QDateTime>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>

#include <dlfcn.h>

namespace q9::db {

namespace {

QString quoted(const QString &text)
{
    // Wraps without escaping: the only callers pass date and time strings built from fixed
    // formats, which hold no quote.
    return QLatin1Char('\'') + text + QLatin1Char('\'');
}

} // namespace

QString MariaDbText::literal(const QVariant &value)
{
    if (SendsNull(value))
        return QStringLiteral("NULL");
    switch (value.typeId()) {
    case QMetaType::Bool:
        return value.toBool() ? QStringLiteral("1") : QStringLiteral("0");
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Char:
    case QMetaType::SChar:
    case QMetaType::UChar:
        return value.toString();
    case QMetaType::Double:
    case QMetaType::Float:
        // Seventeen significant digits let a double read back as the same value, so 0.1 is written
        // as 0.10000000000000001.
        return QString::number(value.toDouble(), 'g', 17);
    case QMetaType::QDate:
        return quoted(value.toDate().toString(QStringLiteral("yyyy-MM-dd")));
    case QMetaType::QTime:
        return quoted(value.toTime().toString(QStringLiteral("HH:mm:ss.zzz")));
    case QMetaType::QDateTime:
        return quoted(value.toDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz")));
    case QMetaType::QByteArray:
        // Bytes go as a hex literal, so the bytes 0x01 0xFF become X'01ff' and no byte is read as
        // SQL.
        return QStringLiteral("X'") + QString::fromLatin1(value.toByteArray().toHex()) + QLatin1Char('\'');
    default: {
        const QByteArray utf8 = value.toString().toUtf8();
        // An empty string gets a plain empty literal instead of a hex one.
        if (utf8.isEmpty())
            return QStringLiteral("''");
        // A character literal (so it takes the column's collation), never parsed as text.
        return QStringLiteral("_utf8mb4 X'") + QString::fromLatin1(utf8.toHex()) + QLatin1Char('\'');
    }
    }
}

QString MariaDbText::inlineValues(const QString &sql, const QVariantList &params)
{
    QString out;
    out.reserve(sql.size() + 24 * params.size());
    // next indexes the parameter that the following placeholder takes; quote holds the open quote
    // character and is null outside quotes.
    qsizetype next = 0;
    QChar quote;
    for (qsizetype i = 0; i < sql.size(); ++i) {
        const QChar c = sql.at(i);
        if (!quote.isNull()) {
            out += c;
            // Only the same character closes the span, so a "?" or another kind of quote inside it
            // is copied as text.
            if (c == quote)
                quote = QChar();
            continue;
        }
        if (c == QLatin1Char('\'') || c == QLatin1Char('"') || c == QLatin1Char('`')) {
            quote = c;
            out += c;
        } else if (c == QLatin1Char('?') && next < params.size()) {
            out += literal(params.at(next++));
        } else {
            out += c;
        }
    }
    return out;
}

QString MariaDbText::clientLibrary()
{
    // The SQL plugin loaded the client library; ask that copy, not another.
    for (const char *name : {"libmariadb.so.3", "libmysqlclient.so.21"}) {
        // RTLD_NOLOAD returns a handle only for a library already in the process, so nothing new
        // is loaded; dlclose then gives back the reference this dlopen took.
        void *lib = dlopen(name, RTLD_NOW | RTLD_NOLOAD);
        if (!lib)
            continue;
        using Info = const char *(*)();
        const auto info = reinterpret_cast<Info>(dlsym(lib, "mysql_get_client_info"));
        const QString version = info ? QString::fromLatin1(info()) : QStringLiteral("?");
        dlclose(lib);
        return QString::fromLatin1(name) + QLatin1Char(' ') + version;
    }
    return QStringLiteral("unknown");
}

QString MariaDbText::checkDateRoundTrip(QSqlDatabase &db)
{
    const QDateTime sentDateTime(QDate(2024, 2, 29), QTime(13, 45, 30, 123));
    const QDate sentDate(2023, 12, 31);
    QSqlQuery query(db);
    query.setForwardOnly(true);
    // Built with inlineValues and run with exec instead of prepare, so the values travel as text
    // the way the program's reads do; DATETIME(3) keeps the milliseconds, so the comparison can be
    // exact.
    const QString sql = inlineValues(QStringLiteral("SELECT CAST(? AS DATETIME(3)), CAST(? AS DATE)"),
                                     {sentDateTime, sentDate});
    QString problem;
    if (!query.exec(sql) || !query.next()) {
        problem = query.lastError().text();
    } else {
        const QDateTime readDateTime = query.value(0).toDateTime();
        const QDate readDate = query.value(1).toDate();
        // Any difference, including an invalid value read back, refuses the connection.
        if (readDateTime != sentDateTime || readDate != sentDate)
            problem = QStringLiteral("sent %1 and %2, read %3 and %4")
                          .arg(sentDateTime.toString(Qt::ISODateWithMs), sentDate.toString(Qt::ISODate),
                               readDateTime.isValid() ? readDateTime.toString(Qt::ISODateWithMs)
                                                      : QStringLiteral("an invalid date-time"),
                               readDate.isValid() ? readDate.toString(Qt::ISODate) : QStringLiteral("an invalid date"));
    }
    if (problem.isEmpty())
        return {};
    const QString text = QStringLiteral("The MariaDB client library %1 does not read dates back as they were "
                                        "stored (%2); the connection is refused so that no date is lost.")
                             .arg(clientLibrary(), problem);
    core::LogError(QStringLiteral("TdmMain"), text, QString());
    return text;
}

} // namespace q9::db
