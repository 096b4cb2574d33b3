/*
 * Moves each table whose key kind is Generated onto engine-issued keys, reading the catalogue to
 * see which tables still lack them. On Firebird a table counts as done once its trigger exists;
 * otherwise its generator is created if missing, raised to the highest key in use, and the table's
 * trigger statements are run. On MariaDB a key column without auto_increment is redefined with it.
 * The result lists only the tables changed in this call.
 */
#include "db/enginekeys.h"

#include "db/schema/schema.h"
#include "db/tdmmain.h"

#include <QSet>

namespace q9::db {

namespace {

// Names in the first column of a catalogue query, upper case and trimmed
// (Firebird pads its system names).
ReadResult<QSet<QString>> namesOf(TdmMain &dm, const QString &sql)
{
    const QueryResult rows = dm.OpenQuery(sql);
    if (!rows)
        return ReadResult<QSet<QString>>::failure(rows.error);
    QSet<QString> names;
    for (int i = 0; i < rows.rowCount(); ++i)
        names.insert(rows.value(i, 0).toString().trimmed().toUpper());
    return ReadResult<QSet<QString>>::row(names);
}

// DDL outside any transaction: each statement commits on its own.
bool runDdl(TdmMain &dm, const QString &sql, QString *error)
{
    const ExecResult done = dm.ExecDdl(sql);
    *error = done.error;
    return done.ok;
}

// Pointers into the list Schema::tables returns, in its order.
QList<const TableDef *> keyedTables()
{
    QList<const TableDef *> keyed;
    for (const TableDef &t : Schema::tables()) {
        if (t.keyKind == KeyKind::Generated)
            keyed << &t;
    }
    return keyed;
}

} // namespace

ReadResult<QStringList> EngineKeys::Ensure(TdmMain &dm)
{
    switch (dm.engineKind()) {
    case EngineKind::dbFirebird:
        return ensureFirebird(dm);
    case EngineKind::dbMySQL:
        return ensureMariaDb(dm);
    case EngineKind::dbMSSQL:
    case EngineKind::dbOracle:
        break;
    }
    // SQL Server and Oracle change nothing and report an empty list.
    return ReadResult<QStringList>::row({});
}

ReadResult<QStringList> EngineKeys::ensureFirebird(TdmMain &dm)
{
    const QString triggerQuery = QStringLiteral("SELECT RDB$TRIGGER_NAME FROM RDB$TRIGGERS");
    const ReadResult<QSet<QString>> triggers = namesOf(dm, triggerQuery);
    if (!triggers)
        return ReadResult<QStringList>::failure(triggers.error);
    const ReadResult<QSet<QString>> generators =
        namesOf(dm, QStringLiteral("SELECT RDB$GENERATOR_NAME FROM RDB$GENERATORS"));
    if (!generators)
        return ReadResult<QStringList>::failure(generators.error);

    QStringList brought;
    for (const TableDef *t : keyedTables()) {
        // A table whose trigger already exists is left alone, whatever its generator holds.
        if (triggers.value.contains(t->triggerName()))
            continue;
        QString error;
        if (!generators.value.contains(t->generatorName())
            && !runDdl(dm, QStringLiteral("CREATE GENERATOR %1").arg(t->generatorName()), &error))
            return ReadResult<QStringList>::failure(error);
        // With 57 as the highest key and a generator at 0, the generator is set to 57, so its next
        // step of one gives 58; a generator already at 57 or beyond is left as it is.
        const ReadResult<int> highest = dm.MaxKey(t->keyColumn());
        if (!highest)
            return ReadResult<QStringList>::failure(highest.error);
        // GEN_ID with a step of 0 reads the generator without moving it.
        const ReadResult<QVariant> current =
            dm.QueryValue(QStringLiteral("SELECT GEN_ID(%1, 0) FROM RDB$DATABASE").arg(t->generatorName()));
        if (!current)
            return ReadResult<QStringList>::failure(current.error);
        if (current.value.toLongLong() < highest.value
            && !runDdl(dm, QStringLiteral("SET GENERATOR %1 TO %2").arg(t->generatorName()).arg(highest.value),
                       &error))
            return ReadResult<QStringList>::failure(error);
        // Only the CREATE TRIGGER statements of the table's creation script are run; the rest are
        // skipped.
        for (const QString &sql : Schema::createStatements(*t, EngineKind::dbFirebird)) {
            if (!sql.startsWith(QLatin1String("CREATE TRIGGER")) || runDdl(dm, sql, &error))
                continue;
            // Another station starting at the same time may have made it first.
            const ReadResult<QSet<QString>> now = namesOf(dm, triggerQuery);
            // Success after all when the trigger is now in the catalogue; otherwise the creation
            // error is returned.
            if (!now || !now.value.contains(t->triggerName()))
                return ReadResult<QStringList>::failure(error);
        }
        brought << t->name;
    }
    return ReadResult<QStringList>::row(brought);
}

ReadResult<QStringList> EngineKeys::ensureMariaDb(TdmMain &dm)
{
    // Key columns are the ones named after their table plus _AT_COD, in the connected schema only.
    const QueryResult columns = dm.OpenQuery(QStringLiteral(
        "SELECT TABLE_NAME, EXTRA FROM information_schema.COLUMNS "
        "WHERE TABLE_SCHEMA = DATABASE() AND COLUMN_NAME = CONCAT(TABLE_NAME, '_AT_COD')"));
    if (!columns)
        return ReadResult<QStringList>::failure(columns.error);
    QSet<QString> manual;
    for (int i = 0; i < columns.rowCount(); ++i) {
        // A key column whose EXTRA lacks auto_increment still takes its keys from the program.
        if (!columns.value(i, 1).toString().contains(QLatin1String("auto_increment"), Qt::CaseInsensitive))
            manual.insert(columns.value(i, 0).toString().toUpper());
    }
    QStringList brought;
    for (const TableDef *t : keyedTables()) {
        if (!manual.contains(t->name))
            continue;
        // InnoDB starts the counter past the highest key in use.
        QString error;
        // The column is redefined from the first column of the table definition with
        // AUTO_INCREMENT added; each statement commits on its own.
        const QString sql = QStringLiteral("ALTER TABLE %1 MODIFY %2 AUTO_INCREMENT")
                                .arg(t->name, Schema::columnDefinition(t->columns.first(), EngineKind::dbMySQL));
        if (!runDdl(dm, sql, &error))
            return ReadResult<QStringList>::failure(error);
        brought << t->name;
    }
    return ReadResult<QStringList>::row(brought);
}

} // namespace q9::db
