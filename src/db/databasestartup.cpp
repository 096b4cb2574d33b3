/*
 * Brings the database up at start. Open creates the default embedded Firebird file when it is
 * missing and otherwise connects. It then upgrades the schema, checks that all tables exist,
 * clears the data when the process asks for it, and makes sure a read-only default output
 * configuration exists. Creation, connection and upgrade failures go through reportFailure, which
 * logs them and, when interactive, offers to restore the default settings unless another process
 * holds the embedded file. Missing tables get their own error box. Failures of clearing and of the
 * output configuration are only logged and still leave the outcome open.
 */
#include "db/databasestartup.h"

#include "core/errorlog.h"
#include "core/notifier.h"
#include "core/paths.h"
#include "core/processinfo.h"
#include "core/translate.h"
#include "db/schema/databasecreator.h"
#include "db/schema/schema.h"
#include "db/tconnectionq9.h"
#include "db/tdmmain.h"
#include "db/tq9options.h"
#include "db/upgrade/schemaupgrade.h"

#include <QFileInfo>
#include <QSqlDatabase>

namespace q9::db {

namespace {

// A file in use is not a wrong configuration: resetting the settings would
// only lose the user's connection.
void reportFailure(const QString &error, bool fileInUse, bool interactive)
{
    // Logged even when nobody is there to see a box.
    core::LogError(QStringLiteral("EDatabaseError"), error, QStringLiteral("Conectando ao banco"));
    if (!interactive)
        return;
    if (fileInUse) {
        core::fncMensagem(DatabaseStartup::kFileInUseText, core::BoxKind::WarningOk);
        return;
    }
    // The engine's error is shown as it came, between the translated lines.
    const QString question = core::Translate(QStringLiteral("Ocorreu uma falha de conexão com o Banco de Dados.")) + QChar(13)
                             + core::Translate(QStringLiteral("Mensagem:")) + QChar(' ') + error + QChar(13)
                             + core::Translate(QStringLiteral("Deseja restaurar a configuração padrão?"));
    // A Yes rewrites the stored settings to their defaults; this start still ends in failure.
    if (core::showMessage(question, core::BoxKind::InfoYesNo) == core::BoxButton::Yes)
        TConnectionQ9().RestoreDefaults();
}

} // namespace

bool DatabaseStartup::embeddedFileInUse(const TConnectionQ9 &settings)
{
    // Only an existing embedded file can be held by another process; a server connection or a
    // missing file is never reported as in use.
    if (!settings.Embedded || !QFileInfo::exists(settings.DataBaseName))
        return false;
    FirebirdTarget target;
    target.path = settings.DataBaseName; // the embedded engine checks no user
    return DatabaseCreator::heldByAnotherProcess(target);
}

bool DatabaseStartup::needsEmbeddedCreation(const TConnectionQ9 &settings)
{
    // Only the default file under the user data directory is created automatically. A missing
    // custom path goes on to Connect and fails there.
    return settings.Embedded &&
           settings.DataBaseName == core::Paths::userDataDir() + TConnectionQ9::kDefaultDatabase &&
           !QFileInfo::exists(settings.DataBaseName);
}

DbResult DatabaseStartup::CreateEmbeddedDatabase(TdmMain &dm, const QString &path)
{
    // The directory must exist before the file can be created in it.
    core::Paths::ensureDir(QFileInfo(path).absolutePath());
    FirebirdTarget target;
    target.path = path;
    DbResult result = DatabaseCreator::createFirebird(target);
    if (!result)
        return result;
    result = dm.Connect();
    if (result) {
        QSqlDatabase db = QSqlDatabase::database(dm.connectionName(), false);
        // The schema is built with Firebird's dialect on the connection that dm has just opened.
        result = Schema::create(db, EngineKind::dbFirebird);
    }
    if (result) {
        // Records the current schema version in KV00.
        const ExecResult row = dm.ExecSQL(QStringLiteral("INSERT INTO KV00 (KV00_NR_VERSAO) VALUES (?)"),
                                          {TQ9Options::kCurrentVersion});
        if (!row)
            result = DbResult::failure(row.error);
    }
    if (!result) {
        // Never leave a half-built database for the next start to trust.
        QSqlDatabase::database(dm.connectionName(), false).close();
        DatabaseCreator::dropFirebird(target);
        core::LogError(QStringLiteral("EDatabaseError"), result.error, result.statement);
    } else {
        core::LogText(QStringLiteral("Banco de dados criado em: ") + path);
    }
    return result;
}

QString DatabaseStartup::allFunctions()
{
    QString list;
    // Gives ":00:01" through ":99", 300 characters in all: every number from 0 to 99, each written
    // with two digits.
    for (int i = 0; i < 100; ++i)
        list += QStringLiteral(":%1").arg(i, 2, 10, QLatin1Char('0'));
    return list;
}

ExecResult DatabaseStartup::EnsureDefaultOutputConfiguration(TdmMain &dm)
{
    // Removes only the editable row with code 1; read-only rows remain.
    const ExecResult removed = dm.ExecSQL(
        QStringLiteral("DELETE FROM KV17 WHERE KV17_AT_COD = 1 and KV17_BL_READONLY = 0"));
    if (!removed)
        return removed;
    const ReadResult<bool> none = dm.IsEmptyResult(
        QStringLiteral("SELECT KV17_AT_COD FROM KV17 WHERE KV17_BL_READONLY = 1"));
    if (!none)
        return ExecResult::failure(none.error);
    // If a read-only row already exists, nothing is inserted and the result is success with 0
    // rows.
    if (!none.value)
        return ExecResult::success(0);
    const QString dir = core::Paths::userDataDir();
    // Both paths are absolute under the user data directory. The row is inserted as read-only with
    // types 255.
    return dm.ExecSQL(
        QStringLiteral("INSERT INTO KV17 (KV17_ST_DESCRICAO, KV17_ST_LOCAL, KV17_ST_LAYOUT, "
                       "KV17_ST_FUNCOES, KV17_FL_TIPOS, KV17_BL_SECINC, KV17_BL_READONLY, "
                       "KV17_BL_NAOGIROU) VALUES (?, ?, ?, ?, 255, 0, 1, 0)"),
        {QStringLiteral("VelmarQ9 (Padrão)"), QString(dir + QStringLiteral("MeusArquivosSaida/Registros.txt")),
         QString(dir + QStringLiteral("MeusLayouts/PadraoQ9.layQ9")), allFunctions()});
}

DatabaseStartup::Outcome DatabaseStartup::Open(TdmMain &dm, bool interactive, const UpgradeProgress &progress)
{
    Outcome outcome;
    const TConnectionQ9 settings;
    if (needsEmbeddedCreation(settings)) {
        const DbResult created = CreateEmbeddedDatabase(dm, settings.DataBaseName);
        if (!created) {
            outcome.error = created.error;
            reportFailure(outcome.error, false, interactive);
            return outcome;
        }
        outcome.createdDatabase = true;
    } else {
        const DbResult connected = dm.Connect();
        if (!connected) {
            outcome.error = connected.error;
            // Checked only after Connect has failed, to tell a locked file apart from a wrong
            // configuration.
            outcome.fileInUse = embeddedFileInUse(settings);
            reportFailure(outcome.error, outcome.fileInUse, interactive);
            return outcome;
        }
    }

    SchemaUpgrade::Options upgrade;
    upgrade.progress = progress;
    if (interactive) {
        // Only an interactive start can agree to upgrade without a backup, and the box defaults to
        // No.
        upgrade.proceedWithoutBackup = [](const QString &) {
            return core::fncMensagem(DatabaseStartup::kUpgradeWithoutBackupText, core::BoxKind::WarningYesNoDefaultNo)
                   == core::BoxButton::Yes;
        };
    }
    const SchemaUpgrade::Outcome upgraded = SchemaUpgrade::UpgradeSchema(dm, upgrade);
    if (!upgraded.ok) {
        outcome.error = upgraded.error;
        reportFailure(outcome.error, false, interactive);
        // Closed so that a failed upgrade leaves no open connection behind.
        QSqlDatabase::database(dm.connectionName(), false).close();
        return outcome;
    }

    const ReadResult<QStringList> missing = dm.CheckTables();
    // A failed check and a non-empty list are handled alike; the shown list holds either the
    // missing table names or the error text.
    if (!missing || !missing.value.isEmpty()) {
        const QString list = missing ? missing.value.join(QStringLiteral(", ")) : missing.error;
        if (interactive)
            core::showMessage(core::Translate(kMissingTablesText) + list, core::BoxKind::ErrorOk);
        core::LogError(QStringLiteral("EDatabaseError"), kTableNotFound, list);
        QSqlDatabase::database(dm.connectionName(), false).close();
        outcome.error = kTableNotFound;
        return outcome;
    }

    // A failure to clear is logged, and the start goes on.
    if (core::ProcessInfo::clearDatabaseRequested()) {
        const ExecResult cleared = dm.ClearDatabase();
        if (!cleared)
            core::LogError(QStringLiteral("EDatabaseError"), cleared.error, QStringLiteral("CLEARDATABASE"));
    }

    const ExecResult output = EnsureDefaultOutputConfiguration(dm);
    if (!output)
        core::LogError(QStringLiteral("EDatabaseError"), output.error,
                       QStringLiteral("Configuração de saída padrão"));
    // Reached even when the output configuration could not be written.
    outcome.open = true;
    return outcome;
}

} // namespace q9::db
