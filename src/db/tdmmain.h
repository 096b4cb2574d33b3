#pragma once

#include "db/enginekind.h"
#include "db/schema/dbresult.h"
#include "db/sqlresult.h"
#include "db/tdatetimedb.h"

#include <QByteArray>
#include <QList>
#include <QSqlQuery>
#include <QString>
#include <QVariantMap>
#include <functional>
#include <memory>
#include <unordered_map>

class QSqlDatabase;
class QSqlRecord;
class QThread;

namespace q9::db {

class FirebirdSession;
class TConnectionMonitor;
class TConnectionQ9;

// How a transaction runs its statements. KeptStatements (Firebird; the
// driver elsewhere) runs them past the Qt driver, prepared once for the
// connection instead of once per transaction, for stores that repeat the
// same statements in many short transactions. Inside one only OpenQuery,
// ExecSQL, ExecBatch, InsertReturningKey and savepoints run; the calls that
// hand out driver queries refuse, as those would run outside it.
// KeptStatementsReadCommitted: kept statements in which each statement sees
// what other transactions committed before it (on Firebird; elsewhere as
// KeptStatements): a transaction that runs while another connection of the
// same thread commits.
enum class TransactionMode { Driver, KeptStatements, KeptStatementsReadCommitted };

// A shared transaction of kept statements handed to another thread to end
// (TdmMain::detachShared); false when there is none.
struct DetachedTransaction
{
    std::function<bool(QString *error)> commit;
    std::function<void()> rollback;
    explicit operator bool() const { return bool(commit); }
};

// The door to the database for one thread (GUI thread, each operation worker,
// the online thread): one named connection, reopened in place when lost, and
// the monitor shared by all of them. Statements take bound values; nothing
// throws; failures are logged and returned to the caller.
class TdmMain
{
public:
    using SettingsSource = std::function<TConnectionQ9()>;
    using Progress = std::function<void(int total, int index)>;

    static inline const QString kProbe = QStringLiteral("SELECT KV01_AT_COD FROM KV01");

    // Settings are read afresh from the per-user store at every build unless
    // a source is given. Use the object only on the thread that created it.
    explicit TdmMain(TConnectionMonitor &monitor, QString connectionName = {},
                     SettingsSource settings = {});
    ~TdmMain();
    TdmMain(const TdmMain &) = delete;
    TdmMain &operator=(const TdmMain &) = delete;

    // The first build; error is the user's text (never a password).
    DbResult Connect();
    QString connectionName() const { return m_name; }
    EngineKind engineKind() const { return m_kind; }
    TDateTimeDB dialect() const { return TDateTimeDB(m_kind); }
    TConnectionMonitor &monitor() const { return m_monitor; }
    // Runs the probe, rebuilding the connection first when it was lost.
    bool IsConnected();
    // Closes the connection (an open transaction rolls back) so that the file
    // can be swapped; the next statement opens it again.
    void Disconnect();

    QueryResult OpenQuery(const QString &sql, const QVariantList &params = {});
    // Streams a SELECT row by row without holding the whole result (exports,
    // reports); visit returns false to stop. value is the number of rows seen.
    using RowVisitor = std::function<bool(const QSqlRecord &row)>;
    ReadResult<int> ForEachRow(const QString &sql, const QVariantList &params,
                               const RowVisitor &visit);
    // A SELECT left open to be read a slice at a time (a window filling
    // between event-loop turns); null, with the error, when it failed. Read
    // it on this thread, and outside transactions this module ends meanwhile.
    std::unique_ptr<QSqlQuery> OpenStream(const QString &sql, const QVariantList &params, QString *error);
    // While the database is lost these two return at once without trying.
    ReadResult<QVariant> QueryValue(const QString &sql, const QVariantList &params = {});
    ReadResult<QString> QueryText(const QString &sql, const QVariantList &params = {});
    ReadResult<int> RecordCount(const QString &sql, const QVariantList &params = {});
    ReadResult<bool> IsEmptyResult(const QString &sql, const QVariantList &params = {});

    ExecResult ExecSQL(const QString &sql, const QVariantList &params = {});
    // A schema statement: it commits on its own, so it is refused inside a
    // transaction (MariaDB would commit the transaction's work with it).
    ExecResult ExecDdl(const QString &sql);
    // All statements in one transaction: any failure rolls back everything
    // and says which statement failed. Inside an open transaction the batch
    // joins it and a failure dooms it.
    ExecResult ExecBatch(const QList<SqlStatement> &statements, const Progress &progress = {});
    // A script file whose statements end with "^", run unchanged.
    ExecResult ExecScript(const QString &path);
    // blobParam names the placeholder (":_MYBLOBFIELD"); named holds any others.
    ExecResult WriteBlob(const QString &sql, const QString &blobParam, const QByteArray &data,
                         const QVariantMap &named = {});
    // Runs an INSERT and returns the key the engine gave the row (RETURNING
    // on Firebird, the last insert id on MySQL).
    ReadResult<qint64> InsertReturningKey(const QString &sql, const QVariantList &params,
                                          const QString &keyColumn);

    ReadResult<bool> TableExists(const QString &table);
    // Exact letter case, as the table's columns are reported.
    ReadResult<bool> FieldExists(const QString &column);
    // "_GEN" is dropped, so a generator name works as well as the column.
    ReadResult<int> MaxKey(const QString &name);
    ReadResult<int> NextKey(const QString &name);
    // Names of the tables KV00..KV40 that are missing.
    ReadResult<QStringList> CheckTables();
    // Empties KV01..KV39 in one transaction; KV00 stays.
    ExecResult ClearDatabase();

    bool beginTransaction(TransactionMode mode = TransactionMode::Driver);
    // Refuses (and rolls back) when a statement of the transaction failed.
    ExecResult commit();
    void rollback();
    bool inTransaction() const { return m_inTransaction; }
    // Many short statements in one transaction (loading a fleet of devices):
    // the embedded engine writes its header page at every transaction start.
    // Transactions begun meanwhile join it; a failure or rollback in any of
    // them makes endShared roll the whole of it back.
    bool beginShared(TransactionMode mode = TransactionMode::Driver);
    ExecResult endShared();
    // Ends a shared transaction of kept statements without committing it:
    // the work returned commits it, on any thread, while this thread goes on
    // with another module. Nothing may use this module until
    // detachedCommitted() took the work's result. Empty when the transaction
    // cannot leave the thread (driver transactions, a failed statement): the
    // caller ends it with endShared().
    DetachedTransaction detachShared();
    // On this module's thread, after the detached commit ran: as endShared.
    ExecResult detachedCommitted(bool ok, const QString &error);
    // A part of an open transaction that can be taken back alone; taking it
    // back also clears the failure of its statements, so the rest may still
    // commit. A savepoint of the same name replaces the last one, keeping
    // what was done since. name is the caller's identifier, never outside input.
    bool savepoint(const QString &name);
    // False when it could not be taken back: the transaction stays failed
    // and its commit refuses.
    bool rollbackToSavepoint(const QString &name);

    // Collection scheduler and windows: the lost state of the whole process.
    bool Lost() const;
    // This thread's connection, for schema creation and upgrade steps.
    QSqlDatabase database() const;

private:
    bool EnsureConnected();
    bool reopen();
    bool probe(QString *error = nullptr);
    void HandleDbError(const QString &error, const QString &statement);
    void failedInTransaction();
    bool exec(QSqlQuery &query, const QString &sql, const QVariantList &params, QString *error);
    bool savepointStatement(const QString &sql);
    // Runs a statement of a KeptStatements transaction; rows and affected as
    // FirebirdSession::run. Logs and dooms the transaction on failure.
    bool direct(const QString &sql, const QVariantList &params, QueryResult *rows, int *affected, QString *error);
    // Refuses a driver call inside a KeptStatements transaction.
    bool refusedInDirect(const QString &what, QString *error);
    void dropSession();
    // Runs sql in `local`, or, inside a transaction and with values (or when
    // asked), in a statement prepared once for the transaction and then only
    // run again (preparing costs the embedded engine many times the run).
    // Returns the query that ran, null on failure; the caller reads it before
    // the next statement.
    QSqlQuery *run(QSqlQuery &local, const QString &sql, const QVariantList &params, QString *error,
                   bool reuseWithoutValues = false);

    TConnectionMonitor &m_monitor;
    QString m_name;
    SettingsSource m_settings;
    QThread *m_thread = nullptr;
    EngineKind m_kind = EngineKind::dbFirebird;
    QString m_protocol;
    bool m_broken = false;          // this thread's connection needs a rebuild
    bool m_everConnected = false;
    bool m_inTransaction = false;
    bool m_shared = false;
    int m_joined = 0;
    bool m_transactionFailed = false;
    // Statements prepared in the open transaction, by text. QIBASE ties a
    // prepared statement to the transaction it was prepared in, so they go
    // when it ends.
    std::unordered_map<QString, std::unique_ptr<QSqlQuery>> m_prepared;
    // The connection's statements kept across transactions, and whether the
    // open transaction is the session's.
    std::unique_ptr<FirebirdSession> m_session;
    bool m_direct = false;
};

// Rolls the transaction back unless commit() was called and succeeded.
class TransactionGuard
{
public:
    explicit TransactionGuard(TdmMain &dm, TransactionMode mode = TransactionMode::Driver)
        : m_dm(dm), m_active(dm.beginTransaction(mode))
    {
    }
    ~TransactionGuard()
    {
        if (m_active)
            m_dm.rollback();
    }
    TransactionGuard(const TransactionGuard &) = delete;
    TransactionGuard &operator=(const TransactionGuard &) = delete;

    bool active() const { return m_active; }
    ExecResult commit()
    {
        if (!m_active)
            return ExecResult::failure(QStringLiteral("no transaction"));
        m_active = false;
        return m_dm.commit();
    }

private:
    TdmMain &m_dm;
    bool m_active;
};

} // namespace q9::db
