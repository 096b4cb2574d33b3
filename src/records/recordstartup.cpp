#include "records/recordstartup.h"

#include "core/errorlog.h"
#include "db/schema/schema.h"
#include "db/tdmmain.h"
#include "records/tpersistregs.h"
#include "records/tvq9layout.h"

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>

namespace q9::records {

QStringList RecordStartup::CreateStateTables(db::TdmMain &dm, bool *ok)
{
    *ok = true;
    QStringList created;
    for (const QString &name : stateTables()) {
        const db::ReadResult<bool> exists = dm.TableExists(name);
        if (!exists) {
            *ok = false;
            continue;
        }
        if (exists.value)
            continue;
        // Tables and generators before the triggers and indexes naming them;
        // each statement commits on its own.
        QStringList objects;
        QStringList dependents;
        for (const QString &sql : db::Schema::createStatements(*db::Schema::table(name), dm.engineKind())) {
            const bool dependent = sql.startsWith(QLatin1String("CREATE TRIGGER"))
                                   || sql.startsWith(QLatin1String("CREATE INDEX"));
            (dependent ? dependents : objects) << sql;
        }
        QSqlDatabase db = dm.database();
        bool tableOk = !objects.isEmpty();
        for (const QString &sql : objects + dependents) {
            QSqlQuery query(db);
            if (!query.exec(sql)) {
                core::LogError(QStringLiteral("RecordStartup"), query.lastError().text(), sql);
                tableOk = false;
                break;
            }
        }
        if (tableOk)
            created << name;
        else
            *ok = false;
    }
    return created;
}

QStringList RecordStartup::AddStateColumns(db::TdmMain &dm, bool *ok)
{
    *ok = true;
    QStringList added;
    for (const QString &name : stateTables()) {
        const db::TableDef &table = *db::Schema::table(name);
        for (const db::ColumnDef &column : table.columns) {
            const db::ReadResult<bool> exists = dm.FieldExists(column.name);
            if (!exists) {
                *ok = false;
                continue;
            }
            if (exists.value)
                continue;
            const QString sql = QStringLiteral("ALTER TABLE %1 ADD %2")
                                    .arg(name, db::Schema::columnDefinition(column, dm.engineKind()));
            QSqlQuery query(dm.database());
            if (query.exec(sql)) {
                added << name + QLatin1Char('.') + column.name;
            } else {
                core::LogError(QStringLiteral("RecordStartup"), query.lastError().text(), sql);
                *ok = false;
            }
        }
    }
    return added;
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
    tablesOk = tablesOk && columnsOk;
    if (!tablesOk)
        failed << stateTables();
    else if (!TPersistRegs::CutBackOutputFiles(dm))
        failed << QStringLiteral("output files");
    if (!TVQ9Layout::EnsureDefaultLayout())
        failed << QStringLiteral("PadraoQ9.layQ9");
    return failed;
}

} // namespace q9::records
