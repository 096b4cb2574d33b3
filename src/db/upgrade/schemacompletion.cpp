/*
 * Brings an existing database up to the tables, columns, text lengths, keys and indexes that
 * Schema describes, and stores the KV00 password and secret answer as hashes. Each step reads the
 * engine's catalogue, for which Firebird and MySQL have separate queries, compares it with Schema
 * and issues DDL only for what is missing. Complete runs the steps in a fixed order and stops at
 * the first failure. Work already done stays, because each DDL statement commits on its own.
 * Pending runs the same comparisons without changing anything. widenTexts and hashSecrets use a
 * dryRun flag so that one piece of code serves both uses.
 */
#include "db/upgrade/schemacompletion.h"

#include "core/passwordhash.h"
#include "db/enginekeys.h"
#include "db/schema/schema.h"
#include "db/tdmmain.h"
#include "db/tq9options.h"

#include <QHash>
#include <QSet>

namespace q9::db {

namespace {

// DDL commits on its own on both engines: never inside a data transaction.
bool runDdl(TdmMain &dm, const QString &sql, QString *error)
{
    const ExecResult done = dm.ExecDdl(sql);
    *error = done.error;
    return done.ok;
}

bool isMySql(TdmMain &dm)
{
    return dm.engineKind() == EngineKind::dbMySQL;
}

// "TABLE.COLUMN" → a value from the catalogue, for the tables of the schema.
ReadResult<QHash<QString, qint64>> catalogue(TdmMain &dm, const QString &firebird, const QString &mysql)
{
    // Each catalogue query must return table name, column name and a number, in that order.
    const QueryResult rows = dm.OpenQuery(isMySql(dm) ? mysql : firebird);
    if (!rows)
        return ReadResult<QHash<QString, qint64>>::failure(rows.error);
    QHash<QString, qint64> values;
    for (int i = 0; i < rows.rowCount(); ++i) {
        // Firebird system columns come back blank-padded and names may differ in case, so both
        // parts are trimmed and upper-cased. Lookups must therefore upper-case their
        // "TABLE.COLUMN" key.
        values.insert(rows.value(i, 0).toString().trimmed().toUpper() + QLatin1Char('.')
                          + rows.value(i, 1).toString().trimmed().toUpper(),
                      rows.value(i, 2).toLongLong());
    }
    return ReadResult<QHash<QString, qint64>>::row(values);
}

ReadResult<QHash<QString, qint64>> columnsOf(TdmMain &dm)
{
    // COALESCE turns the length of a non-text column into 0. widenTexts relies on this to skip
    // those columns.
    return catalogue(dm,
                     QStringLiteral("SELECT RF.RDB$RELATION_NAME, RF.RDB$FIELD_NAME, COALESCE(F.RDB$CHARACTER_LENGTH, 0) "
                                    "FROM RDB$RELATION_FIELDS RF JOIN RDB$FIELDS F ON F.RDB$FIELD_NAME = RF.RDB$FIELD_SOURCE"),
                     QStringLiteral("SELECT TABLE_NAME, COLUMN_NAME, COALESCE(CHARACTER_MAXIMUM_LENGTH, 0) "
                                    "FROM information_schema.COLUMNS WHERE TABLE_SCHEMA = DATABASE()"));
}

bool tableHasColumns(const QHash<QString, qint64> &columns, const QString &table)
{
    const QString prefix = table.toUpper() + QLatin1Char('.');
    for (auto it = columns.keyBegin(); it != columns.keyEnd(); ++it) {
        if (it->startsWith(prefix))
            return true;
    }
    return false;
}

// The tables after KV40 are this program's own; a missing one of KV00..KV40
// is a damaged database, which the start-up table check reports.
QStringList ownTables()
{
    QStringList own;
    for (const QString &name : Schema::tableNames()) {
        // The comparison is between strings, not numbers: "KV41" sorts after "KV40", and "KV39"
        // and "KV40" itself do not.
        if (name > QLatin1String("KV40"))
            own << name;
    }
    return own;
}

QString zeroOf(const ColumnDef &column)
{
    // Gives the value used to fill a new NOT NULL column in rows that already exist. Integer,
    // SmallInt and any type not listed fall through to "0".
    switch (column.type) {
    case ColumnType::VarChar:
    case ColumnType::Blob:
        return QStringLiteral("''");
    case ColumnType::Date:
        return QStringLiteral("CURRENT_DATE");
    case ColumnType::Time:
        return QStringLiteral("'00:00:00'");
    case ColumnType::Timestamp:
        return QStringLiteral("CURRENT_TIMESTAMP");
    case ColumnType::Integer:
    case ColumnType::SmallInt:
        break;
    }
    return QStringLiteral("0");
}

// Adds one column; a NOT NULL column without a default is added nullable,
// filled and only then made NOT NULL, so a table with rows takes it.
bool addColumn(TdmMain &dm, const TableDef &table, const ColumnDef &column, QString *error)
{
    const EngineKind kind = dm.engineKind();
    // Nullable columns and columns with a default can be added in one statement, because the
    // engine fills the existing rows itself.
    if (!column.notNull || column.hasDefault())
        return runDdl(dm, QStringLiteral("ALTER TABLE %1 ADD %2").arg(table.name, Schema::columnDefinition(column, kind)), error);
    ColumnDef nullable = column;
    nullable.notNull = false;
    if (!runDdl(dm, QStringLiteral("ALTER TABLE %1 ADD %2").arg(table.name, Schema::columnDefinition(nullable, kind)), error))
        return false;
    // Only rows left NULL by the nullable add are filled, with the zero value of the column's
    // type, for example '' for a VarChar.
    const ExecResult filled = dm.ExecSQL(QStringLiteral("UPDATE %1 SET %2 = %3 WHERE %2 IS NULL")
                                             .arg(table.name, column.name, zeroOf(column)));
    if (!filled) {
        *error = filled.error;
        return false;
    }
    // MySQL's MODIFY restates the whole column definition, now with NOT NULL, while Firebird
    // changes only the nullability.
    const QString notNull = kind == EngineKind::dbMySQL
                                ? QStringLiteral("ALTER TABLE %1 MODIFY %2").arg(table.name, Schema::columnDefinition(column, kind))
                                : QStringLiteral("ALTER TABLE %1 ALTER %2 SET NOT NULL").arg(table.name, column.name);
    return runDdl(dm, notNull, error);
}

} // namespace

ReadResult<QStringList> SchemaCompletion::createTables(TdmMain &dm, const QStringList &tables)
{
    QStringList created;
    for (const QString &name : tables) {
        const TableDef *table = Schema::table(name);
        // TableExists is queried even when no definition exists. Its error takes precedence in the
        // message, and "no definition" is reported only when the query itself succeeded.
        const ReadResult<bool> exists = dm.TableExists(name);
        if (!table || !exists)
            return ReadResult<QStringList>::failure(exists ? QStringLiteral("no definition for ") + name : exists.error);
        if (exists.value)
            continue;
        // Tables and generators before the triggers and indexes naming them.
        QStringList objects;
        QStringList dependents;
        for (const QString &sql : Schema::createStatements(*table, dm.engineKind())) {
            // Statements are told apart only by their leading text, so a dependent statement must
            // begin exactly with "CREATE TRIGGER" or "CREATE INDEX".
            const bool dependent = sql.startsWith(QLatin1String("CREATE TRIGGER"))
                                   || sql.startsWith(QLatin1String("CREATE INDEX"));
            (dependent ? dependents : objects) << sql;
        }
        QString error;
        for (const QString &sql : objects + dependents) {
            if (!runDdl(dm, sql, &error))
                return ReadResult<QStringList>::failure(error);
        }
        created << name;
    }
    return ReadResult<QStringList>::row(created);
}

ReadResult<QStringList> SchemaCompletion::addColumns(TdmMain &dm, const QStringList &tables)
{
    // The catalogue is read once, before any change. Columns added here are not looked up again.
    const ReadResult<QHash<QString, qint64>> present = columnsOf(dm);
    if (!present)
        return ReadResult<QStringList>::failure(present.error);
    QStringList added;
    for (const QString &name : tables) {
        const TableDef *table = Schema::table(name);
        if (!table)
            return ReadResult<QStringList>::failure(QStringLiteral("no definition for ") + name);
        // A missing table is the table check's to report (or createTables' to make).
        if (!tableHasColumns(present.value, table->name))
            continue;
        for (const ColumnDef &column : table->columns) {
            const QString id = table->name + QLatin1Char('.') + column.name;
            if (present.value.contains(id.toUpper()))
                continue;
            QString error;
            if (!addColumn(dm, *table, column, &error))
                return ReadResult<QStringList>::failure(error);
            added << id;
        }
    }
    return ReadResult<QStringList>::row(added);
}

ReadResult<QStringList> SchemaCompletion::widenTexts(TdmMain &dm, bool dryRun)
{
    const ReadResult<QHash<QString, qint64>> present = columnsOf(dm);
    if (!present)
        return ReadResult<QStringList>::failure(present.error);
    QStringList widened;
    for (const TableDef &table : Schema::tables()) {
        for (const ColumnDef &column : table.columns) {
            const QString id = table.name + QLatin1Char('.') + column.name;
            // A column missing from the catalogue reads as length 0 and is skipped, just like a
            // non-text column.
            const qint64 length = present.value.value(id.toUpper(), 0);
            // Columns are only ever widened: a catalogue length of 40 against a schema length of
            // 60 is altered, while 80 is left alone.
            if (column.type != ColumnType::VarChar || length == 0 || length >= column.length)
                continue;
            widened << id;
            if (dryRun)
                continue;
            const QString sql = isMySql(dm)
                                    ? QStringLiteral("ALTER TABLE %1 MODIFY %2")
                                          .arg(table.name, Schema::columnDefinition(column, EngineKind::dbMySQL))
                                    : QStringLiteral("ALTER TABLE %1 ALTER %2 TYPE %3")
                                          .arg(table.name, column.name, Schema::typeName(column, EngineKind::dbFirebird));
            QString error;
            if (!runDdl(dm, sql, &error))
                return ReadResult<QStringList>::failure(error);
        }
    }
    return ReadResult<QStringList>::row(widened);
}

ReadResult<QStringList> SchemaCompletion::addPrimaryKeys(TdmMain &dm)
{
    const QueryResult keyed = dm.OpenQuery(
        isMySql(dm) ? QStringLiteral("SELECT TABLE_NAME FROM information_schema.TABLE_CONSTRAINTS "
                                     "WHERE TABLE_SCHEMA = DATABASE() AND CONSTRAINT_TYPE = 'PRIMARY KEY'")
                    : QStringLiteral("SELECT RDB$RELATION_NAME FROM RDB$RELATION_CONSTRAINTS "
                                     "WHERE RDB$CONSTRAINT_TYPE = 'PRIMARY KEY'"));
    if (!keyed)
        return ReadResult<QStringList>::failure(keyed.error);
    // Names are trimmed and upper-cased to match the Firebird catalogue's padded names.
    QSet<QString> withKey;
    for (int i = 0; i < keyed.rowCount(); ++i)
        withKey.insert(keyed.value(i, 0).toString().trimmed().toUpper());
    QStringList made;
    for (const TableDef &table : Schema::tables()) {
        if (!table.hasKey() || withKey.contains(table.name))
            continue;
        QString error;
        // The constraint is always named "PK_" plus the table name, and the same text goes into
        // the report.
        if (!runDdl(dm, QStringLiteral("ALTER TABLE %1 ADD CONSTRAINT PK_%1 PRIMARY KEY (%2)").arg(table.name, table.keyColumn()),
                    &error))
            return ReadResult<QStringList>::failure(error);
        made << QStringLiteral("PK_") + table.name;
    }
    return ReadResult<QStringList>::row(made);
}

ReadResult<QStringList> SchemaCompletion::addIndexes(TdmMain &dm)
{
    const QueryResult existing = dm.OpenQuery(
        isMySql(dm) ? QStringLiteral("SELECT DISTINCT INDEX_NAME FROM information_schema.STATISTICS WHERE TABLE_SCHEMA = DATABASE()")
                    : QStringLiteral("SELECT RDB$INDEX_NAME FROM RDB$INDICES"));
    if (!existing)
        return ReadResult<QStringList>::failure(existing.error);
    QSet<QString> names;
    for (int i = 0; i < existing.rowCount(); ++i)
        names.insert(existing.value(i, 0).toString().trimmed().toUpper());
    QStringList made;
    for (const TableDef &table : Schema::tables()) {
        for (const IndexDef &index : table.indexes) {
            // Indexes are matched only by name. An existing index with a Schema name is kept even
            // if its columns differ.
            if (names.contains(index.name.toUpper()))
                continue;
            QString error;
            if (!runDdl(dm, QStringLiteral("CREATE INDEX %1 ON %2 (%3)")
                                .arg(index.name, table.name, index.columns.join(QStringLiteral(", "))),
                        &error))
                return ReadResult<QStringList>::failure(error);
            made << index.name;
        }
    }
    return ReadResult<QStringList>::row(made);
}

ReadResult<bool> SchemaCompletion::hashSecrets(TdmMain &dm, bool dryRun)
{
    const QueryResult rows = dm.OpenQuery(QStringLiteral("SELECT KV00_ST_PASSWORD, KV00_ST_SECRETRESP FROM KV00"));
    if (!rows)
        return ReadResult<bool>::failure(rows.error);
    bool pending = false;
    for (int i = 0; i < rows.rowCount(); ++i) {
        const QString password = rows.text(i, QStringLiteral("KV00_ST_PASSWORD"));
        const QString answer = rows.text(i, QStringLiteral("KV00_ST_SECRETRESP"));
        // A password that is empty, or a secret answer that is blank, counts as having nothing to
        // hash.
        const bool clearPassword = !password.isEmpty() && !core::PasswordHash::isHash(password);
        const bool clearAnswer = !answer.trimmed().isEmpty() && !core::PasswordHash::isHash(answer);
        if (!clearPassword && !clearAnswer)
            continue;
        pending = true;
        // In a dry run the first row that needs hashing is enough to answer true.
        if (dryRun)
            break;
        TransactionGuard transaction(dm);
        if (clearPassword) {
            // The WHERE clause matches on the clear value, so every row holding the same clear
            // text is hashed at once. A later row from the earlier read with that text then
            // matches no row.
            const ExecResult r = dm.ExecSQL(QStringLiteral("UPDATE KV00 SET KV00_ST_PASSWORD = ? WHERE KV00_ST_PASSWORD = ?"),
                                            {TQ9Options::hashSecret(password), password});
            if (!r)
                return ReadResult<bool>::failure(r.error);
        }
        if (clearAnswer) {
            const ExecResult r = dm.ExecSQL(QStringLiteral("UPDATE KV00 SET KV00_ST_SECRETRESP = ? WHERE KV00_ST_SECRETRESP = ?"),
                                            {TQ9Options::hashSecret(TQ9Options::answerKey(answer)), answer});
            if (!r)
                return ReadResult<bool>::failure(r.error);
        }
        // Each row's password and answer are committed together. A failure leaves the rows
        // committed before it already hashed.
        if (const ExecResult r = transaction.commit(); !r)
            return ReadResult<bool>::failure(r.error);
    }
    return ReadResult<bool>::row(pending);
}

ReadResult<bool> SchemaCompletion::Pending(TdmMain &dm)
{
    // A missing own table makes the result true at once, without checking the rest.
    for (const QString &table : ownTables()) {
        const ReadResult<bool> exists = dm.TableExists(table);
        if (!exists)
            return ReadResult<bool>::failure(exists.error);
        if (!exists.value)
            return ReadResult<bool>::row(true);
    }
    // Unlike Complete, this check covers the columns of every Schema table whose columns appear in
    // the catalogue, not just this program's own tables.
    const ReadResult<QHash<QString, qint64>> present = columnsOf(dm);
    if (!present)
        return ReadResult<bool>::failure(present.error);
    for (const TableDef &table : Schema::tables()) {
        if (!tableHasColumns(present.value, table.name))
            continue;
        for (const ColumnDef &column : table.columns) {
            if (!present.value.contains((table.name + QLatin1Char('.') + column.name).toUpper()))
                return ReadResult<bool>::row(true);
        }
    }
    const ReadResult<QStringList> widen = widenTexts(dm, true);
    if (!widen)
        return ReadResult<bool>::failure(widen.error);
    if (!widen.value.isEmpty())
        return ReadResult<bool>::row(true);
    return hashSecrets(dm, true);
}

ReadResult<SchemaCompletion::Report> SchemaCompletion::Complete(TdmMain &dm)
{
    using Result = ReadResult<Report>;
    Report report;
    // Only this program's own tables are created. Columns are then added to every Schema table
    // that exists, so tables made just now are read back from the catalogue as complete.
    const ReadResult<QStringList> tables = createTables(dm, ownTables());
    if (!tables)
        return Result::failure(tables.error);
    report.tables = tables.value;
    const ReadResult<QStringList> columns = addColumns(dm, Schema::tableNames());
    if (!columns)
        return Result::failure(columns.error);
    report.columns = columns.value;
    const ReadResult<QStringList> widened = widenTexts(dm, false);
    if (!widened)
        return Result::failure(widened.error);
    report.widened = widened.value;
    // Primary keys first: MariaDB takes AUTO_INCREMENT only on a key column.
    for (const auto &part : {addPrimaryKeys, addIndexes, EngineKeys::Ensure}) {
        const ReadResult<QStringList> made = part(dm);
        if (!made)
            return Result::failure(made.error);
        report.keys << made.value;
    }
    // Secrets are hashed last, after every schema change has succeeded.
    const ReadResult<bool> hashed = hashSecrets(dm, false);
    if (!hashed)
        return Result::failure(hashed.error);
    report.hashedSecrets = hashed.value;
    return Result::row(report);
}

} // namespace q9::db
