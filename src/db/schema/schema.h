#pragma once

#include "db/enginekind.h"
#include "db/schema/dbresult.h"
#include "db/schema/tabledef.h"

#include <QList>
#include <QStringList>

class QSqlDatabase;

namespace q9::db {

// The database schema at its current version: every table KV00..KV40 with its
// columns, keys and indexes, and the DDL each engine needs to build it. The one
// source for database creation, the start-up table check and the upgrade.
//
// Firebird: each keyed table has the generator "<key>_GEN" and the trigger
// "BI_<table>_<key>" that fills a NULL key.
// MariaDB: keys are AUTO_INCREMENT, tables InnoDB, text utf8mb4.
// DDL exists for dbFirebird and dbMySQL only.
class Schema
{
public:
    static constexpr int kVersion = 7076;

    static const QList<TableDef> &tables();              // KV00..KV40, in order
    static const TableDef *table(const QString &name);   // nullptr when unknown
    static QStringList tableNames();

    // The statements that create the whole schema, or one table (with its
    // generator, trigger and indexes); empty for an engine without DDL.
    static QStringList createStatements(EngineKind kind);
    static QStringList createStatements(const TableDef &table, EngineKind kind);
    // "NAME TYPE [DEFAULT v] [NOT NULL]" as CREATE TABLE and ALTER TABLE ADD take it.
    static QString columnDefinition(const ColumnDef &column, EngineKind kind);
    static QString typeName(const ColumnDef &column, EngineKind kind);

    // Runs createStatements(kind) on an empty database, outside any open
    // transaction, and commits the DDL before returning, so rows can follow.
    // Stops at the first failure and names that statement; a failed run may
    // leave part of the schema behind (MySQL commits DDL at once): drop the
    // database rather than retry.
    static DbResult create(QSqlDatabase &db, EngineKind kind);

    // The start-up check: names of the tables KV00..KV40 that cannot be read.
    static QStringList missingTables(QSqlDatabase &db);
    // "TABLE.COLUMN" for every column of the schema the database lacks
    // (tables that are missing altogether count with all their columns).
    static QStringList missingColumns(QSqlDatabase &db);
};

} // namespace q9::db
