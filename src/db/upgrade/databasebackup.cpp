/*
 * Makes a copy of the database before its schema changes and reports it as a Result carrying ok,
 * the copy's path and a failure text. Make chooses the path: an embedded Firebird file is copied
 * beside itself and checked by SHA-256 digest, while a server database is dumped by its engine's
 * tool into the user data directory. copyEmbedded closes the shared connection from TdmMain and
 * reopens it, so any query open on it must be finished before Make is called. uniqueSibling gives
 * each new copy a name that no file has yet.
 */
#include "db/upgrade/databasebackup.h"

#include "core/paths.h"
#include "db/tdmmain.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QSqlDatabase>
#include <QSqlError>
#include <QStandardPaths>

namespace q9::db {

namespace {

// Returns the file's SHA-256 digest, or an empty array with *error set; a real digest is never
// empty, so callers test isEmpty() for failure.
QByteArray digestOf(const QString &path, QString *error)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        *error = file.errorString();
        return {};
    }
    QCryptographicHash hash(QCryptographicHash::Sha256);
    if (!hash.addData(&file)) {
        *error = QStringLiteral("cannot read ") + path;
        return {};
    }
    return hash.result();
}

} // namespace

QString DatabaseBackup::uniqueSibling(const QString &file, const QString &label, const QString &suffix)
{
    // For example, file "/d/q9.fdb", label "v1" and suffix ".bak" first try "/d/q9.fdb.v1.bak",
    // then "/d/q9.fdb.v1.2.bak", "/d/q9.fdb.v1.3.bak" and so on until one does not exist.
    QString name = QStringLiteral("%1.%2%3").arg(file, label, suffix);
    for (int n = 2; QFileInfo::exists(name); ++n)
        name = QStringLiteral("%1.%2.%3%4").arg(file, label).arg(n).arg(suffix);
    return name;
}

bool DatabaseBackup::sameContent(const QString &a, const QString &b, QString *error)
{
    // *error is written only when a file cannot be read or the digests differ; on a match it is
    // left as it was.
    const QByteArray first = digestOf(a, error);
    if (first.isEmpty())
        return false;
    const QByteArray second = digestOf(b, error);
    if (second.isEmpty())
        return false;
    if (first != second)
        *error = QStringLiteral("the copy differs from the database");
    return first == second;
}

bool DatabaseBackup::isEmbedded(TdmMain &dm)
{
    // No host name on a Firebird connection means the database is a local file opened in-process,
    // which can be copied directly.
    return dm.engineKind() == EngineKind::dbFirebird && dm.database().hostName().isEmpty();
}

DatabaseBackup::Result DatabaseBackup::Make(TdmMain &dm, const QString &label)
{
    if (isEmbedded(dm))
        return copyEmbedded(dm, label);
    return dumpServer(dm, label);
}

DatabaseBackup::Result DatabaseBackup::copyEmbedded(TdmMain &dm, const QString &label)
{
    Result result;
    QSqlDatabase db = dm.database();
    const QString file = db.databaseName();
    // A start that failed at a step and is tried again (the service retries)
    // keeps the copy taken before the first try: that is the untouched one.
    const QString first = QStringLiteral("%1.%2.bak").arg(file, label);
    if (QFileInfo::exists(first)) {
        result.ok = true;
        result.path = first;
        return result;
    }
    // Only the first copy under this label is reused; when it does not exist, uniqueSibling may
    // still add ".2" if some other file is in the way.
    result.path = uniqueSibling(file, label, QStringLiteral(".bak"));
    // Closed, the engine has written every page to the file.
    db.close();
    if (!QFile::copy(file, result.path))
        result.failure = QStringLiteral("cannot copy %1 to %2").arg(file, result.path);
    else if (sameContent(file, result.path, &result.failure))
        result.ok = true;
    // A copy that failed or does not match is deleted, so a leftover ".bak" under the label always
    // comes from a successful run.
    if (!result.ok)
        QFile::remove(result.path);
    // The connection is reopened whatever happened to the copy. A reopen failure turns a good copy
    // into a failure but keeps the file, and it does not overwrite an earlier copy error.
    if (!db.open() && result.ok) {
        result.ok = false;
        result.failure = db.lastError().text();
    }
    return result;
}

DatabaseBackup::Result DatabaseBackup::dumpServer(TdmMain &dm, const QString &label)
{
    Result result;
    const QSqlDatabase db = dm.database();
    const bool mysql = dm.engineKind() == EngineKind::dbMySQL;
    const QString tool = QStandardPaths::findExecutable(mysql ? QStringLiteral("mysqldump") : QStringLiteral("gbak"));
    if (tool.isEmpty()) {
        result.failure = QStringLiteral("the backup tool %1 is not installed").arg(mysql ? "mysqldump" : "gbak");
        return result;
    }
    const QString base = core::Paths::userDataDir() + QFileInfo(db.databaseName()).completeBaseName();
    result.path = uniqueSibling(base, label, mysql ? QStringLiteral(".sql") : QStringLiteral(".fbk"));
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    QStringList arguments;
    // A port of 0 or less means none was set, so the engine's usual default port is used.
    const int port = db.port() > 0 ? db.port() : (mysql ? 3306 : 3050);
    if (mysql) {
        env.insert(QStringLiteral("MYSQL_PWD"), db.password());
        arguments << QStringLiteral("--single-transaction") << QStringLiteral("--routines")
                  << QStringLiteral("-h") << db.hostName() << QStringLiteral("-P") << QString::number(port)
                  << QStringLiteral("-u") << db.userName() << QStringLiteral("--result-file=") + result.path
                  << db.databaseName();
    } else {
        env.insert(QStringLiteral("ISC_USER"), db.userName());
        env.insert(QStringLiteral("ISC_PASSWORD"), db.password());
        // gbak's "-b" makes a backup. The source is given in the "host/port:path" form, and the
        // output path is the last argument.
        arguments << QStringLiteral("-b")
                  << QStringLiteral("%1/%2:%3").arg(db.hostName()).arg(port).arg(db.databaseName()) << result.path;
    }
    QProcess process;
    process.setProcessEnvironment(env);
    process.start(tool, arguments);
    // A timeout of -1 blocks until the tool exits. If the process never starts, this returns false
    // and the failure branch below reports it.
    const bool finished = process.waitForFinished(-1);
    if (!finished || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        result.failure = QStringLiteral("%1 failed: %2").arg(QFileInfo(tool).fileName(),
                                                           QString::fromLocal8Bit(process.readAllStandardError()).trimmed());
        // A partly written dump is removed so that it cannot be taken for a good backup.
        QFile::remove(result.path);
        return result;
    }
    // A tool that exits with 0 but writes nothing is still reported as a failure.
    result.ok = QFileInfo(result.path).size() > 0;
    if (!result.ok)
        result.failure = QStringLiteral("the backup file is empty");
    return result;
}

} // namespace q9::db
