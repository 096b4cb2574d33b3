#pragma once

#include <QString>
#include <QVariantList>

class QSqlDatabase;

namespace q9::db {

// Reads on MariaDB go through the text protocol. Some client library builds
// (libmariadb 10.11.18) decode DATE and DATETIME columns of a server-side
// prepared statement into invalid values, while the same SELECT sent as text
// reads them right. Writes keep their bound values: those are decoded by the
// server and are fine on every build.
class MariaDbText
{
public:
    // `sql` with each "?" outside quotes replaced by its value as a literal.
    // Strings and bytes travel as hex literals, so no value can change what
    // the statement does, whatever the server's SQL mode.
    static QString inlineValues(const QString &sql, const QVariantList &params);
    static QString literal(const QVariant &value);

    // A date and a date-time sent and read back the way the program reads;
    // empty when they come back as sent, else why the connection is refused
    // (with the client library's name and version). Logs a failure.
    static QString checkDateRoundTrip(QSqlDatabase &db);
    // "libmariadb.so.3 10.11.19" as loaded in this process, or "unknown".
    static QString clientLibrary();
};

} // namespace q9::db
