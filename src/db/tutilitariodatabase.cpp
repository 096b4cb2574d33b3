/*
 * Runs database maintenance through the TdmMain data module. It scans the fingerprint templates in
 * KV23 for wrong sizes, reads the schema version from KV00, and rebuilds an embedded Firebird file
 * with gbak. Otimiza calls prepareOptimisation, rebuild and reopen in that order.
 * prepareOptimisation counts the KV22 records, remembers the file and disconnects; rebuild copies,
 * backs up, restores, compares the record count on a separate connection and swaps files by
 * rename; reopen opens the connection again. m_records and m_file carry state from
 * prepareOptimisation to rebuild, and rebuild refuses to run while m_records is still -1.
 */
#include "db/tutilitariodatabase.h"

#include "core/errorlog.h"
#include "core/translate.h"
#include "db/tdmmain.h"
#include "db/tq9options.h"
#include "db/upgrade/databasebackup.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QStandardPaths>
#include <QUuid>

namespace q9::db {

namespace {

const QString kClass = QStringLiteral("TUtilitarioDataBase");
// These texts are untranslated and go into Optimisation::text; the form translates them when it
// shows them.
const QString kNotFound = QStringLiteral("Arquivo não encontrado.");
const QString kFailed = QStringLiteral("Erro durante execução da otimização do Banco de Dados");

// Runs gbak on files beside the database; the embedded engine needs no
// password, so none is ever on its command line.
bool runGbak(const QString &gbak, const QStringList &arguments, QString *error)
{
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // The child process gets the user name from ISC_USER, and any ISC_PASSWORD inherited from the
    // parent environment is removed.
    env.insert(QStringLiteral("ISC_USER"), QStringLiteral("SYSDBA"));
    env.remove(QStringLiteral("ISC_PASSWORD"));
    process.setProcessEnvironment(env);
    process.start(gbak, arguments);
    // Fails when the executable cannot be started at all; the error is then the process's own
    // message.
    if (!process.waitForStarted()) {
        *error = process.errorString();
        return false;
    }
    // Waits with no time limit, so the caller's thread blocks for the whole gbak run.
    process.waitForFinished(-1);
    // Success needs both a normal exit and exit code 0. Otherwise the error names the tool and its
    // first argument, e.g. "gbak -c: " followed by gbak's trimmed standard error.
    if (process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0)
        return true;
    *error = QStringLiteral("%1 %2: %3").arg(QFileInfo(gbak).fileName(), arguments.value(0),
                                             QString::fromLocal8Bit(process.readAllStandardError()).trimmed());
    return false;
}

// Opens the restored file on a connection of its own and counts its records.
ReadResult<qint64> recordsIn(const QString &file)
{
    // A fresh unique connection name keeps this check from sharing or replacing the program's own
    // connection.
    const QString name = QStringLiteral("q9-verify-") + QUuid::createUuid().toString(QUuid::Id128);
    ReadResult<qint64> result = ReadResult<qint64>::failure(QStringLiteral("cannot open ") + file);
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QIBASE"), name);
        db.setDatabaseName(file);
        db.setUserName(QStringLiteral("SYSDBA"));
        if (db.open()) {
            QSqlQuery query(db);
            // Counts the same table that prepareOptimisation counted, so rebuild can compare the
            // two numbers.
            if (query.exec(QStringLiteral("SELECT COUNT(*) FROM KV22")) && query.next())
                result = ReadResult<qint64>::row(query.value(0).toLongLong());
            else
                result = ReadResult<qint64>::failure(query.lastError().text());
            query.finish();
            db.close();
        } else {
            result = ReadResult<qint64>::failure(db.lastError().text());
        }
    }
    QSqlDatabase::removeDatabase(name);
    return result;
}

} // namespace

TUtilitarioDataBase::TUtilitarioDataBase(TdmMain &dm) : m_dm(dm) {}

// Type 3 templates count as corrupted below 380 bytes, and types 1 and 2 unless they are exactly
// 999 bytes. For example, a type 1 template of 998 bytes is corrupted. Any other type is never
// reported.
bool TUtilitarioDataBase::corrupted(int biometria, qsizetype length)
{
    if (biometria == 3)
        return length < 380;
    if (biometria == 1 || biometria == 2)
        return length != 999;
    return false;
}

QString TUtilitarioDataBase::finger(int biometria, int alfaa)
{
    // For type 3, the values 0 to 9 become the letters A to J (2 gives "C") and any other value is
    // shown as a number (12 gives "12"). For every other type, 0 gives "A" and anything else gives
    // "B".
    if (biometria == 3)
        return alfaa >= 0 && alfaa <= 9 ? QString(QChar(u'A' + alfaa)) : QString::number(alfaa);
    return alfaa == 0 ? QStringLiteral("A") : QStringLiteral("B");
}

TUtilitarioDataBase::CheckResult TUtilitarioDataBase::VerificaDigitais()
{
    // ok stays false unless the whole scan completes. The lines always start with the start time.
    CheckResult result;
    result.lines << core::Translate(QStringLiteral("Verificação iniciada em")) + QLatin1Char(' ')
                        + QDateTime::currentDateTime().toString(QStringLiteral("dd/MM/yyyy hh:mm:ss"));
    const ReadResult<QVariant> total = m_dm.QueryValue(QStringLiteral("SELECT COUNT(KV23_AT_COD) AS TOTALDIG FROM KV23"));
    // When the total cannot be read, the scan is skipped and only the start line and an error line
    // are returned.
    if (!total) {
        core::LogError(kClass, total.error, QStringLiteral("Verificar digitais"));
        result.lines << core::Translate(QStringLiteral("Erro ao executar rotina."));
        return result;
    }
    result.lines << total.value.toString() + QLatin1Char(' ') + core::Translate(QStringLiteral("digitais verificadas."));

    QStringList bad;
    // Rows are ordered by registration number, so the corrupted entries are listed in that order.
    const ReadResult<int> read = m_dm.ForEachRow(
        QStringLiteral("SELECT KV23_BN_TEMPLATE, KV23_ST_MATRICULA, KV23_FL_BIOMETRIA, KV23_BL_ALFAA, KV23_BL_MASTER "
                       "FROM KV23 ORDER BY KV23_ST_MATRICULA"),
        {}, [&](const QSqlRecord &row) {
            // The column indexes follow the SELECT order: 0 is the template, 1 the registration, 2
            // the biometric type, 3 the finger value and 4 the master flag.
            const int type = row.value(2).toInt();
            if (corrupted(type, row.value(0).toByteArray().size())) {
                // TranslateFill fills the three %s in order, and trimmed() drops the pattern's
                // leading space.
                bad << core::TranslateFill(QStringLiteral(" Matrícula: %s Tipo: %s Dedo: %s"),
                                           QStringList{row.value(1).toString(),
                                                       row.value(4).toInt() == 1 ? QStringLiteral("Master")
                                                                                 : QStringLiteral("Normal"),
                                                       finger(type, row.value(3).toInt())})
                           .trimmed();
            }
            return true;
        });
    if (!read) {
        // What was collected stays; the end never says the check succeeded.
        core::LogError(kClass, read.error, QStringLiteral("Verificar digitais"));
        result.lines << bad << core::Translate(QStringLiteral("Erro ao executar rotina."));
        return result;
    }
    if (bad.isEmpty()) {
        result.lines << core::Translate(QStringLiteral("Todas as digitais são válidas."));
    } else {
        result.lines << core::Translate(QStringLiteral("Foram encontradas digitais corrompidas no banco de dados:")) << bad;
    }
    result.lines << core::Translate(QStringLiteral("Processo concluído com sucesso."));
    result.ok = true;
    return result;
}

QStringList TUtilitarioDataBase::VersaoBanco()
{
    // Returns one error line when the version cannot be read. Otherwise it returns two lines: the
    // version number, and whether it equals TQ9Options::kCurrentVersion. Any other value, lower or
    // higher, gets the "desatualizado" text.
    const ReadResult<QVariant> version = m_dm.QueryValue(QStringLiteral("SELECT KV00_NR_VERSAO FROM KV00"));
    if (!version)
        return {core::Translate(QStringLiteral("Erro ao executar rotina."))};
    const int number = version.value.toInt();
    return {core::TranslateFill(QStringLiteral("A versão do seu banco de dados é %d"), {QString::number(number)}),
            core::Translate(number == TQ9Options::kCurrentVersion
                                ? QStringLiteral("Banco de dados está atualizado.")
                                : QStringLiteral("Atenção, seu banco de dados está desatualizado."))};
}

bool TUtilitarioDataBase::OtimizacaoDisponivel() const
{
    // An empty host name means a local file with no server named.
    return m_dm.engineKind() == EngineKind::dbFirebird && m_dm.database().hostName().isEmpty();
}

TUtilitarioDataBase::Optimisation TUtilitarioDataBase::Otimiza(const QString &gbak)
{
    Optimisation result;
    result.text = kFailed;
    if (!prepareOptimisation(&result.detail)) {
        // The connection is reopened even when preparation fails. reopen writes into the same
        // detail, so when both steps fail the log shows reopen's error.
        reopen(&result.detail);
    } else {
        result = rebuild(gbak);
        QString error;
        // A failed reopen turns a successful rebuild into a failure, but result.original still
        // names the file that was kept aside.
        if (!reopen(&error)) {
            result.ok = false;
            result.text = kFailed;
            result.detail = error;
        }
    }
    // Each failure is logged once, here, with its detail.
    if (!result.ok)
        core::LogError(kClass, result.detail, QStringLiteral("Otimização do banco de dados"));
    return result;
}

bool TUtilitarioDataBase::prepareOptimisation(QString *error)
{
    if (!OtimizacaoDisponivel()) {
        *error = QStringLiteral("only an embedded Firebird database is optimised here");
        return false;
    }
    const ReadResult<QVariant> records = m_dm.QueryValue(QStringLiteral("SELECT COUNT(*) FROM KV22"));
    if (!records) {
        *error = records.error;
        return false;
    }
    // Kept so that rebuild can compare it with the restored file's count.
    m_records = records.value.toLongLong();
    m_file = m_dm.database().databaseName();
    // The connection is closed so that the file is not held open while it is copied and later
    // renamed.
    m_dm.Disconnect();
    return true;
}

bool TUtilitarioDataBase::reopen(QString *error)
{
    // A connection opened meanwhile may still hold the file that was swapped out.
    m_dm.Disconnect();
    // The same connection settings are used again, so after the swap they point at the rebuilt
    // file, which now sits at the original path.
    QSqlDatabase db = m_dm.database();
    if (db.open())
        return true;
    *error = db.lastError().text();
    return false;
}

TUtilitarioDataBase::Optimisation TUtilitarioDataBase::rebuild(const QString &gbakPath)
{
    Optimisation result;
    result.text = kFailed;
    // An empty argument means gbak is looked up on the PATH; when it is not found the result is
    // empty, which the next check treats as missing.
    const QString gbak = gbakPath.isEmpty() ? QStandardPaths::findExecutable(QStringLiteral("gbak")) : gbakPath;
    const QString file = m_file;
    // m_records is below zero only while prepareOptimisation has not set it, so rebuild cannot run
    // before it.
    if (gbak.isEmpty() || !QFileInfo(gbak).isExecutable() || !QFileInfo::exists(file) || m_records < 0) {
        result.text = kNotFound;
        result.detail = QStringLiteral("gbak or the database file is missing");
        return result;
    }
    // Temporary files beside the database, under names no file has yet.
    const QString copy = DatabaseBackup::uniqueSibling(file, QStringLiteral("otimiza-copia"), QStringLiteral(".fdb"));
    const QString backup = DatabaseBackup::uniqueSibling(file, QStringLiteral("otimiza"), QStringLiteral(".fbk"));
    const QString restored = DatabaseBackup::uniqueSibling(file, QStringLiteral("otimiza"), QStringLiteral(".fdb"));
    QString error;
    // gbak works on a copy, and the original file is not touched until the swap.
    bool rebuilt = QFile::copy(file, copy);
    if (!rebuilt)
        error = QStringLiteral("cannot copy ") + file;
    // The && chain stops at the first failing step, so the restore runs only after the copy and
    // the backup succeed, and error keeps the first failure's text.
    rebuilt = rebuilt && runGbak(gbak, {QStringLiteral("-b"), QStringLiteral("-v"), copy, backup}, &error)
              && runGbak(gbak, {QStringLiteral("-c"), QStringLiteral("-v"), backup, restored}, &error);
    // The copy and the backup are deleted whatever happened; the restored file is kept until it is
    // verified.
    QFile::remove(copy);
    QFile::remove(backup);
    if (rebuilt) {
        const ReadResult<qint64> after = recordsIn(restored);
        if (!after)
            error = after.error;
        else if (after.value != m_records)
            error = QStringLiteral("the restored file holds %1 records instead of %2").arg(after.value).arg(m_records);
    }
    if (rebuilt && error.isEmpty()) {
        // Swapped by rename: the original stays beside it.
        result.original = DatabaseBackup::uniqueSibling(file, QStringLiteral("original"), QString());
        // If the first rename succeeds and the second fails, nothing is left at the original path,
        // so the check below moves the original back. If the first rename fails, the file never
        // moved.
        if (QFile::rename(file, result.original) && QFile::rename(restored, file)) {
            result.ok = true;
            result.text = QStringLiteral("Otimização do Banco de Dados executada com sucesso");
            return result;
        }
        error = QStringLiteral("cannot put the restored file in place");
        if (!QFileInfo::exists(file))
            QFile::rename(result.original, file);
    }
    result.detail = error;
    // Reached only on failure, so the new file is discarded. On success it was renamed into place
    // and returned above.
    QFile::remove(restored);
    return result;
}

} // namespace q9::db
