/*
 * Runs one thread's SQL through Qt SQL or, inside a Firebird transaction of kept statements,
 * through a FirebirdSession. Public calls first go through EnsureConnected, which probes and
 * reopens a broken connection and shares the lost or recovered state through the
 * TConnectionMonitor. Failures go to HandleDbError, which tells a bad statement from a lost
 * database. m_inTransaction makes run reuse prepared statements, and m_direct routes statements to
 * the session. A failure sets m_transactionFailed, which makes commit roll back. Shared
 * transactions count nested begins in m_joined, so only endShared ends them.
 */
#include "db/tdmmain.h"

#include "core/errorlog.h"
#include "db/connectionbuilder.h"
#include "db/engines.h"
#include "db/firebirdsession.h"
#include "db/mariadbtext.h"
#include "db/tconnectionmonitor.h"
#include "db/tconnectionq9.h"

#include <QAtomicInt>
#include <QFile>
#include <QHash>
#include <QRegularExpression>
#include <QSqlDatabase>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlField>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QThread>
#include <climits>

namespace q9::db {

namespace {

const QString kErrorClass = QStringLiteral("EDatabaseError");
const QString kLostText = QStringLiteral("database connection lost");

// Gives each unnamed data module its own Qt connection name: q9db-0, q9db-1 and so on.
QAtomicInt g_connectionSerial;

// Table and column names cannot be bound; only plain identifiers pass.
bool isIdentifier(const QString &name)
{
    // A letter followed by up to 62 letters, digits or underscores, so 63 characters at most.
    static const QRegularExpression re(QStringLiteral("^[A-Za-z][A-Za-z0-9_]{0,62}$"));
    return re.match(name).hasMatch();
}

QString errorText(const QSqlError &error)
{
    QString text = error.text().trimmed();
    // A driver error with no text still yields a message, so the log never gets an empty reason.
    return text.isEmpty() ? QStringLiteral("unknown database error") : text;
}

// Splits a "^"-terminated script into statements, leaving "^" inside string
// literals alone. SET TERM lines only switch the terminator for interactive
// tools and are dropped.
QStringList splitScript(const QString &script)
{
    QString body;
    for (const QString &line : script.split(QLatin1Char('\n'))) {
        // Lines are tested after trimming, so an indented SET TERM line is dropped too.
        if (!line.trimmed().startsWith(QLatin1String("SET TERM"), Qt::CaseInsensitive))
            body += line + QLatin1Char('\n');
    }
    QStringList statements;
    QString current;
    bool inLiteral = false;
    for (QChar c : std::as_const(body)) {
        // Each quote toggles the state, so a doubled quote toggles twice and stays inside the
        // literal. Example: A^'x^y'^ gives the statements A and 'x^y'.
        if (c == QLatin1Char('\''))
            inLiteral = !inLiteral;
        if (c == QLatin1Char('^') && !inLiteral) {
            if (!current.trimmed().isEmpty())
                statements << current.trimmed();
            current.clear();
            continue;
        }
        current += c;
    }
    if (!current.trimmed().isEmpty())
        statements << current.trimmed();
    return statements;
}

// Whether a value a reused statement still holds can stand for the next
// one. Only plain values qualify: a QDateTime compares as an instant, while
// the drivers write its wall-clock fields.
bool sameBinding(const QVariant &bound, const QVariant &next)
{
    // Differing types or null-ness always rebind, so a NULL never stands for a value, nor a value
    // for a NULL.
    if (bound.metaType() != next.metaType() || bound.isNull() != next.isNull())
        return false;
    // Every other type always rebinds, QDateTime among them.
    switch (next.typeId()) {
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::Bool:
        return bound == next;
    case QMetaType::QString: {
        // A null text is written as NULL, an empty one as ''; they compare equal.
        const QString a = bound.toString();
        const QString b = next.toString();
        return a.isNull() == b.isNull() && a == b;
    }
    default:
        return false;
    }
}

} // namespace

// The serial is taken only when no name is given; the thread recorded here is the one that
// database() asserts on.
TdmMain::TdmMain(TConnectionMonitor &monitor, QString connectionName, SettingsSource settings)
    : m_monitor(monitor),
      m_name(connectionName.isEmpty()
                 ? QStringLiteral("q9db-%1").arg(g_connectionSerial.fetchAndAddRelaxed(1))
                 : std::move(connectionName)),
      m_settings(std::move(settings)),
      m_thread(QThread::currentThread())
{
    if (!m_settings)
        m_settings = [] { return TConnectionQ9(); };
    TConnectionQ9::installDisplayNameProvider();
}

TdmMain::~TdmMain()
{
    // Prepared statements are dropped before the session and connection they belong to, and the Qt
    // connection name is removed last.
    if (m_inTransaction)
        rollback();
    m_prepared.clear();
    dropSession();
    ConnectionBuilder::remove(m_name);
}

void TdmMain::Disconnect()
{
    if (m_inTransaction)
        rollback();
    // Cleared again after rollback, because rolling back a joined transaction only counts m_joined
    // down and leaves it open.
    m_inTransaction = false;
    m_shared = false;
    m_joined = 0;
    // Statements go before the connection they were prepared on.
    m_prepared.clear();
    dropSession();
    database().close();
}

QSqlDatabase TdmMain::database() const
{
    Q_ASSERT_X(QThread::currentThread() == m_thread, "TdmMain",
               "a data module is used only by the thread that made it");
    // false returns the named connection without opening it, so callers check isOpen or go through
    // EnsureConnected.
    return QSqlDatabase::database(m_name, false);
}

bool TdmMain::Lost() const
{
    return m_monitor.Lost();
}

DbResult TdmMain::Connect()
{
    const TConnectionQ9 settings = m_settings();
    // The engine and protocol are refreshed from the settings at every connect, so PrepareSQL
    // follows a changed configuration.
    m_kind = settings.engineKind();
    m_protocol = settings.Protocol;
    DbResult result = ConnectionBuilder::open(m_name, settings);
    if (result) {
        m_everConnected = true;
        m_broken = false;
    }
    return result;
}

bool TdmMain::reopen()
{
    // Callers reach this only outside a transaction. The shared flag and join count are reset too,
    // so no nested begin refers to the old session.
    m_inTransaction = false; // whatever was open died with the old session
    m_prepared.clear();
    dropSession();
    m_shared = false;
    m_joined = 0;
    return bool(Connect());
}

bool TdmMain::probe(QString *error)
{
    QSqlQuery query(database());
    query.setForwardOnly(true);
    // The probe statement goes straight to the driver, without PrepareSQL and without the prepared
    // cache.
    const bool ok = query.exec(kProbe);
    if (!ok && error)
        *error = errorText(query.lastError());
    return ok;
}

bool TdmMain::EnsureConnected()
{
    const bool open = database().isOpen();
    // Fast path: the connection is open, not marked broken, and no thread has reported the
    // database lost.
    if (open && !m_broken && !m_monitor.Lost())
        return true;
    if (!open && !m_everConnected)
        return bool(Connect()); // never connected yet: nothing was lost

    // A connection another thread lost may still be fine here: probe first.
    if (open && !m_broken && probe()) {
        m_monitor.markRecovered();
        return true;
    }
    if (m_inTransaction) {
        // The transaction died with its session; nothing more may run in it,
        // or later statements would be stored without the earlier ones.
        m_broken = true;
        m_transactionFailed = true;
        return false;
    }
    // reopen connects again with freshly loaded settings, and the probe confirms the new
    // connection before recovery is announced.
    if (reopen() && probe()) {
        m_broken = false;
        m_monitor.markRecovered();
        return true;
    }
    // m_broken keeps the fast path closed until a later call reconnects.
    m_broken = true;
    m_monitor.markLost();
    return false;
}

bool TdmMain::IsConnected()
{
    // Unlike EnsureConnected's fast path, this always probes, and a failed probe goes through
    // HandleDbError.
    if (!EnsureConnected())
        return false;
    QString error;
    if (probe(&error))
        return true;
    HandleDbError(error, kProbe);
    return false;
}

void TdmMain::failedInTransaction()
{
    // Only flags an open transaction; outside one, nothing is recorded.
    if (m_inTransaction)
        m_transactionFailed = true;
}

void TdmMain::HandleDbError(const QString &error, const QString &statement)
{
    failedInTransaction();
    // The statement may have failed on its own (bad SQL, constraint). Only
    // when the probe fails too, and a rebuild in place does not help, is the
    // database gone. A rebuild ends any open transaction, so never inside one.
    if (!probe()) {
        // Example: a constraint violation with a working probe is only logged, while a failing
        // probe inside a transaction marks the module broken and the database lost at once.
        const bool rebuilt = !m_inTransaction && reopen() && probe();
        if (!rebuilt) {
            m_broken = true;
            m_monitor.markLost();
        }
    }
    // Every error is logged, whatever the probe showed.
    core::LogError(kErrorClass, error, statement);
}

bool TdmMain::exec(QSqlQuery &query, const QString &sql, const QVariantList &params,
                   QString *error)
{
    const QString prepared = PrepareSQL(sql, m_kind);
    bool ok;
    // Statements without values run as they are; with values they are prepared and bound by
    // position, in order.
    if (params.isEmpty()) {
        ok = query.exec(prepared);
    } else {
        ok = query.prepare(prepared);
        if (ok) {
            for (int i = 0; i < params.size(); ++i)
                query.bindValue(i, params[i]);
            ok = query.exec();
        }
    }
    if (!ok && error)
        *error = errorText(query.lastError());
    return ok;
}

QSqlQuery *TdmMain::run(QSqlQuery &local, const QString &sql, const QVariantList &params, QString *error,
                        bool reuseWithoutValues)
{
    // Outside a transaction, or for a statement without values, a throwaway local query runs;
    // reuseWithoutValues lets savepoint statements use the cache as well.
    if (!m_inTransaction || (params.isEmpty() && !reuseWithoutValues))
        return exec(local, sql, params, error) ? &local : nullptr;
    // Values are always bound, so the texts of a transaction are few.
    constexpr size_t kMaxPrepared = 128;
    auto it = m_prepared.find(sql);
    if (it == m_prepared.end()) {
        // Reaching the limit empties the whole cache instead of evicting one entry.
        if (m_prepared.size() >= kMaxPrepared)
            m_prepared.clear();
        auto fresh = std::make_unique<QSqlQuery>(database());
        fresh->setForwardOnly(true);
        if (!fresh->prepare(PrepareSQL(sql, m_kind))) {
            if (error)
                *error = errorText(fresh->lastError());
            return nullptr;
        }
        // The cache is keyed on the SQL text before PrepareSQL rewrites it.
        it = m_prepared.emplace(sql, std::move(fresh)).first;
    }
    QSqlQuery *query = it->second.get();
    // A statement keeps its values between runs, and binding one costs more
    // than comparing it (Qt names every placeholder anew): only the values
    // that changed are bound again.
    for (int i = 0; i < params.size(); ++i) {
        // Example: a statement run with (5, 'A') and then with (5, 'B') rebinds only position 1.
        if (!sameBinding(query->boundValue(i), params[i]))
            query->bindValue(i, params[i]);
    }
    if (query->exec())
        return query;
    if (error)
        *error = errorText(query->lastError());
    // A statement that failed is dropped from the cache, so the next run prepares it afresh.
    m_prepared.erase(it);
    return nullptr;
}

QueryResult TdmMain::OpenQuery(const QString &sql, const QVariantList &params)
{
    // On MariaDB the values are given to MariaDbText::inlineValues, and the resulting text runs
    // without values, so it never takes the prepared path.
    if (m_kind == EngineKind::dbMySQL && !params.isEmpty())
        return OpenQuery(MariaDbText::inlineValues(sql, params), {});
    QueryResult result;
    if (!EnsureConnected()) {
        result.error = kLostText;
        return result;
    }
    // In direct mode the result is handed to the session run, and the error goes into
    // result.error.
    if (m_direct) {
        result.ok = direct(sql, params, &result, nullptr, &result.error);
        return result;
    }
    QSqlQuery local(database());
    local.setForwardOnly(true);
    // run may return the cached query rather than local, so the rows are copied out before that
    // query is used again.
    QSqlQuery *ran = run(local, sql, params, &result.error);
    if (!ran) {
        HandleDbError(result.error, sql);
        return result;
    }
    QSqlQuery &query = *ran;
    const QSqlRecord record = query.record();
    const int columns = record.count();
    result.columns.reserve(columns);
    for (int c = 0; c < columns; ++c)
        result.columns << record.fieldName(c);
    while (query.next()) {
        QVariantList row;
        row.reserve(columns);
        for (int c = 0; c < columns; ++c)
            row << query.value(c);
        result.rows << std::move(row);
    }
    if (query.lastError().isValid()) { // a fetch that broke off half-way
        result.error = errorText(query.lastError());
        result.rows.clear();
        HandleDbError(result.error, sql);
        return result;
    }
    result.ok = true;
    return result;
}

ReadResult<int> TdmMain::ForEachRow(const QString &sql, const QVariantList &params,
                                    const RowVisitor &visit)
{
    if (m_kind == EngineKind::dbMySQL && !params.isEmpty())
        return ForEachRow(MariaDbText::inlineValues(sql, params), {}, visit);
    if (!EnsureConnected())
        return ReadResult<int>::failure(kLostText);
    QString error;
    // A streaming read needs a driver query of its own, so it is refused in direct mode, and the
    // refusal also fails the transaction.
    if (refusedInDirect(sql, &error))
        return ReadResult<int>::failure(error);
    // This path never uses the prepared cache: each call prepares a fresh query.
    QSqlQuery query(database());
    query.setForwardOnly(true);
    if (!exec(query, sql, params, &error)) {
        HandleDbError(error, sql);
        return ReadResult<int>::failure(error);
    }
    int rows = 0;
    while (query.next()) {
        ++rows;
        // A visitor that returns false stops the walk; the count includes the row that stopped it,
        // and the result is a success.
        if (!visit(query.record()))
            return ReadResult<int>::row(rows);
    }
    if (query.lastError().isValid()) {
        error = errorText(query.lastError());
        HandleDbError(error, sql);
        // The failure still carries the number of rows that were visited before the fetch broke
        // off.
        return ReadResult<int>::failure(error, rows);
    }
    return ReadResult<int>::row(rows);
}

std::unique_ptr<QSqlQuery> TdmMain::OpenStream(const QString &sql, const QVariantList &params, QString *error)
{
    if (m_kind == EngineKind::dbMySQL && !params.isEmpty())
        return OpenStream(MariaDbText::inlineValues(sql, params), {}, error);
    if (!EnsureConnected()) {
        if (error)
            *error = kLostText;
        return nullptr;
    }
    if (refusedInDirect(sql, error))
        return nullptr;
    auto query = std::make_unique<QSqlQuery>(database());
    query->setForwardOnly(true);
    QString why;
    if (!exec(*query, sql, params, &why)) {
        HandleDbError(why, sql);
        if (error)
            *error = why;
        return nullptr;
    }
    // The caller owns the open cursor and reads from it with next().
    return query;
}

ReadResult<QVariant> TdmMain::QueryValue(const QString &sql, const QVariantList &params)
{
    // Every failure and every missing row carry 0 as their value, so callers that ignore ok read
    // zero.
    const QVariant zero(0);
    // The shared flag is checked before OpenQuery, so no reconnect is tried while any thread
    // reports the database lost.
    if (m_monitor.Lost())
        return ReadResult<QVariant>::failure(kLostText, zero);
    const QueryResult rows = OpenQuery(sql, params);
    if (!rows.ok)
        return ReadResult<QVariant>::failure(rows.error, zero);
    if (rows.isEmpty() || rows.columns.isEmpty())
        return ReadResult<QVariant>::noRow(zero);
    // Only the first column of the first row is read; a NULL there still counts as found, with a
    // null value.
    return ReadResult<QVariant>::row(rows.value(0, 0));
}

ReadResult<QString> TdmMain::QueryText(const QString &sql, const QVariantList &params)
{
    const ReadResult<QVariant> v = QueryValue(sql, params);
    if (!v.ok)
        return ReadResult<QString>::failure(v.error);
    if (!v.found)
        return ReadResult<QString>::noRow();
    // A NULL reads as a null QString but still counts as found.
    return ReadResult<QString>::row(v.value.isNull() ? QString() : v.value.toString());
}

ReadResult<int> TdmMain::RecordCount(const QString &sql, const QVariantList &params)
{
    const QueryResult rows = OpenQuery(sql, params);
    if (!rows.ok)
        return ReadResult<int>::failure(rows.error);
    // Counts by fetching every row into memory.
    return ReadResult<int>::row(rows.rowCount());
}

ReadResult<bool> TdmMain::IsEmptyResult(const QString &sql, const QVariantList &params)
{
    const ReadResult<int> count = RecordCount(sql, params);
    if (!count.ok)
        return ReadResult<bool>::failure(count.error);
    return ReadResult<bool>::row(count.value == 0);
}

ExecResult TdmMain::ExecSQL(const QString &sql, const QVariantList &params)
{
    if (!EnsureConnected()) {
        failedInTransaction();
        return ExecResult::failure(kLostText);
    }
    QString error;
    if (m_direct) {
        int affected = -1;
        if (!direct(sql, params, nullptr, &affected, &error))
            return ExecResult::failure(error);
        return ExecResult::success(affected);
    }
    QSqlQuery local(database());
    QSqlQuery *query = run(local, sql, params, &error);
    if (!query) {
        HandleDbError(error, sql);
        return ExecResult::failure(error);
    }
    return ExecResult::success(query->numRowsAffected());
}

ExecResult TdmMain::ExecDdl(const QString &sql)
{
    // DDL is refused inside a transaction, before any connection check is made.
    if (m_inTransaction)
        return ExecResult::failure(QStringLiteral("DDL inside a transaction: ") + sql);
    if (!EnsureConnected())
        return ExecResult::failure(kLostText);
    // Kept statements may name what the schema change alters or drops.
    dropSession();
    // DDL runs exactly as given: PrepareSQL is not applied, and no values are bound.
    QSqlQuery query(database());
    if (!query.exec(sql)) {
        const QString error = errorText(query.lastError());
        HandleDbError(error, sql);
        return ExecResult::failure(error);
    }
    return ExecResult::success();
}

ExecResult TdmMain::ExecBatch(const QList<SqlStatement> &statements, const Progress &progress)
{
    if (!EnsureConnected()) {
        failedInTransaction();
        return ExecResult::failure(kLostText);
    }
    QSqlDatabase db = database();
    // When a transaction is already open, the batch joins it and leaves the commit to that
    // transaction's owner; own marks the batch as the owner.
    const bool own = !m_inTransaction;
    if (own && !beginTransaction())
        return ExecResult::failure(errorText(db.lastError()));

    // Statements repeat within a batch: each text is prepared once.
    const int total = int(statements.size());
    for (int i = 0; i < total; ++i) {
        const SqlStatement &statement = statements[i];
        QString error;
        if (m_direct) {
            if (!direct(statement.sql, statement.params, nullptr, nullptr, &error)) {
                // In direct mode, direct() has already handled and logged the session's error.
                if (own)
                    rollback();
                return ExecResult::failure(error);
            }
            // Progress reports the index of the statement just finished, so the last report is
            // (total, total - 1).
            if (progress)
                progress(total, i);
            continue;
        }
        QSqlQuery local(db);
        local.setForwardOnly(true);
        if (!run(local, statement.sql, statement.params, &error)) {
            // Rollback comes before HandleDbError, so that with no transaction left the handler
            // may rebuild the connection.
            if (own)
                rollback();
            HandleDbError(error, statement.sql);
            failedInTransaction();
            return ExecResult::failure(error);
        }
        if (progress)
            progress(total, i);
    }
    if (own)
        return commit();
    return ExecResult::success();
}

ExecResult TdmMain::ExecScript(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        const QString error = QStringLiteral("cannot read script: ") + file.errorString();
        core::LogError(kErrorClass, error, path);
        return ExecResult::failure(error);
    }
    // The file is read and split before connecting, so an unreadable file fails without touching
    // the database.
    const QStringList statements = splitScript(QString::fromUtf8(file.readAll()));
    if (!EnsureConnected())
        return ExecResult::failure(kLostText);
    QString refused;
    // The refusal's log entry names the script path.
    if (refusedInDirect(path, &refused))
        return ExecResult::failure(refused);
    // Kept Firebird statements are dropped first, since the script's statements may change what
    // they refer to.
    dropSession();
    QSqlQuery query(database());
    for (const QString &statement : statements) {
        // Statements run unrewritten and in order; the first failure stops the script, and the
        // statements before it stay as they ran.
        if (!query.exec(statement)) {
            const QString error = errorText(query.lastError());
            HandleDbError(error, path);
            return ExecResult::failure(error);
        }
    }
    return ExecResult::success();
}

ExecResult TdmMain::WriteBlob(const QString &sql, const QString &blobParam,
                              const QByteArray &data, const QVariantMap &named)
{
    if (!EnsureConnected()) {
        failedInTransaction();
        return ExecResult::failure(kLostText);
    }
    QString error;
    if (refusedInDirect(sql, &error))
        return ExecResult::failure(error);
    QSqlQuery query(database());
    bool ok = query.prepare(PrepareSQL(sql, m_kind));
    if (ok) {
        // Values bind by name here, not by position, so sql must use named placeholders for
        // blobParam and for every key of named.
        query.bindValue(blobParam, data);
        for (auto it = named.cbegin(); it != named.cend(); ++it)
            query.bindValue(it.key(), it.value());
        ok = query.exec();
    }
    // A failure here is logged without HandleDbError's probe, so it never marks the database lost.
    if (!ok) {
        error = errorText(query.lastError());
        failedInTransaction();
        core::LogError(kErrorClass, error, sql);
        return ExecResult::failure(error);
    }
    return ExecResult::success(query.numRowsAffected());
}

ReadResult<qint64> TdmMain::InsertReturningKey(const QString &sql, const QVariantList &params,
                                               const QString &keyColumn)
{
    // The key column is appended to the SQL text, so it must be a plain identifier.
    if (!isIdentifier(keyColumn))
        return ReadResult<qint64>::failure(QStringLiteral("invalid key column"));
    if (m_kind == EngineKind::dbOracle)
        return ReadResult<qint64>::failure(QStringLiteral("no engine key on Oracle; use NextKey"));
    if (!EnsureConnected()) {
        failedInTransaction();
        return ReadResult<qint64>::failure(kLostText);
    }
    QString error;
    QString statement = sql;
    if (m_kind == EngineKind::dbFirebird)
        statement += QStringLiteral(" RETURNING ") + keyColumn;
    if (m_direct) {
        QueryResult rows;
        if (!direct(statement, params, &rows, nullptr, &error))
            return ReadResult<qint64>::failure(error);
        const QVariant key = rows.isEmpty() ? QVariant() : rows.value(0, 0);
        if (!key.isValid() || key.isNull()) {
            failedInTransaction();
            core::LogError(kErrorClass, QStringLiteral("the engine returned no key"), statement);
            return ReadResult<qint64>::failure(QStringLiteral("the engine returned no key"));
        }
        return ReadResult<qint64>::row(key.toLongLong());
    }
    QSqlQuery local(database());
    QSqlQuery *ran = run(local, statement, params, &error);
    if (!ran) {
        HandleDbError(error, statement);
        return ReadResult<qint64>::failure(error);
    }
    QSqlQuery &query = *ran;
    QVariant key;
    if (m_kind == EngineKind::dbFirebird)
        key = query.next() ? query.value(0) : QVariant();
    else
        key = query.lastInsertId();
    if (!key.isValid() || key.isNull()) {
        failedInTransaction();
        const QString text = QStringLiteral("the engine returned no key");
        core::LogError(kErrorClass, text, statement);
        return ReadResult<qint64>::failure(text);
    }
    return ReadResult<qint64>::row(key.toLongLong());
}

ReadResult<bool> TdmMain::TableExists(const QString &table)
{
    // A name that is not a plain identifier reads as a missing table, not as a failure.
    if (!isIdentifier(table))
        return ReadResult<bool>::row(false);
    if (!EnsureConnected())
        return ReadResult<bool>::failure(kLostText);
    QString sql;
    QString name = table;
    switch (m_kind) {
    case EngineKind::dbFirebird:
        sql = QStringLiteral("SELECT 1 FROM RDB$RELATIONS WHERE RDB$RELATION_NAME = ?");
        // Firebird and Oracle store unquoted names in upper case in their catalogues.
        name = table.toUpper();
        break;
    case EngineKind::dbMySQL:
        sql = QStringLiteral("SELECT 1 FROM information_schema.TABLES "
                             "WHERE TABLE_SCHEMA = DATABASE() AND TABLE_NAME = ?");
        break;
    case EngineKind::dbMSSQL:
        sql = QStringLiteral("SELECT 1 WHERE OBJECT_ID(?, 'U') IS NOT NULL");
        break;
    case EngineKind::dbOracle:
        sql = QStringLiteral("SELECT 1 FROM USER_TABLES WHERE TABLE_NAME = ?");
        name = table.toUpper();
        break;
    }
    // Read from the catalogue, so a missing table is told from a failure.
    QSqlQuery query(database());
    query.setForwardOnly(true);
    QString error;
    // A failed catalogue query is returned without HandleDbError, so it is neither logged nor
    // probed.
    if (!exec(query, sql, {name}, &error))
        return ReadResult<bool>::failure(error);
    return ReadResult<bool>::row(query.next());
}

ReadResult<bool> TdmMain::FieldExists(const QString &column)
{
    // The table is taken from the column's first four characters: KV22_FL_ORDEM is looked up in
    // KV22.
    const QString table = column.left(4);
    if (!isIdentifier(column) || !isIdentifier(table))
        return ReadResult<bool>::row(false);
    if (!EnsureConnected())
        return ReadResult<bool>::failure(kLostText);
    QSqlQuery query(database());
    query.setForwardOnly(true);
    QString error;
    // WHERE 1 = 0 returns no rows but still yields the column list.
    if (!exec(query, QStringLiteral("SELECT * FROM %1 WHERE 1 = 0").arg(table), {}, &error)) {
        HandleDbError(error, QString());
        return ReadResult<bool>::failure(error);
    }
    const QSqlRecord record = query.record();
    for (int i = 0; i < record.count(); ++i) {
        // The name comparison is case-sensitive, unlike TableDef::column.
        if (record.fieldName(i) == column)
            return ReadResult<bool>::row(true);
    }
    return ReadResult<bool>::row(false);
}

ReadResult<int> TdmMain::MaxKey(const QString &name)
{
    QString column = name;
    // Every _GEN is removed, so a generator name maps to its key column: KV22_AT_COD_GEN gives
    // KV22_AT_COD and the table KV22.
    column.remove(QLatin1String("_GEN"));
    const QString table = column.left(4);
    if (!isIdentifier(column) || !isIdentifier(table))
        return ReadResult<int>::failure(QStringLiteral("invalid key name: ") + name);
    const QueryResult rows =
        OpenQuery(QStringLiteral("SELECT MAX(%1) AS NEW_VALUE FROM %2").arg(column, table));
    if (!rows.ok)
        return ReadResult<int>::failure(rows.error);
    // An empty table gives noRow with the value 0, so NextKey then returns 1.
    if (rows.isEmpty() || rows.value(0, 0).isNull())
        return ReadResult<int>::noRow(0);
    bool ok = false;
    const qint64 value = rows.value(0, 0).toLongLong(&ok);
    // Keys outside int range are refused rather than truncated.
    if (!ok || value > INT_MAX || value < INT_MIN)
        return ReadResult<int>::failure(QStringLiteral("key out of range"));
    return ReadResult<int>::row(int(value));
}

ReadResult<int> TdmMain::NextKey(const QString &name)
{
    const ReadResult<int> max = MaxKey(name);
    if (!max.ok)
        return max;
    // Adding one to INT_MAX would overflow, so that maximum is a failure.
    if (max.value == INT_MAX)
        return ReadResult<int>::failure(QStringLiteral("key overflow: ") + name);
    return ReadResult<int>::row(max.value + 1);
}

ReadResult<QStringList> TdmMain::CheckTables()
{
    QStringList missing;
    // Checks the 41 names KV00 to KV40 and stops at the first catalogue failure.
    for (int i = 0; i <= 40; ++i) {
        const QString table = QStringLiteral("KV%1").arg(i, 2, 10, QLatin1Char('0'));
        const ReadResult<bool> exists = TableExists(table);
        if (!exists.ok)
            return ReadResult<QStringList>::failure(exists.error);
        if (!exists.value)
            missing << table;
    }
    return ReadResult<QStringList>::row(missing);
}

ExecResult TdmMain::ClearDatabase()
{
    QList<SqlStatement> statements;
    // KV01 to KV39 are emptied in one batch; KV00 and KV40 are left alone.
    for (int i = 1; i <= 39; ++i)
        statements.append({QStringLiteral("DELETE FROM KV%1").arg(i, 2, 10, QLatin1Char('0')), {}});
    return ExecBatch(statements);
}

bool TdmMain::beginTransaction(TransactionMode mode)
{
    // A begin inside a shared transaction only counts a join, which one commit or rollback must
    // later match.
    if (m_inTransaction && m_shared) {
        ++m_joined;
        return true;
    }
    // A second plain begin while a transaction is open fails instead of nesting.
    if (m_inTransaction || !EnsureConnected())
        return false;
    // The kept-statement modes on Firebird try a FirebirdSession on the driver's handle; when the
    // session is not valid, control falls through to a driver transaction.
    if (mode != TransactionMode::Driver && m_kind == EngineKind::dbFirebird) {
        // The session is built once and reused until dropSession.
        if (!m_session)
            m_session = std::make_unique<FirebirdSession>(database().driver()->handle());
        QString error;
        if (m_session->valid()) {
            if (!m_session->begin(&error, mode == TransactionMode::KeptStatementsReadCommitted)) {
                HandleDbError(error, QStringLiteral("BEGIN TRANSACTION"));
                return false;
            }
            m_inTransaction = true;
            // m_direct sends later statements through direct() until commit, rollback or detach.
            m_direct = true;
            m_transactionFailed = false;
            return true;
        }
    }
    QSqlDatabase db = database();
    if (!db.transaction()) {
        HandleDbError(errorText(db.lastError()), QStringLiteral("BEGIN TRANSACTION"));
        return false;
    }
    m_inTransaction = true;
    m_transactionFailed = false;
    return true;
}

ExecResult TdmMain::commit()
{
    if (m_joined > 0) {
        // Inside a shared transaction: its end decides.
        --m_joined;
        // A joined commit never ends the transaction; it only reports whether any statement has
        // failed so far.
        return m_transactionFailed ? ExecResult::failure(QStringLiteral("a statement of the transaction failed"))
                                   : ExecResult::success();
    }
    if (!m_inTransaction)
        return ExecResult::failure(QStringLiteral("no transaction"));
    if (m_transactionFailed) {
        rollback();
        return ExecResult::failure(QStringLiteral("a statement of the transaction failed"));
    }
    // Cleared before committing, so a failed commit leaves no transaction open and HandleDbError
    // may rebuild the connection.
    m_inTransaction = false;
    if (m_direct) {
        m_direct = false;
        QString error;
        if (!m_session->commit(&error)) {
            HandleDbError(error, QStringLiteral("COMMIT"));
            return ExecResult::failure(error);
        }
        return ExecResult::success();
    }
    QSqlDatabase db = database();
    // The prepared statements are released before the driver commit.
    m_prepared.clear();
    if (!db.commit()) {
        const QString error = errorText(db.lastError());
        // A failed driver commit is followed by a rollback, so the connection is not left inside
        // the transaction.
        db.rollback();
        HandleDbError(error, QStringLiteral("COMMIT"));
        return ExecResult::failure(error);
    }
    return ExecResult::success();
}

void TdmMain::rollback()
{
    if (m_joined > 0) {
        --m_joined;
        m_transactionFailed = true; // the shared transaction rolls back whole
        return;
    }
    if (!m_inTransaction)
        return;
    m_inTransaction = false;
    m_transactionFailed = false;
    if (m_direct) {
        m_direct = false;
        m_session->rollback();
        return;
    }
    m_prepared.clear();
    database().rollback();
}

bool TdmMain::beginShared(TransactionMode mode)
{
    // Fails when any transaction is already open, shared or not.
    if (m_inTransaction || !beginTransaction(mode))
        return false;
    m_shared = true;
    return true;
}

ExecResult TdmMain::endShared()
{
    if (!m_shared)
        return ExecResult::failure(QStringLiteral("no transaction"));
    m_shared = false;
    // Outstanding joins are discarded, so the commit below acts as the outer one.
    m_joined = 0;
    return commit();
}

DetachedTransaction TdmMain::detachShared()
{
    // Only a direct, unfailed shared transaction with no outstanding joins can leave the data
    // module; in every other case an empty DetachedTransaction comes back.
    if (!m_shared || !m_direct || m_joined > 0 || m_transactionFailed)
        return {};
    m_shared = false;
    m_inTransaction = false;
    m_direct = false;
    FirebirdSession *session = m_session.get();
    // The callbacks hold a raw pointer to the session, which m_session still owns; dropSession,
    // reopen, ExecDdl or Disconnect before they run would leave that pointer dangling.
    return {[session](QString *error) { return session->commit(error); }, [session] { session->rollback(); }};
}

ExecResult TdmMain::detachedCommitted(bool ok, const QString &error)
{
    if (ok)
        return ExecResult::success();
    // The caller reports the outcome of a detached commit here, so a failure gets the usual probe
    // and log.
    HandleDbError(error, QStringLiteral("COMMIT"));
    return ExecResult::failure(error);
}

bool TdmMain::savepoint(const QString &name)
{
    // No savepoint is taken once the transaction has failed.
    return m_inTransaction && !m_transactionFailed && savepointStatement(QStringLiteral("SAVEPOINT ") + name);
}

bool TdmMain::rollbackToSavepoint(const QString &name)
{
    if (!m_inTransaction || !savepointStatement(QStringLiteral("ROLLBACK TO SAVEPOINT ") + name))
        return false;
    // Rolling back to a savepoint clears the failure mark, so the transaction can still commit.
    m_transactionFailed = false;
    return true;
}

bool TdmMain::savepointStatement(const QString &sql)
{
    // Once per request of a burst: prepared once per transaction as well.
    QString error;
    if (m_direct)
        return direct(sql, {}, nullptr, nullptr, &error);
    QSqlQuery local(database());
    if (run(local, sql, {}, &error, true))
        return true;
    HandleDbError(error, sql);
    return false;
}

bool TdmMain::direct(const QString &sql, const QVariantList &params, QueryResult *rows, int *affected,
                     QString *error)
{
    // Requires m_session, which exists whenever m_direct is set, and a non-null error.
    if (m_session->run(sql, params, rows, affected, error))
        return true;
    HandleDbError(*error, sql);
    failedInTransaction();
    return false;
}

bool TdmMain::refusedInDirect(const QString &what, QString *error)
{
    if (!m_direct)
        return false;
    // Calls that need a separate driver query are refused while m_direct is set, and each refusal
    // fails the transaction.
    const QString text = QStringLiteral("a driver statement inside a transaction of kept statements");
    core::LogError(kErrorClass, text, what);
    failedInTransaction();
    if (error)
        *error = text;
    return true;
}

void TdmMain::dropSession()
{
    // m_direct is cleared together with the session, so direct() is never reached with a null
    // session.
    m_direct = false;
    m_session.reset();
}

} // namespace q9::db
