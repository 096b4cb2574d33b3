/*
 * Turns connection settings into a Qt SQL connection. target maps the stored fields to a driver,
 * host, port, database name and per-engine options. open applies these to a named QSqlDatabase,
 * reusing it when the driver matches and recreating it when it does not. MySQL connections must
 * also pass a date round-trip check, and a successful open may switch the process-wide date
 * dialect. remove closes and unregisters a name.
 */
#include "db/connectionbuilder.h"

#include "db/engines.h"
#include "db/mariadbtext.h"
#include "db/tconnectionq9.h"
#include "db/tdatetimedb.h"

#include <QFile>
#include <QSqlDatabase>
#include <QSqlError>

namespace q9::db {

void ConnectionBuilder::splitHost(const QString &text, QString *host, int *port)
{
    *host = text.trimmed();
    *port = -1;
    // The last ":" or "/" is the separator. For example, "srv:3050" and "srv/3050" both give host
    // "srv" and port 3050. With no separator, or one at position 0, the whole trimmed text is the
    // host.
    const qsizetype sep = std::max(host->lastIndexOf(QLatin1Char(':')),
                                   host->lastIndexOf(QLatin1Char('/')));
    if (sep <= 0)
        return;
    bool ok = false;
    const int value = host->mid(sep + 1).toInt(&ok);
    // A suffix that is not a number from 1 to 65535, such as "srv:abc", leaves the host whole and
    // the port at -1.
    if (ok && value > 0 && value <= 65535) {
        *port = value;
        host->truncate(sep);
    }
}

ConnectionTarget ConnectionBuilder::target(const TConnectionQ9 &settings)
{
    ConnectionTarget t;
    t.protocol = settings.Protocol;
    t.kind = Engines::kindForProtocol(settings.Protocol);
    t.driver = Engines::driverForProtocol(settings.Protocol);
    t.embedded = settings.Embedded;
    t.user = settings.UserName;
    t.password = settings.Password;
    t.databaseName = settings.DataBaseName;
    // Embedded connections ignore IPServidor.
    if (!t.embedded)
        splitHost(settings.IPServidor, &t.host, &t.port);

    switch (t.kind) {
    case EngineKind::dbFirebird:
        t.options = QStringLiteral("ISC_DPB_LC_CTYPE=UTF8");
        // An embedded Firebird database opens its file directly, so host and port are cleared.
        if (t.embedded) {
            t.host.clear();
            t.port = -1;
        }
        break;
    case EngineKind::dbMySQL:
        // A server that vanished must fail a statement, not hang it. An update
        // counts the rows it matched, as on Firebird, not only those it changed:
        // saving what did not change is not "row not found".
        t.options = QStringLiteral("MYSQL_OPT_CONNECT_TIMEOUT=5;MYSQL_OPT_READ_TIMEOUT=60;"
                                   "MYSQL_OPT_WRITE_TIMEOUT=60;CLIENT_FOUND_ROWS");
        break;
    case EngineKind::dbMSSQL:
        if (settings.Protocol == Engines::kMsSql) {
            // The host is folded into a connection string carried in the database name. For
            // example, host "srv" and database "q9" give "DRIVER={SQL
            // Server};SERVER=srv;DATABASE=q9".
            t.databaseName = QStringLiteral("DRIVER={SQL Server};SERVER=%1;DATABASE=%2")
                                 .arg(t.host, settings.DataBaseName);
            t.host.clear();
        } else {
            // ODBC: the data source name; user and password travel separately.
            t.host.clear();
        }
        break;
    case EngineKind::dbOracle:
        t.host.clear();
        break;
    }
    return t;
}

DbResult ConnectionBuilder::open(const QString &name, const TConnectionQ9 &settings,
                                 bool makeCurrent)
{
    const ConnectionTarget t = target(settings);
    if (!QSqlDatabase::isDriverAvailable(t.driver))
        return DbResult::failure(Engines::driverMissingText(t.protocol));
    if (t.embedded && !QFile::exists(t.databaseName))
        return DbResult::failure(kMissingFileText + t.databaseName);

    QSqlDatabase db;
    // An existing connection is reused only when its driver matches. The local handle is reset
    // before removeDatabase so that no copy keeps the old connection in use.
    if (QSqlDatabase::contains(name)) {
        db = QSqlDatabase::database(name, false);
        if (db.driverName() != t.driver) {
            db = QSqlDatabase();
            QSqlDatabase::removeDatabase(name);
        }
    }
    if (!db.isValid())
        db = QSqlDatabase::addDatabase(t.driver, name);
    // An open connection is closed first so that the new settings take effect.
    if (db.isOpen())
        db.close();

    db.setDatabaseName(t.databaseName);
    db.setHostName(t.host);
    db.setPort(t.port);
    db.setUserName(t.user);
    db.setPassword(t.password);
    db.setConnectOptions(t.options);
    if (!db.open())
        return DbResult::failure(db.lastError().text());
    if (t.kind == EngineKind::dbMySQL) {
        // Any text from checkDateRoundTrip fails the open. The connection is closed but stays
        // registered under its name.
        if (const QString wrong = MariaDbText::checkDateRoundTrip(db); !wrong.isEmpty()) {
            db.close();
            return DbResult::failure(wrong);
        }
    }
    if (makeCurrent)
        TDateTimeDB::setCurrent(t.kind);
    return DbResult::success();
}

void ConnectionBuilder::remove(const QString &name)
{
    if (!QSqlDatabase::contains(name))
        return;
    {
        // Scoped so that this handle is gone before removeDatabase runs.
        QSqlDatabase db = QSqlDatabase::database(name, false);
        db.close();
    }
    QSqlDatabase::removeDatabase(name);
}

} // namespace q9::db
