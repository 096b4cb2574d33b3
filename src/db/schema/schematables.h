#pragma once

#include "db/schema/tabledef.h"

// Builders and the table groups behind Schema::tables(); internal to the schema library.
namespace q9::db::schematables {

inline ColumnDef key(const QString &table)
{
    return {table + QStringLiteral("_AT_COD"), ColumnType::Integer, 0, {}, true};
}
inline ColumnDef integer(const QString &name) { return {name, ColumnType::Integer, 0, {}, false}; }
inline ColumnDef smallint(const QString &name) { return {name, ColumnType::SmallInt, 0, {}, false}; }
inline ColumnDef varchar(const QString &name, int length)
{
    return {name, ColumnType::VarChar, length, {}, false};
}
inline ColumnDef date(const QString &name) { return {name, ColumnType::Date, 0, {}, false}; }
inline ColumnDef time(const QString &name) { return {name, ColumnType::Time, 0, {}, false}; }
inline ColumnDef timestamp(const QString &name) { return {name, ColumnType::Timestamp, 0, {}, false}; }
inline ColumnDef blob(const QString &name) { return {name, ColumnType::Blob, 0, {}, false}; }

// A 0/1 column: SMALLINT DEFAULT value NOT NULL, so rows inserted by
// statements that leave it out read as a definite false (or true).
inline ColumnDef flag(const QString &name, int defaultValue = 0)
{
    return smallint(name).withDefault(defaultValue).required();
}
// INTEGER DEFAULT value NOT NULL, the form most upgrade steps use.
inline ColumnDef intDefault(const QString &name, int defaultValue)
{
    return integer(name).withDefault(defaultValue).required();
}
inline ColumnDef smallDefault(const QString &name, int defaultValue)
{
    return smallint(name).withDefault(defaultValue).required();
}
inline ColumnDef textDefault(const QString &name, int length, const QString &defaultValue = {})
{
    return varchar(name, length).withDefault(defaultValue).required();
}

QList<TableDef> globalAndDeviceTables();    // KV00, KV01, KV03, KV06, KV16, KV21, KV27, KV38, KV40
QList<TableDef> peopleAndAccessTables();    // KV02, KV04, KV05, KV07-KV13, KV15, KV18-KV20, KV24, KV26, KV36, KV37
QList<TableDef> recordsAndOutputTables();   // KV14, KV17, KV22, KV23, KV25, KV28-KV35, KV39, KV41, KV42

} // namespace q9::db::schematables
