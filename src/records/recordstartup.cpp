/*
 * Readies the record store once the database is open. It creates missing state tables and adds
 * missing columns. Only when both succeed does it cut the output files back to their committed
 * sizes, and it checks the default layout whatever happened before. Each failing part is named in
 * the returned list, so an empty list means ready.
 */
#include "records/recordstartup.h"

#include "core/errorlog.h"
#include "db/tdmmain.h"
#include "db/upgrade/schemacompletion.h"
#include "records/tpersistregs.h"
#include "records/tvq9layout.h"

namespace q9::records {

// The schema completion makes them at every start; kept here for a store
// opened on a database that did not go through it.
QStringList RecordStartup::CreateStateTables(db::TdmMain &dm, bool *ok)
{
    // stateTables() names KV41 and KV42.
    const db::ReadResult<QStringList> created = db::SchemaCompletion::createTables(dm, stateTables());
    *ok = created.ok;
    if (!created)
        core::LogError(QStringLiteral("RecordStartup"), created.error, stateTables().join(QLatin1Char(' ')));
    return created.value;
}

QStringList RecordStartup::AddStateColumns(db::TdmMain &dm, bool *ok)
{
    const db::ReadResult<QStringList> added = db::SchemaCompletion::addColumns(dm, stateTables());
    *ok = added.ok;
    if (!added)
        core::LogError(QStringLiteral("RecordStartup"), added.error, stateTables().join(QLatin1Char(' ')));
    return added.value;
}

QStringList RecordStartup::Prepare(db::TdmMain &dm)
{
    QStringList failed;
    bool tablesOk = false;
    const QStringList created = CreateStateTables(dm, &tablesOk);
    if (!created.isEmpty())
        core::LogText(QStringLiteral("Created the record state tables ") + created.join(QStringLiteral(", ")));
    bool columnsOk = false;
    const QStringList added = AddStateColumns(dm, &columnsOk);
    if (!added.isEmpty())
        core::LogText(QStringLiteral("Added the record state columns ") + added.join(QStringLiteral(", ")));
    // Cutting back reads the state tables, so it is skipped when either schema step failed; that
    // case is reported under both table names.
    tablesOk = tablesOk && columnsOk;
    if (!tablesOk)
        failed << stateTables();
    else if (!TPersistRegs::CutBackOutputFiles(dm))
        failed << QStringLiteral("output files");
    // Checked independently, so a layout failure is reported even when the database steps
    // succeeded.
    if (!TVQ9Layout::EnsureDefaultLayout())
        failed << QStringLiteral("PadraoQ9.layQ9");
    return failed;
}

} // namespace q9::records
