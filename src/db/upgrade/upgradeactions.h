#pragma once

#include "db/schema/dbresult.h"
#include "db/sqlresult.h"

#include <QString>
#include <QVariantList>
#include <functional>

namespace q9::db {

class TdmMain;

// The schema changes an upgrade step is made of, each one safe to run again
// after a crash at any point: a column is added only when missing, a source
// column is dropped only once its copy was checked, a rename happens only
// while the old name is there. DDL commits on its own, outside any data
// transaction; data changes of a step gather in one transaction that ends with
// the next DDL or, at the step's end, together with the new version number.
class UpgradeActions
{
public:
    // Called before every action with (step version, action index); returning
    // true makes that action fail, so tests can stop a step anywhere.
    using FaultHook = std::function<bool(int version, int action)>;

    explicit UpgradeActions(TdmMain &dm);

    void beginStep(int version);
    void setFaultHook(FaultHook hook) { m_fault = std::move(hook); }
    TdmMain &dm() { return m_dm; }

    // A statement that changes the schema, committed at once.
    DbResult ddl(const QString &sql);
    // A data statement inside the step's transaction.
    DbResult dml(const QString &sql, const QVariantList &params = {});
    QueryResult query(const QString &sql, const QVariantList &params = {});

    DbResult createTable(const QString &table, const QString &createSql);
    // The table as the schema descriptor has it (with its generator, trigger
    // and indexes), each object made only when missing.
    DbResult createFromSchema(const QString &table);
    // "type [DEFAULT x]": a NOT NULL column with a default is added in one
    // statement (the engine gives existing rows the default); one without a
    // default is added nullable, filled with fillSql and only then made NOT NULL.
    DbResult addColumn(const QString &table, const QString &column, const QString &type,
                       bool notNull = false, const QString &fillSql = {});
    DbResult dropColumn(const QString &table, const QString &column);
    DbResult renameColumn(const QString &table, const QString &from, const QString &to);
    DbResult setNotNull(const QString &table, const QString &column, bool notNull);
    // Drops a trigger, procedure, exception or generator when it exists.
    DbResult dropObject(const QString &kind, const QString &name);
    // Moves the generator to at least the highest key of column's table,
    // creating it when missing.
    DbResult generatorPastKeys(const QString &generator, const QString &table, const QString &keyColumn);

    // Rebuilds column through a temporary column: fill (a SQL UPDATE setting
    // tmp, or a C++ per-row conversion) runs while the source exists, the copy
    // is checked (no row whose source holds a value may lack it), then the
    // source goes and the temporary column takes its name.
    using Fill = std::function<DbResult(UpgradeActions &, const QString &tmp)>;
    DbResult rebuildColumn(const QString &table, const QString &column, const QString &type,
                           bool notNull, const Fill &fill, const QString &nullFill = {});

    ReadResult<bool> columnExists(const QString &table, const QString &column);
    ReadResult<bool> tableExists(const QString &table);
    ReadResult<bool> objectExists(const QString &kind, const QString &name);

    // Writes the version and commits the step's data with it.
    DbResult finishStep(int newVersion);
    void abandonStep();

private:
    DbResult injected();
    DbResult commitData();
    DbResult fromExec(const ExecResult &result, const QString &sql);

    TdmMain &m_dm;
    FaultHook m_fault;
    int m_version = 0;
    int m_action = 0;
    bool m_inData = false;
};

} // namespace q9::db
