/*
 * Wraps a TdmMain connection with the state of the step being run: its version, a counter of
 * actions for the fault hook, and m_inData, which says whether a data transaction is open. ddl
 * commits any open data before it runs, dml opens a transaction on first use, finishStep writes
 * the version inside that transaction and commits it, and abandonStep rolls it back. The
 * higher-level actions read the catalogue first (information_schema on MySQL, the RDB$ tables
 * otherwise) and change only what is missing, so a rerun after a crash skips work already done.
 * Their no-op branches call injected, so the fault hook still sees an action index there.
 */
#include "db/upgrade/upgradeactions.h"

#include "db/schema/schema.h"
#include "db/tdmmain.h"

#include <QRegularExpression>

namespace q9::db {

namespace {

// Maps an object kind to the Firebird system table listing it and that table's name column.
struct CatalogueObject
{
    const char *kind;
    const char *table;
    const char *column;
};

constexpr CatalogueObject kObjects[] = {
    {"TRIGGER", "RDB$TRIGGERS", "RDB$TRIGGER_NAME"},
    {"PROCEDURE", "RDB$PROCEDURES", "RDB$PROCEDURE_NAME"},
    {"EXCEPTION", "RDB$EXCEPTIONS", "RDB$EXCEPTION_NAME"},
    {"GENERATOR", "RDB$GENERATORS", "RDB$GENERATOR_NAME"},
    {"INDEX", "RDB$INDICES", "RDB$INDEX_NAME"},
};

// Matches the kind exactly, so a lowercase "trigger" finds nothing and objectExists reports an
// unknown kind.
const CatalogueObject *catalogueOf(const QString &kind)
{
    for (const CatalogueObject &o : kObjects) {
        if (kind == QLatin1String(o.kind))
            return &o;
    }
    return nullptr;
}

// True when the query returns at least one row; a failed query is passed on as a failure.
ReadResult<bool> anyRow(TdmMain &dm, const QString &sql, const QVariantList &params)
{
    const QueryResult rows = dm.OpenQuery(sql, params);
    if (!rows)
        return ReadResult<bool>::failure(rows.error);
    return ReadResult<bool>::row(!rows.isEmpty());
}

} // namespace

UpgradeActions::UpgradeActions(TdmMain &dm) : m_dm(dm) {}

// Resets the action counter. The version is what the fault hook receives and what rebuildColumn
// puts in its mark.
void UpgradeActions::beginStep(int version)
{
    m_version = version;
    m_action = 0;
}

DbResult UpgradeActions::injected()
{
    // Post-increment: the first counted call of a step is action 0, so a hook returning true for
    // (7008, 2) fails the third counted call of step 7008.
    const int action = m_action++;
    if (m_fault && m_fault(m_version, action))
        return DbResult::failure(QStringLiteral("injected failure at action %1 of step %2").arg(action).arg(m_version));
    return DbResult::success();
}

DbResult UpgradeActions::fromExec(const ExecResult &result, const QString &sql)
{
    return result ? DbResult::success() : DbResult::failure(result.error, sql);
}

DbResult UpgradeActions::commitData()
{
    if (!m_inData)
        return DbResult::success();
    // The flag is cleared before the commit runs, so the next dml opens a new transaction.
    m_inData = false;
    return fromExec(m_dm.commit(), QStringLiteral("COMMIT"));
}

void UpgradeActions::abandonStep()
{
    if (m_inData)
        m_dm.rollback();
    m_inData = false;
}

DbResult UpgradeActions::ddl(const QString &sql)
{
    // The fault is checked before the commit, so an injected failure leaves the open data for
    // abandonStep to roll back.
    if (DbResult fault = injected(); !fault)
        return fault;
    // DDL never runs inside a data transaction: the data before it is
    // committed (MariaDB would commit it implicitly anyway).
    if (DbResult committed = commitData(); !committed)
        return committed;
    return fromExec(m_dm.ExecDdl(sql), sql);
}

DbResult UpgradeActions::dml(const QString &sql, const QVariantList &params)
{
    if (DbResult fault = injected(); !fault)
        return fault;
    // The first dml of a run of data statements opens the transaction, and later ones join it
    // until a ddl or finishStep commits.
    if (!m_inData) {
        if (!m_dm.beginTransaction())
            return DbResult::failure(QStringLiteral("cannot start a transaction"), sql);
        m_inData = true;
    }
    return fromExec(m_dm.ExecSQL(sql, params), sql);
}

QueryResult UpgradeActions::query(const QString &sql, const QVariantList &params)
{
    return m_dm.OpenQuery(sql, params);
}

ReadResult<bool> UpgradeActions::tableExists(const QString &table)
{
    return m_dm.TableExists(table);
}

ReadResult<bool> UpgradeActions::columnExists(const QString &table, const QString &column)
{
    if (m_dm.engineKind() == EngineKind::dbMySQL) {
        return anyRow(m_dm, QStringLiteral("SELECT 1 FROM information_schema.COLUMNS WHERE TABLE_SCHEMA = "
                                           "DATABASE() AND TABLE_NAME = ? AND COLUMN_NAME = ?"),
                      {table, column});
    }
    // Firebird keeps unquoted names in upper case, hence the upper-cased parameters; the MySQL
    // branch compares the names as given.
    return anyRow(m_dm, QStringLiteral("SELECT 1 FROM RDB$RELATION_FIELDS WHERE RDB$RELATION_NAME = ? "
                                       "AND RDB$FIELD_NAME = ?"),
                  {table.toUpper(), column.toUpper()});
}

ReadResult<bool> UpgradeActions::objectExists(const QString &kind, const QString &name)
{
    const CatalogueObject *object = catalogueOf(kind);
    if (!object)
        return ReadResult<bool>::failure(QStringLiteral("unknown object kind ") + kind);
    // Only the name is a parameter; the table and column come from kObjects.
    return anyRow(m_dm, QStringLiteral("SELECT 1 FROM %1 WHERE %2 = ?")
                            .arg(QLatin1String(object->table), QLatin1String(object->column)),
                  {name.toUpper()});
}

DbResult UpgradeActions::createTable(const QString &table, const QString &createSql)
{
    const ReadResult<bool> exists = tableExists(table);
    if (!exists)
        return DbResult::failure(exists.error);
    // An existing table counts as done and only advances the fault counter.
    return exists.value ? injected() : ddl(createSql);
}

DbResult UpgradeActions::createFromSchema(const QString &table)
{
    const TableDef *def = Schema::table(table);
    if (!def)
        return DbResult::failure(QStringLiteral("no definition for ") + table);
    // Captures the object kind and name from each statement, e.g. "CREATE GENERATOR
    // KV27_AT_COD_GEN" gives GENERATOR and KV27_AT_COD_GEN. A statement that does not match leaves
    // the kind empty, and objectExists then fails with an unknown kind.
    static const QRegularExpression object(QStringLiteral("^CREATE (TABLE|GENERATOR|TRIGGER|INDEX) (\\w+)"));
    for (const QString &sql : Schema::createStatements(*def, EngineKind::dbFirebird)) {
        const QRegularExpressionMatch m = object.match(sql);
        const ReadResult<bool> exists = m.captured(1) == QLatin1String("TABLE") ? tableExists(m.captured(2))
                                                                                : objectExists(m.captured(1), m.captured(2));
        if (!exists)
            return DbResult::failure(exists.error);
        // Each object is checked on its own, so a rerun after a crash halfway through makes only
        // those still missing.
        if (exists.value)
            continue;
        if (DbResult made = ddl(sql); !made)
            return made;
    }
    return DbResult::success();
}

DbResult UpgradeActions::addColumn(const QString &table, const QString &column, const QString &type,
                                   bool notNull, const QString &fillSql)
{
    const ReadResult<bool> exists = columnExists(table, column);
    if (!exists)
        return DbResult::failure(exists.error);
    // Needs spaces on both sides, so "SMALLINT DEFAULT 1" counts as having a default.
    const bool hasDefault = type.contains(QLatin1String(" DEFAULT "), Qt::CaseInsensitive);
    if (!exists.value) {
        // NOT NULL goes into the ADD only with a default: ("KV00", "X", "SMALLINT DEFAULT 1",
        // true) becomes ALTER TABLE KV00 ADD X SMALLINT DEFAULT 1 NOT NULL and returns at the next
        // check.
        const QString nullity = notNull && hasDefault ? QStringLiteral(" NOT NULL") : QString();
        if (DbResult added = ddl(QStringLiteral("ALTER TABLE %1 ADD %2 %3%4").arg(table, column, type, nullity));
            !added)
            return added;
    }
    if (!notNull || hasDefault)
        return DbResult::success();
    // Without a default the column is added nullable, its NULLs are set to fillSql, and only then
    // is it made NOT NULL: "VARCHAR(20)" with fill "''" gives ADD, then UPDATE ... SET c = ''
    // WHERE c IS NULL, then SET NOT NULL. A rerun on an existing column repeats the fill and the
    // SET.
    if (!fillSql.isEmpty()) {
        if (DbResult filled = dml(QStringLiteral("UPDATE %1 SET %2 = %3 WHERE %2 IS NULL").arg(table, column, fillSql));
            !filled)
            return filled;
    }
    return setNotNull(table, column, true);
}

DbResult UpgradeActions::dropColumn(const QString &table, const QString &column)
{
    const ReadResult<bool> exists = columnExists(table, column);
    if (!exists)
        return DbResult::failure(exists.error);
    // A missing column counts as already dropped.
    return exists.value ? ddl(QStringLiteral("ALTER TABLE %1 DROP %2").arg(table, column)) : injected();
}

DbResult UpgradeActions::renameColumn(const QString &table, const QString &from, const QString &to)
{
    // Both names are read before deciding; a failed read of either one ends the action with that
    // error.
    const ReadResult<bool> source = columnExists(table, from);
    const ReadResult<bool> target = columnExists(table, to);
    if (!source || !target)
        return DbResult::failure(source ? target.error : source.error);
    // The rename runs only while the old name exists and the new one does not; any other state
    // counts as done.
    if (!source.value || target.value)
        return injected();
    return ddl(QStringLiteral("ALTER TABLE %1 ALTER COLUMN %2 TO %3").arg(table, from, to));
}

DbResult UpgradeActions::setNotNull(const QString &table, const QString &column, bool notNull)
{
    // Firebird 3 changes the flag itself; writing RDB$RELATION_FIELDS is refused.
    return ddl(QStringLiteral("ALTER TABLE %1 ALTER %2 %3 NOT NULL")
                   .arg(table, column, notNull ? QStringLiteral("SET") : QStringLiteral("DROP")));
}

DbResult UpgradeActions::dropObject(const QString &kind, const QString &name)
{
    const ReadResult<bool> exists = objectExists(kind, name);
    if (!exists)
        return DbResult::failure(exists.error);
    // The kind goes into the DROP statement as written, e.g. DROP TRIGGER KV01_AD.
    return exists.value ? ddl(QStringLiteral("DROP %1 %2").arg(kind, name)) : injected();
}

DbResult UpgradeActions::generatorPastKeys(const QString &generator, const QString &table,
                                           const QString &keyColumn)
{
    const ReadResult<bool> exists = objectExists(QStringLiteral("GENERATOR"), generator);
    if (!exists)
        return DbResult::failure(exists.error);
    if (!exists.value) {
        if (DbResult created = ddl(QStringLiteral("CREATE GENERATOR ") + generator); !created)
            return created;
    }
    // The RIGHT JOIN with RDB$DATABASE gives one row even for an empty table, where COALESCE turns
    // the NULL maximum into 0.
    const QueryResult values = query(QStringLiteral("SELECT COALESCE(MAX(%1), 0), GEN_ID(%2, 0) FROM %3 "
                                                    "RIGHT JOIN RDB$DATABASE ON 1 = 1")
                                         .arg(keyColumn, generator, table));
    if (!values)
        return DbResult::failure(values.error);
    const qint64 highest = values.value(0, 0).toLongLong();
    // The generator is never moved back: with a highest key of 41 and a generator at 12 it is set
    // to 41, so the next GEN_ID(..., 1) gives 42, while a generator at 50 is left as it is.
    if (values.value(0, 1).toLongLong() >= highest)
        return injected();
    return ddl(QStringLiteral("SET GENERATOR %1 TO %2").arg(generator).arg(highest));
}

DbResult UpgradeActions::rebuildColumn(const QString &table, const QString &column, const QString &type,
                                       bool notNull, const Fill &fill, const QString &nullFill)
{
    // The copy's name is the column's with _X appended, e.g. KV13_HR_HORARIO_X.
    const QString tmp = column + QStringLiteral("_X");
    const ReadResult<bool> source = columnExists(table, column);
    const ReadResult<bool> copy = columnExists(table, tmp);
    if (!source || !copy)
        return DbResult::failure(source ? copy.error : source.error);
    // The copy carries a mark naming the step; after the rename the source
    // name with that mark is the rebuilt column (a rerun after a crash past
    // the rename must not convert it again).
    const QString mark = QStringLiteral("upgrade %1").arg(m_version);
    // Source present and no copy is either a fresh start or a crash after the rename; the mark
    // tells them apart.
    if (source.value && !copy.value) {
        const QueryResult rebuilt = query(QStringLiteral("SELECT 1 FROM RDB$RELATION_FIELDS WHERE RDB$RELATION_NAME = ? "
                                                         "AND RDB$FIELD_NAME = ? AND CAST(RDB$DESCRIPTION AS VARCHAR(40)) = ?"),
                                          {table, column, mark});
        if (!rebuilt)
            return DbResult::failure(rebuilt.error);
        if (!rebuilt.isEmpty())
            return notNull ? setNotNull(table, column, true) : injected();
    }
    // With the source gone and the copy still there, the crash came after the drop, and only the
    // rename below remains.
    if (source.value) {
        // The copy is added nullable whatever notNull says; NOT NULL is set only at the end, on
        // the renamed column.
        if (DbResult added = addColumn(table, tmp, type); !added)
            return added;
        if (DbResult marked = ddl(QStringLiteral("COMMENT ON COLUMN %1.%2 IS '%3'").arg(table, tmp, mark)); !marked)
            return marked;
        if (DbResult filled = fill(*this, tmp); !filled)
            return filled;
        if (!nullFill.isEmpty()) {
            if (DbResult filled = dml(QStringLiteral("UPDATE %1 SET %2 = %3 WHERE %2 IS NULL").arg(table, tmp, nullFill));
                !filled)
                return filled;
        }
        // The copy is committed before it is counted, so the check reads committed rows and the
        // drop that follows is a separate DDL.
        if (DbResult committed = commitData(); !committed)
            return committed;
        // Counts rows whose source holds a value but whose copy is NULL; any such row stops the
        // rebuild with the source still in place.
        const QueryResult lost = query(QStringLiteral("SELECT COUNT(*) FROM %1 WHERE %2 IS NULL AND %3 IS NOT NULL")
                                           .arg(table, tmp, column));
        if (!lost)
            return DbResult::failure(lost.error);
        if (lost.value(0, 0).toLongLong() != 0)
            return DbResult::failure(QStringLiteral("%1 rows of %2.%3 were not copied")
                                         .arg(lost.value(0, 0).toLongLong())
                                         .arg(table, column));
        if (DbResult dropped = ddl(QStringLiteral("ALTER TABLE %1 DROP %2").arg(table, column)); !dropped)
            return dropped;
    }
    if (DbResult renamed = renameColumn(table, tmp, column); !renamed)
        return renamed;
    if (!notNull)
        return DbResult::success();
    // This runs after the copy's NULLs were filled from nullFill; rows left NULL would make it
    // fail.
    return setNotNull(table, column, true);
}

DbResult UpgradeActions::finishStep(int newVersion)
{
    // The version is written in the step's data transaction, opened here if no dml opened one. The
    // UPDATE has no WHERE, so it sets every KV00 row.
    if (DbResult data = dml(QStringLiteral("UPDATE KV00 SET KV00_NR_VERSAO = ?"), {newVersion}); !data)
        return data;
    return commitData();
}

} // namespace q9::db
