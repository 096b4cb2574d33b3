/*
 * Gives one station at a time the right to change a shared schema. tryAcquire picks the method by
 * engine. MariaDB takes a named lock with a zero timeout. A Firebird database reached through a
 * host name gets its own attachment through the client API, which updates every row of
 * KV_UPGRADE_LOCK in a NOWAIT transaction and keeps that transaction open. Anything else counts as
 * held at once. release ends the Firebird transaction by destroying its holder and frees the named
 * lock, and the destructor calls release.
 */
#include "db/upgrade/upgradelock.h"

#include "db/schema/firebirdstatus.h"
#include "db/tdmmain.h"

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>

namespace q9::db {


struct UpgradeLock::FirebirdHolder
{
    isc_db_handle db = 0;
    isc_tr_handle transaction = 0;

    // Rolls the transaction back before detaching, which ends the row locks of this attachment.
    ~FirebirdHolder()
    {
        ISC_STATUS_ARRAY status{};
        if (transaction)
            isc_rollback_transaction(status, &transaction);
        if (db)
            isc_detach_database(status, &db);
    }
};

UpgradeLock::UpgradeLock(TdmMain &dm) : m_dm(dm) {}

UpgradeLock::~UpgradeLock()
{
    release();
}

void UpgradeLock::release()
{
    m_firebird.reset();
    // The named lock belongs to the main connection's session, so it is released through that
    // connection.
    if (m_mariaDbHeld) {
        QSqlQuery query(m_dm.database());
        query.exec(QStringLiteral("SELECT RELEASE_LOCK('%1')").arg(kMariaDbName));
        m_mariaDbHeld = false;
    }
}

UpgradeLock::State UpgradeLock::tryAcquire(QString *error)
{
    const QSqlDatabase db = m_dm.database();
    if (m_dm.engineKind() == EngineKind::dbMySQL)
        return acquireMariaDb(error);
    // An empty host name means a local file and no lock is taken.
    if (m_dm.engineKind() == EngineKind::dbFirebird && !db.hostName().isEmpty())
        return acquireFirebird(error);
    return State::Held;
}

UpgradeLock::State UpgradeLock::acquireMariaDb(QString *error)
{
    QSqlQuery query(m_dm.database());
    if (!query.exec(QStringLiteral("SELECT GET_LOCK('%1', 0)").arg(kMariaDbName)) || !query.next()) {
        *error = query.lastError().text();
        return State::Failed;
    }
    // GET_LOCK with timeout 0 answers at once: 1 means taken, any other value here means another
    // session holds it.
    m_mariaDbHeld = query.value(0).toInt() == 1;
    return m_mariaDbHeld ? State::Held : State::Busy;
}

UpgradeLock::State UpgradeLock::acquireFirebird(QString *error)
{
    // The lock table has one row; two stations making it at once: one wins.
    const ReadResult<bool> exists = m_dm.TableExists(kTable);
    if (!exists) {
        *error = exists.error;
        return State::Failed;
    }
    if (!exists.value) {
        // Another station may create it first: only a table still missing afterwards is a failure.
        QSqlQuery create(m_dm.database());
        if (!create.exec(QStringLiteral("CREATE TABLE %1 (KV_ID INTEGER NOT NULL)").arg(kTable))) {
            const ReadResult<bool> made = m_dm.TableExists(kTable);
            if (!made || !made.value) {
                *error = create.lastError().text();
                return State::Failed;
            }
        }
    }
    // Two stations may both insert: the lock's UPDATE touches every row, so two rows still exclude.
    const auto rows = m_dm.RecordCount(QStringLiteral("SELECT KV_ID FROM %1").arg(kTable));
    if (!rows) {
        *error = rows.error;
        return State::Failed;
    }
    // The row is inserted only into an empty table; the UPDATE below needs at least one row to
    // lock.
    if (rows.value == 0) {
        if (const auto inserted = m_dm.ExecSQL(QStringLiteral("INSERT INTO %1 (KV_ID) VALUES (1)").arg(kTable));
            !inserted) {
            *error = inserted.error;
            return State::Failed;
        }
    }

    const QSqlDatabase db = m_dm.database();
    auto holder = std::make_unique<FirebirdHolder>();
    ISC_STATUS_ARRAY status{};
    QByteArray dpb;
    dpb.append(static_cast<char>(isc_dpb_version1));
    firebird::appendDpb(dpb, isc_dpb_user_name, db.userName().toUtf8());
    firebird::appendDpb(dpb, isc_dpb_password, db.password().toUtf8());
    // The server path has the form host/port:database, with port 3050 when none is set, e.g.
    // "srv/3050:/data/q9.fdb".
    const QByteArray path = QStringLiteral("%1/%2:%3")
                                .arg(db.hostName())
                                .arg(db.port() > 0 ? db.port() : 3050)
                                .arg(db.databaseName())
                                .toUtf8();
    // holder is not stored until the end, so on every failure below its destructor detaches or
    // rolls back what was opened.
    if (isc_attach_database(status, 0, path.constData(), &holder->db, static_cast<short>(dpb.size()), dpb.constData())) {
        *error = firebird::statusText(status);
        return State::Failed;
    }
    // NOWAIT makes a conflicting update fail at once instead of blocking, which is what turns a
    // held lock into Busy.
    static const char tpb[] = {isc_tpb_version3, isc_tpb_write, isc_tpb_concurrency, isc_tpb_nowait};
    if (isc_start_transaction(status, &holder->transaction, 1, &holder->db, short(sizeof tpb), tpb)) {
        *error = firebird::statusText(status);
        return State::Failed;
    }
    // Setting KV_ID to itself changes no value but locks each row until this attachment's
    // transaction ends.
    const QByteArray sql = QStringLiteral("UPDATE %1 SET KV_ID = KV_ID").arg(kTable).toUtf8();
    if (isc_dsql_execute_immediate(status, &holder->db, &holder->transaction, 0, sql.constData(), SQL_DIALECT_V6, nullptr)) {
        // The three conflict codes mean another station holds the rows; any other error is a
        // failure.
        if (firebird::holdsCode(status, {isc_lock_conflict, isc_update_conflict, isc_deadlock}))
            return State::Busy;
        *error = firebird::statusText(status);
        return State::Failed;
    }
    m_firebird = std::move(holder);
    return State::Held;
}

} // namespace q9::db
