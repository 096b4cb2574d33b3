/*
 * Creates and drops empty Firebird and MySQL/MariaDB databases, checking every input first.
 * Firebird work calls the client library directly: validateFirebirdTarget gates each attach and
 * create, and firebirdConnectString builds the string both use. Failures return the engine's
 * status text, with a lock-directory hint for the embedded engine. MySQL work runs one statement
 * through an open QSqlDatabase or through a short-lived connection that withMySqlServer opens and
 * removes. Database names are pattern-checked because they are pasted into the statement.
 */
#include "db/schema/databasecreator.h"

#include "db/schema/firebirdstatus.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QUuid>


namespace q9::db {

namespace {

QString quoted(const QString &text)
{
    // Doubles each single quote so the text stays one literal: it's becomes 'it''s'.
    QString doubled = text;
    doubled.replace(QLatin1Char('\''), QStringLiteral("''"));
    return QLatin1Char('\'') + doubled + QLatin1Char('\'');
}

bool hasControlCharacters(const QString &text)
{
    for (QChar c : text) {
        if (c.unicode() < 0x20 || c.unicode() == 0x7f)
            return true;
    }
    return false;
}

// Opens a short-lived connection of its own, so callers need no open database.
template <typename Fn>
DbResult withMySqlServer(const MySqlServer &server, Fn &&fn)
{
    // A UUID makes the connection name unique, so concurrent calls do not replace each other's
    // registered connection.
    const QString name = QStringLiteral("q9creator-") + QUuid::createUuid().toString(QUuid::Id128);
    DbResult result;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QMYSQL"), name);
        if (!db.isValid()) {
            result = DbResult::failure(QStringLiteral("The QMYSQL driver is not available"));
        } else {
            db.setHostName(server.host);
            db.setPort(server.port);
            db.setUserName(server.user);
            db.setPassword(server.password);
            if (!db.open())
                result = DbResult::failure(db.lastError().text());
            else
                result = fn(db);
            db.close();
        }
    }
    QSqlDatabase::removeDatabase(name);
    return result;
}

DbResult execMySql(QSqlDatabase &connection, const QString &sql)
{
    if (!connection.isOpen())
        return DbResult::failure(QStringLiteral("The connection is not open"), sql);
    QSqlQuery query(connection);
    if (!query.exec(sql))
        return DbResult::failure(query.lastError().text(), sql);
    return DbResult::success();
}

// The engine's own message ("operating system directive access failed ...
// /tmp/firebird/") does not say what to do about it.
QString withLockHint(const FirebirdTarget &target, QString error)
{
    // Server targets keep the message as it is, since the lock directory matters only to the
    // embedded engine in this process.
    if (!target.host.isEmpty())
        return error;
    const QFileInfo lockDir(DatabaseCreator::embeddedLockDir());
    // The hint is added only when the directory exists and cannot be written; a missing directory
    // adds nothing.
    if (lockDir.exists() && !lockDir.isWritable()) {
        error += QStringLiteral(" (the Firebird lock directory %1 is not writable: join the "
                                "group that owns it or set FIREBIRD_LOCK)")
                     .arg(QDir::toNativeSeparators(lockDir.filePath()));
    }
    return error;
}

// Attaches as target's user; false with the engine's status when refused.
bool attach(const FirebirdTarget &target, ISC_STATUS *status, isc_db_handle *db)
{
    // Database parameter buffer: a version byte, then the user name, and the password only when
    // one is set.
    QByteArray dpb;
    dpb.append(static_cast<char>(isc_dpb_version1));
    firebird::appendDpb(dpb, isc_dpb_user_name, target.user.toUtf8());
    if (!target.password.isEmpty())
        firebird::appendDpb(dpb, isc_dpb_password, target.password.toUtf8());
    const QByteArray path = DatabaseCreator::firebirdConnectString(target).toUtf8();
    return isc_attach_database(status, 0, path.constData(), db, static_cast<short>(dpb.size()),
                               dpb.constData())
           == 0;
}

} // namespace

bool DatabaseCreator::heldByAnotherProcess(const FirebirdTarget &target)
{
    // Server targets and invalid ones answer false without attaching.
    if (!target.host.isEmpty() || !validateFirebirdTarget(target).isEmpty())
        return false;
    ISC_STATUS_ARRAY status{};
    isc_db_handle db = 0;
    // A successful attach shows that no other process holds the file, so it detaches at once and
    // ignores any detach error.
    if (attach(target, status, &db)) {
        ISC_STATUS_ARRAY detachStatus{};
        isc_detach_database(detachStatus, &db);
        return false;
    }
    // Only isc_already_opened in the status counts; any other refusal, such as a missing file,
    // answers false.
    return firebird::holdsCode(status, {isc_already_opened});
}

QString DatabaseCreator::embeddedLockDir()
{
    const QString configured = qEnvironmentVariable("FIREBIRD_LOCK");
    return configured.isEmpty() ? QStringLiteral("/tmp/firebird") : configured;
}

QString DatabaseCreator::validateFirebirdTarget(const FirebirdTarget &target)
{
    // Checks run in order and the first failure is returned; a path of only whitespace counts as
    // empty.
    if (target.path.trimmed().isEmpty())
        return QStringLiteral("The database path is empty");
    if (target.path.size() > 1024 || hasControlCharacters(target.path))
        return QStringLiteral("The database path is not valid");
    // The client library reads "name:rest" as a remote host; an embedded path
    // with a colon would silently go to the network.
    if (target.host.isEmpty() && target.path.contains(QLatin1Char(':')))
        return QStringLiteral("A local database path cannot contain ':'");
    if (!target.host.isEmpty()) {
        // A host is either a name of up to 253 characters starting with a letter or digit, or an
        // IPv6 address in brackets; the port is checked only for server targets.
        static const QRegularExpression hostPattern(
            QStringLiteral("^(?:[A-Za-z0-9](?:[A-Za-z0-9.-]{0,252})|\\[[0-9A-Fa-f:.]{2,45}\\])$"));
        if (!hostPattern.match(target.host).hasMatch())
            return QStringLiteral("The server name is not valid");
        if (target.port < 1 || target.port > 65535)
            return QStringLiteral("The server port is not valid");
    }
    // One to 63 characters: first a letter or underscore, then letters, digits, underscores or
    // dollar signs, so SYSDBA passes.
    static const QRegularExpression userPattern(QStringLiteral("^[A-Za-z_][A-Za-z0-9_$]{0,62}$"));
    if (!userPattern.match(target.user).hasMatch())
        return QStringLiteral("The user name is not valid");
    // The limit counts UTF-8 bytes, the form the password is sent in, so 128 two-byte characters
    // (256 bytes) fail.
    if (target.password.toUtf8().size() > 255 || hasControlCharacters(target.password))
        return QStringLiteral("The password is not valid");
    return {};
}

QString DatabaseCreator::firebirdConnectString(const FirebirdTarget &target)
{
    if (target.host.isEmpty())
        return target.path;
    // For example, host srv, port 3050 and path /data/a.fdb give srv/3050:/data/a.fdb.
    return QStringLiteral("%1/%2:%3").arg(target.host).arg(target.port).arg(target.path);
}

QString DatabaseCreator::createDatabaseStatement(const FirebirdTarget &target, QString *error)
{
    const QString invalid = validateFirebirdTarget(target);
    // error is written on success too, so in that case it comes back empty.
    if (error)
        *error = invalid;
    if (!invalid.isEmpty())
        return {};
    // For an embedded /data/a.fdb with no password this gives: CREATE DATABASE '/data/a.fdb' USER
    // 'SYSDBA' PAGE_SIZE 8192 DEFAULT CHARACTER SET UTF8.
    QString sql = QStringLiteral("CREATE DATABASE %1 USER %2")
                      .arg(quoted(firebirdConnectString(target)), quoted(target.user));
    if (!target.password.isEmpty())
        sql += QStringLiteral(" PASSWORD %1").arg(quoted(target.password));
    sql += QStringLiteral(" PAGE_SIZE %1 DEFAULT CHARACTER SET UTF8").arg(kPageSize);
    return sql;
}

DbResult DatabaseCreator::createFirebird(const FirebirdTarget &target)
{
    QString error;
    const QString sql = createDatabaseStatement(target, &error);
    if (sql.isEmpty())
        return DbResult::failure(error);

    ISC_STATUS_ARRAY status{};
    isc_db_handle db = 0;
    isc_tr_handle tr = 0;
    const QByteArray utf8 = sql.toUtf8();
    // Both handles start at zero because no database exists yet; a success can leave db holding an
    // attachment, which is detached below.
    if (isc_dsql_execute_immediate(status, &db, &tr, 0, utf8.constData(), SQL_DIALECT_V6,
                                   nullptr)) {
        // The statement text holds the password: report it without.
        return DbResult::failure(withLockHint(target, firebird::statusText(status)),
                                 QStringLiteral("CREATE DATABASE %1")
                                     .arg(quoted(firebirdConnectString(target))));
    }
    ISC_STATUS_ARRAY detachStatus{};
    if (db && isc_detach_database(detachStatus, &db))
        return DbResult::failure(firebird::statusText(detachStatus));
    return DbResult::success();
}

DbResult DatabaseCreator::dropFirebird(const FirebirdTarget &target)
{
    const QString invalid = validateFirebirdTarget(target);
    if (!invalid.isEmpty())
        return DbResult::failure(invalid);

    ISC_STATUS_ARRAY status{};
    isc_db_handle db = 0;
    if (!attach(target, status, &db))
        return DbResult::failure(withLockHint(target, firebird::statusText(status)));
    // After a failed drop the handle is detached here; the drop's error is returned and any detach
    // error is discarded.
    if (isc_drop_database(status, &db)) {
        const QString error = firebird::statusText(status);
        ISC_STATUS_ARRAY detachStatus{};
        isc_detach_database(detachStatus, &db);
        return DbResult::failure(error);
    }
    return DbResult::success();
}

bool DatabaseCreator::isValidMySqlName(const QString &name)
{
    // Only letters, digits and underscores are allowed, so the name cannot close the backticks it
    // is placed in.
    static const QRegularExpression pattern(QStringLiteral("^[A-Za-z0-9_]{1,64}$"));
    return pattern.match(name).hasMatch();
}

DbResult DatabaseCreator::createMySql(QSqlDatabase &connection, const QString &name)
{
    if (!isValidMySqlName(name))
        return DbResult::failure(QStringLiteral("The database name is not valid"));
    return execMySql(connection,
                     QStringLiteral("CREATE DATABASE `%1` CHARACTER SET utf8mb4 "
                                    "COLLATE utf8mb4_unicode_ci")
                         .arg(name));
}

DbResult DatabaseCreator::dropMySql(QSqlDatabase &connection, const QString &name)
{
    if (!isValidMySqlName(name))
        return DbResult::failure(QStringLiteral("The database name is not valid"));
    return execMySql(connection, QStringLiteral("DROP DATABASE `%1`").arg(name));
}

DbResult DatabaseCreator::createMySql(const MySqlServer &server, const QString &name)
{
    if (!isValidMySqlName(name))
        return DbResult::failure(QStringLiteral("The database name is not valid"));
    // Checked here as well, so a bad name fails before any connection is opened; the inner
    // overload checks it again.
    return withMySqlServer(server, [&](QSqlDatabase &db) { return createMySql(db, name); });
}

DbResult DatabaseCreator::dropMySql(const MySqlServer &server, const QString &name)
{
    if (!isValidMySqlName(name))
        return DbResult::failure(QStringLiteral("The database name is not valid"));
    return withMySqlServer(server, [&](QSqlDatabase &db) { return dropMySql(db, name); });
}

} // namespace q9::db
