#pragma once

#include "db/schema/dbresult.h"

#include <QString>

class QSqlDatabase;

namespace q9::db {

// Where a Firebird database lives. An empty host means the embedded engine:
// path is a local file opened in-process, with no server and no password.
struct FirebirdTarget
{
    QString host;          // empty: embedded
    int port = 3050;
    QString path;          // file path (on the server's machine when host is set)
    QString user = QStringLiteral("SYSDBA");
    QString password;      // not needed by the embedded engine
};

// A MariaDB/MySQL server reached over TCP, for creating and dropping databases.
struct MySqlServer
{
    QString host;
    int port = 3306;
    QString user;
    QString password;
};

// Creates and drops empty databases: Firebird 3 through the client library
// (CREATE DATABASE is not a DSQL statement a driver can prepare) and MariaDB
// through the QMYSQL driver. Results carry an error text; nothing throws.
//
// Embedded Firebird on Debian 12 (firebird3.0-server-core + libfbclient2):
// - libfbclient loads the engine plugin (libEngine12.so) from
//   /usr/lib/x86_64-linux-gnu/firebird/3.0/plugins when the connection string
//   is a bare local path; Qt's QIBASE driver opens such a path the same way.
// - The engine keeps its lock tables in /tmp/firebird (or $FIREBIRD_LOCK),
//   which must be writable by the process. The directory is shared with a
//   Firebird server on the same machine; two processes that open one file must
//   use the same lock directory, or the file is corrupted. The Debian package
//   creates it firebird:firebird 0770, so a desktop user must be in the
//   "firebird" group (or run with FIREBIRD_LOCK pointing to a private folder
//   and never share the file with a server). Without access the engine says
//   "operating system directive access failed"; the result then adds a hint.
// - The database file and its folder must be writable by the process; no
//   password is checked, the user name only sets the owner.
class DatabaseCreator
{
public:
    static constexpr int kPageSize = 8192;

    // CREATE DATABASE with page size 8192 and default character set UTF8.
    // Fails when the file already exists.
    static DbResult createFirebird(const FirebirdTarget &target);
    // Attaches and drops the database (deletes its file). For tests and clean-up.
    static DbResult dropFirebird(const FirebirdTarget &target);
    // An embedded file that another process has open: the engine in that
    // process holds it exclusively, and refuses this one with
    // isc_already_opened under an I/O "lock" error. Qt's driver keeps only the
    // text and SQLCODE (-902, shared by most failed opens), so this attaches
    // once more to read the engine's own code. False when the file opens.
    static bool heldByAnotherProcess(const FirebirdTarget &target);

    // The connection string the client library and QIBASE take:
    // "path" (embedded) or "host/port:path" (server).
    static QString firebirdConnectString(const FirebirdTarget &target);
    // The CREATE DATABASE statement for target, quotes doubled; empty when the
    // target is invalid (error then says why).
    static QString createDatabaseStatement(const FirebirdTarget &target, QString *error = nullptr);

    // CREATE/DROP DATABASE on a server; the name cannot be bound, so it must be
    // an identifier [A-Za-z0-9_]{1,64}. New databases use utf8mb4.
    static DbResult createMySql(const MySqlServer &server, const QString &name);
    static DbResult dropMySql(const MySqlServer &server, const QString &name);
    // The same through an already open QMYSQL/QMARIADB connection.
    static DbResult createMySql(QSqlDatabase &connection, const QString &name);
    static DbResult dropMySql(QSqlDatabase &connection, const QString &name);

    // Where the embedded engine keeps its lock files: $FIREBIRD_LOCK or /tmp/firebird.
    static QString embeddedLockDir();

    static bool isValidMySqlName(const QString &name);
    static QString validateFirebirdTarget(const FirebirdTarget &target); // empty when valid
};

} // namespace q9::db
