/*
 * Gathers the table definitions from the three schematables lists into one name-sorted, cached
 * list and derives everything else from it: lookups, engine DDL text, database creation and the
 * start-up checks. createStatements builds each table's SQL from typeName and columnDefinition,
 * then adds key, generator, trigger and index statements in a fixed order. create() runs that SQL;
 * for Firebird it regroups the statements into two committed phases by their leading words.
 * missingTables and missingColumns only read from the connection.
 */
#include "db/schema/schema.h"

#include "db/schema/schematables.h"

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>

#include <algorithm>

namespace q9::db {

namespace {

// Sorting by name makes the list run KV00, KV01, ... whatever order the three lists use: every
// name is KV plus two digits, so string order equals numeric order.
QList<TableDef> buildTables()
{
    QList<TableDef> all = schematables::globalAndDeviceTables();
    all << schematables::peopleAndAccessTables() << schematables::recordsAndOutputTables();
    std::sort(all.begin(), all.end(),
              [](const TableDef &a, const TableDef &b) { return a.name < b.name; });
    return all;
}

// Strings are quoted with each single quote doubled, so it's becomes 'it''s'; every other value
// goes through toLongLong, so an int 5 becomes 5.
QString literal(const QVariant &value)
{
    if (value.typeId() == QMetaType::QString) {
        QString text = value.toString();
        text.replace(QLatin1Char('\''), QStringLiteral("''"));
        return QLatin1Char('\'') + text + QLatin1Char('\'');
    }
    return QString::number(value.toLongLong());
}

// Other engines get no DDL: createStatements returns an empty list for them, and create() fails
// before touching the connection.
bool hasDdl(EngineKind kind)
{
    return kind == EngineKind::dbFirebird || kind == EngineKind::dbMySQL;
}

} // namespace

// Built on the first call and never changed, so the references and pointers that tables() and
// table() hand out stay valid for the rest of the program.
const QList<TableDef> &Schema::tables()
{
    static const QList<TableDef> all = buildTables();
    return all;
}

const TableDef *Schema::table(const QString &name)
{
    for (const TableDef &t : tables()) {
        if (t.name.compare(name, Qt::CaseInsensitive) == 0)
            return &t;
    }
    return nullptr;
}

QStringList Schema::tableNames()
{
    QStringList names;
    for (const TableDef &t : tables())
        names << t.name;
    return names;
}

// Only Integer, Timestamp and Blob differ between the engines; a VarChar of length 40 is
// VARCHAR(40) on both. A type outside the cases yields an empty string.
QString Schema::typeName(const ColumnDef &column, EngineKind kind)
{
    const bool mysql = kind == EngineKind::dbMySQL;
    switch (column.type) {
    case ColumnType::Integer:
        return mysql ? QStringLiteral("INT") : QStringLiteral("INTEGER");
    case ColumnType::SmallInt:
        return QStringLiteral("SMALLINT");
    case ColumnType::VarChar:
        return QStringLiteral("VARCHAR(%1)").arg(column.length);
    case ColumnType::Date:
        return QStringLiteral("DATE");
    case ColumnType::Time:
        return QStringLiteral("TIME");
    case ColumnType::Timestamp:
        // MySQL's TIMESTAMP ends in 2038 and updates itself; DATETIME(3) keeps
        // the milliseconds a Firebird TIMESTAMP keeps.
        return mysql ? QStringLiteral("DATETIME(3)") : QStringLiteral("TIMESTAMP");
    case ColumnType::Blob:
        // Firebird 3 refuses user BLOBs of sub-type 2 (reserved for BLR):
        // templates are plain binary data.
        return mysql ? QStringLiteral("LONGBLOB") : QStringLiteral("BLOB SUB_TYPE 0");
    }
    return {};
}

// Order is name, type, DEFAULT, NOT NULL: a not-null VarChar X of length 10 with default "a" gives
// X VARCHAR(10) DEFAULT 'a' NOT NULL.
QString Schema::columnDefinition(const ColumnDef &column, EngineKind kind)
{
    QString sql = column.name + QLatin1Char(' ') + typeName(column, kind);
    if (column.hasDefault())
        sql += QStringLiteral(" DEFAULT ") + literal(column.defaultValue);
    if (column.notNull)
        sql += QStringLiteral(" NOT NULL");
    return sql;
}

// Emits CREATE TABLE first, then on Firebird the generator and the trigger that uses it, then the
// indexes; create() relies on these leading words. A keyed Generated table with one index yields
// four statements on Firebird and two on MySQL.
QStringList Schema::createStatements(const TableDef &table, EngineKind kind)
{
    if (!hasDdl(kind))
        return {};
    const bool mysql = kind == EngineKind::dbMySQL;
    QStringList parts;
    for (const ColumnDef &column : table.columns) {
        QString definition = columnDefinition(column, kind);
        if (mysql && table.hasKey() && column.name == table.keyColumn())
            definition += QStringLiteral(" AUTO_INCREMENT");
        parts << definition;
    }
    if (table.hasKey())
        parts << QStringLiteral("CONSTRAINT PK_%1 PRIMARY KEY (%2)").arg(table.name, table.keyColumn());

    QStringList statements;
    QString create = QStringLiteral("CREATE TABLE %1 (%2)").arg(table.name, parts.join(QStringLiteral(", ")));
    // Not utf8mb4_bin: QMYSQL (Qt 6.4) hands out text of binary collations as
    // QByteArray. Comparisons are therefore case-insensitive on MariaDB.
    if (mysql)
        create += QStringLiteral(" ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_unicode_ci");
    statements << create;

    // Only KeyKind::Generated gets the trigger; any other keyed table gets just the generator.
    if (!mysql && table.hasKey()) {
        statements << QStringLiteral("CREATE GENERATOR %1").arg(table.generatorName());
        if (table.keyKind == KeyKind::Generated) {
            statements << QStringLiteral("CREATE TRIGGER %1 FOR %2 ACTIVE BEFORE INSERT POSITION 0 AS "
                                         "BEGIN IF (NEW.%3 IS NULL) THEN NEW.%3 = GEN_ID(%4, 1); END")
                              .arg(table.triggerName(), table.name, table.keyColumn(),
                                   table.generatorName());
        }
    }
    for (const IndexDef &index : table.indexes) {
        statements << QStringLiteral("CREATE INDEX %1 ON %2 (%3)")
                          .arg(index.name, table.name, index.columns.join(QStringLiteral(", ")));
    }
    return statements;
}

QStringList Schema::createStatements(EngineKind kind)
{
    QStringList statements;
    for (const TableDef &t : tables())
        statements << createStatements(t, kind);
    return statements;
}

DbResult Schema::create(QSqlDatabase &db, EngineKind kind)
{
    if (!hasDdl(kind))
        return DbResult::failure(QStringLiteral("No schema definition for this database engine"));
    if (!db.isOpen())
        return DbResult::failure(QStringLiteral("The connection is not open"));

    // Runs one query per statement, in createStatements order. A failure returns that statement at
    // once and leaves the earlier tables in place.
    if (kind == EngineKind::dbMySQL) {
        // MySQL commits every DDL statement implicitly.
        for (const QString &sql : createStatements(kind)) {
            QSqlQuery query(db);
            if (!query.exec(sql))
                return DbResult::failure(query.lastError().text(), sql);
        }
        return DbResult::success();
    }

    // Firebird: tables and generators are committed before the triggers and
    // indexes that refer to them; two commits instead of one per statement.
    QStringList objects;
    QStringList dependents;
    // Splitting by prefix keeps each generator with the tables in the first phase and moves every
    // trigger and index to the second.
    for (const TableDef &t : tables()) {
        for (const QString &sql : createStatements(t, kind)) {
            const bool dependent = sql.startsWith(QLatin1String("CREATE TRIGGER"))
                                   || sql.startsWith(QLatin1String("CREATE INDEX"));
            (dependent ? dependents : objects) << sql;
        }
    }
    // Each phase runs in its own transaction. A failure in the second phase rolls back only that
    // phase and leaves the committed tables and generators behind.
    for (const QStringList &phase : {objects, dependents}) {
        if (!db.transaction()) {
            const QString error = db.lastError().text();
            return DbResult::failure(error.isEmpty() ? QStringLiteral("Could not start a transaction")
                                                     : error);
        }
        for (const QString &sql : phase) {
            QSqlQuery query(db);
            if (!query.exec(sql)) {
                const QString error = query.lastError().text();
                // Releases the query's result before the rollback.
                query.finish();
                db.rollback();
                return DbResult::failure(error, sql);
            }
        }
        // A failed commit names COMMIT, since no single DDL statement is to blame.
        if (!db.commit())
            return DbResult::failure(db.lastError().text(), QStringLiteral("COMMIT"));
    }
    return DbResult::success();
}

QStringList Schema::missingTables(QSqlDatabase &db)
{
    QStringList missing;
    for (const TableDef &t : tables()) {
        // Opening the table is the real test: it also fails when the name
        // exists with another letter case on a case-sensitive server.
        QSqlQuery query(db);
        if (!db.isOpen() || !query.exec(QStringLiteral("SELECT 1 FROM %1 WHERE 1 = 0").arg(t.name)))
            missing << t.name;
    }
    return missing;
}

QStringList Schema::missingColumns(QSqlDatabase &db)
{
    QStringList missing;
    for (const TableDef &t : tables()) {
        // A table the database lacks yields a record without fields, so all of its columns are
        // listed. Names match case-insensitively: kv22_nr_equip satisfies KV22_NR_EQUIP.
        const QSqlRecord record = db.record(t.name);
        for (const ColumnDef &c : t.columns) {
            bool found = false;
            for (int i = 0; i < record.count() && !found; ++i)
                found = record.fieldName(i).compare(c.name, Qt::CaseInsensitive) == 0;
            if (!found)
                missing << t.name + QLatin1Char('.') + c.name;
        }
    }
    return missing;
}

} // namespace q9::db
