/*
 * Brings a connected database's schema up to the current version before the table check runs.
 * UpgradeSchema reads KV00's version and leaves a database untouched when it is outside the
 * Firebird chain and is neither current nor missing the row. Otherwise it polls UpgradeLock until
 * it holds the exclusive right, then hands over to runLocked. runLocked reads the version again
 * under the lock, takes a backup when something will change, runs each UpgradeStep through one
 * UpgradeActions, and runs the completion step once the last version is reached. Every failure
 * goes through failed, so the returned Outcome keeps the version and the steps run up to that
 * point.
 */
#include "db/upgrade/schemaupgrade.h"

#include "core/errorlog.h"
#include "db/tdmmain.h"
#include "db/upgrade/databasebackup.h"
#include "db/upgrade/schemacompletion.h"
#include "db/upgrade/upgradelock.h"
#include "db/upgrade/upgradesteps.h"

#include <QElapsedTimer>
#include <QSqlDatabase>
#include <QSqlError>
#include <QThread>

namespace q9::db {

namespace {

const QString kClass = QStringLiteral("UpgradeSchema");

// Takes the outcome by value, so the returned copy still holds the version and stepsRun reached
// before the failure, and the log entry carries that version.
SchemaUpgrade::Outcome failed(SchemaUpgrade::Outcome outcome, const QString &error)
{
    outcome.ok = false;
    outcome.error = error;
    core::LogError(kClass, error, QStringLiteral("Versão %1").arg(outcome.version));
    return outcome;
}

// The options loader writes the current version into an empty KV00: a
// database without the row is taken as current.
bool isCurrent(const ReadResult<int> &version)
{
    // Example: a row holding 7016 is neither missing nor the last version, so it is not current.
    return !version.found || version.value == UpgradeSteps::kLast;
}

} // namespace

ReadResult<int> SchemaUpgrade::readVersion(TdmMain &dm)
{
    // Only the first row's first column is read; any further rows are ignored.
    const QueryResult rows = dm.OpenQuery(QStringLiteral("SELECT KV00_NR_VERSAO FROM KV00"));
    if (!rows)
        return ReadResult<int>::failure(rows.error);
    // An empty KV00 gives found false with value 0, which isCurrent treats as current.
    if (rows.isEmpty())
        return ReadResult<int>::noRow(0);
    // A row whose version is NULL counts as found, with 0.
    if (rows.value(0, 0).isNull())
        return ReadResult<int>::row(0);
    return ReadResult<int>::row(rows.value(0, 0).toInt());
}

bool SchemaUpgrade::inChain(int version)
{
    return UpgradeSteps::from(version) != nullptr;
}

int SchemaUpgrade::stepsFrom(int version)
{
    int steps = 0;
    // Follows each step's to into the next lookup and counts hops until no step starts at the
    // version reached; a version no step starts at gives 0.
    for (const UpgradeStep *step = UpgradeSteps::from(version); step; step = UpgradeSteps::from(step->to))
        ++steps;
    return steps;
}

SchemaUpgrade::Outcome SchemaUpgrade::UpgradeSchema(TdmMain &dm, const Options &options)
{
    Outcome outcome;
    const ReadResult<int> version = readVersion(dm);
    if (!version)
        return failed(outcome, QStringLiteral("cannot read the schema version: ") + version.error);
    outcome.version = version.value;
    // Only Firebird databases run chain steps; on any other engine chain is false whatever the
    // version.
    const bool chain = dm.engineKind() == EngineKind::dbFirebird && inChain(version.value);
    if (!chain && !isCurrent(version)) {
        // Outside the chain (a missing row, 7016, another engine's old
        // database): left as it is, the table check decides.
        outcome.ok = true;
        return outcome;
    }
    // The lock's destructor releases it, so each early return below leaves no lock held.
    UpgradeLock lock(dm);
    QElapsedTimer waited;
    waited.start();
    for (;;) {
        QString error;
        // Held ends the wait, Failed ends the upgrade, and Busy sleeps and tries again.
        const UpgradeLock::State state = lock.tryAcquire(&error);
        if (state == UpgradeLock::State::Held)
            break;
        if (state == UpgradeLock::State::Failed)
            return failed(outcome, QStringLiteral("cannot lock the database for its upgrade: ") + error);
        // The limit is checked only after a Busy answer. With the default 30 minutes and 2 s polls
        // that is about 900 tries.
        if (waited.elapsed() > options.waitLimitMs)
            return failed(outcome, QStringLiteral("another station kept the database locked for its upgrade"));
        // Another station upgrades: hold nothing open that its DDL would wait for.
        QSqlDatabase db = dm.database();
        // Closing the shared connection for the sleep is why it is reopened before the next try; a
        // failed reopen ends the upgrade with the driver's error.
        db.close();
        QThread::msleep(static_cast<unsigned long>(options.pollMs));
        if (!db.open())
            return failed(outcome, db.lastError().text());
    }
    // The lock is released as soon as runLocked returns, whatever its result, so the polling
    // stations can go on.
    outcome = runLocked(dm, options);
    lock.release();
    return outcome;
}

SchemaUpgrade::Outcome SchemaUpgrade::runLocked(TdmMain &dm, const Options &options)
{
    Outcome outcome;
    // Another station may have upgraded while this one waited.
    ReadResult<int> version = readVersion(dm);
    if (!version)
        return failed(outcome, QStringLiteral("cannot read the schema version: ") + version.error);
    outcome.version = version.value;
    // The chain decision is made again from the version read under the lock, which may now be the
    // last one.
    const bool chain = dm.engineKind() == EngineKind::dbFirebird && inChain(version.value);
    // A backup is taken only when something will change: a chain step, or, on a current database,
    // whatever SchemaCompletion::Pending reports. A database that is neither gets none.
    if (options.backup) {
        bool changes = chain;
        if (!changes && isCurrent(version)) {
            const ReadResult<bool> pending = SchemaCompletion::Pending(dm);
            if (!pending)
                return failed(outcome, pending.error);
            changes = pending.value;
        }
        if (changes) {
            const DatabaseBackup::Result backup = DatabaseBackup::Make(dm, QString::number(version.value));
            const bool server = !DatabaseBackup::isEmbedded(dm);
            // A failed backup stops the upgrade unless the database is on a server and
            // proceedWithoutBackup is set and returns true; an embedded database never goes on
            // without one.
            if (!backup.ok
                && !(server && options.proceedWithoutBackup && options.proceedWithoutBackup(backup.failure)))
                return failed(outcome, QStringLiteral("no backup before the upgrade: ") + backup.failure);
            if (backup.ok) {
                outcome.backupPath = backup.path;
                core::LogText(QStringLiteral("Cópia do banco antes da atualização: ") + backup.path);
            } else {
                core::LogError(kClass, QStringLiteral("upgraded without a backup: ") + backup.failure,
                               QStringLiteral("Versão %1").arg(outcome.version));
            }
        }
    }

    UpgradeActions actions(dm);
    actions.setFaultHook(options.fault);
    // The total is fixed from the version read under the lock, and progress stays silent when it
    // is 0, as on other engines or a current database.
    const int total = dm.engineKind() == EngineKind::dbFirebird ? stepsFrom(outcome.version) : 0;
    auto progress = [&](int done) {
        if (options.progress && total > 0)
            options.progress(done, total);
    };
    // The loop ends when stopAt is reached, when no step starts at the current version, or at the
    // first failed step.
    while (dm.engineKind() == EngineKind::dbFirebird && outcome.version != options.stopAt) {
        const UpgradeStep *step = UpgradeSteps::from(outcome.version);
        if (!step)
            break;
        // Reports the steps done before each step: three steps give (0,3), (1,3) and (2,3) here,
        // then (3,3) after the loop.
        progress(int(outcome.stepsRun.size()));
        actions.beginStep(step->from);
        DbResult result = DbResult::success();
        for (const UpgradeStep::Action &action : step->actions) {
            result = action(actions);
            if (!result)
                break;
        }
        // The new version is written only when every action succeeded; if writing it fails, the
        // step is abandoned like any failed action.
        if (result)
            result = actions.finishStep(step->to);
        if (!result) {
            // Rolls back the open data transaction while DDL already committed stays;
            // outcome.version keeps the step's from, so the next start reruns this step.
            actions.abandonStep();
            return failed(outcome, QStringLiteral("step %1: %2 %3").arg(step->from).arg(result.error, result.statement));
        }
        outcome.stepsRun << step->from;
        outcome.version = step->to;
    }
    progress(int(outcome.stepsRun.size()));
    // Completion runs when the chain reached its end, or when there was no KV00 row and no step
    // ran; stopping early at stopAt skips it.
    if (outcome.version == UpgradeSteps::kLast || (!version.found && outcome.stepsRun.isEmpty())) {
        // A table of KV00..KV40 missing is a damaged database: the table check says which.
        const ReadResult<QStringList> missing = dm.CheckTables();
        if (!missing)
            return failed(outcome, missing.error);
        // Missing tables leave completion undone yet count as success, so that the table check
        // reports them.
        if (!missing.value.isEmpty()) {
            outcome.ok = true;
            return outcome;
        }
        const ReadResult<SchemaCompletion::Report> report = SchemaCompletion::Complete(dm);
        if (!report)
            return failed(outcome, report.error);
        outcome.completed = true;
        const SchemaCompletion::Report &r = report.value;
        // made joins the report's four lists in this order: tables, columns, widened, keys.
        outcome.made = r.tables + r.columns + r.widened + r.keys;
        if (!outcome.made.isEmpty() || r.hashedSecrets)
            core::LogText(QStringLiteral("Schema completed: ") + outcome.made.join(QStringLiteral(", ")));
    }
    outcome.ok = true;
    return outcome;
}

} // namespace q9::db
