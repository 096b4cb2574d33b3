#pragma once

#include "db/upgrade/upgradeactions.h"

#include <QStringList>
#include <functional>

namespace q9::db {

class TdmMain;

// UpgradeSchema: run between connecting and the table check. A Firebird
// database from 7000 up goes through the chain of steps; then, on every
// engine, the completion step. With exclusive access only (the other stations
// close their connection and poll meanwhile), the version read again under
// it, and a verified backup before anything changes. A step that fails stops
// the upgrade with the version it had, and the next start runs it again.
class SchemaUpgrade
{
public:
    struct Options
    {
        int stopAt = 0;                       // tests: stop when this version is reached
        UpgradeActions::FaultHook fault;      // tests: fail an action
        bool backup = true;
        int pollMs = 2000;                    // while another station upgrades
        int waitLimitMs = 30 * 60 * 1000;
        // Before each step and once at the end: (steps done, steps in all).
        std::function<void(int done, int total)> progress;
        // A server database whose dump failed (no backup rights): true goes
        // on without a backup. Unset (the service): the upgrade stops.
        std::function<bool(const QString &failure)> proceedWithoutBackup;
    };

    struct Outcome
    {
        bool ok = false;
        QString error;                // for the log and the start's failure box
        int version = 0;              // as the database has it now
        QList<int> stepsRun;          // the versions whose step ran here
        QString backupPath;
        bool completed = false;       // the completion step ran
        QStringList made;             // what the completion step added
    };

    static Outcome UpgradeSchema(TdmMain &dm, const Options &options);
    static Outcome UpgradeSchema(TdmMain &dm) { return UpgradeSchema(dm, Options{}); }
    // The chain's steps from `version` to the last (0 outside the chain).
    static int stepsFrom(int version);

    // The version in KV00; a failed read is an error, NULL is 0, no row is
    // not found.
    static ReadResult<int> readVersion(TdmMain &dm);
    static bool inChain(int version);

private:
    static Outcome runLocked(TdmMain &dm, const Options &options);
};

} // namespace q9::db
