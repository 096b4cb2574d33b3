#pragma once

#include "db/schema/dbresult.h"

#include <QString>
#include <memory>

namespace q9::db {

class TdmMain;

// Exclusive right to change the schema of a shared database, honoured by
// every station: on a Firebird server a row of KV_UPGRADE_LOCK updated in a
// NOWAIT transaction held on a connection of its own (the server ends it if
// this process dies), on MariaDB the named lock of the upgrading session. The
// embedded engine gives its file to one process only: nothing to take.
class UpgradeLock
{
public:
    enum class State { Held, Busy, Failed };

    explicit UpgradeLock(TdmMain &dm);
    ~UpgradeLock();
    UpgradeLock(const UpgradeLock &) = delete;
    UpgradeLock &operator=(const UpgradeLock &) = delete;

    // Never waits: Busy when another station holds it.
    State tryAcquire(QString *error);
    void release();

    static inline const QString kTable = QStringLiteral("KV_UPGRADE_LOCK");
    static inline const QString kMariaDbName = QStringLiteral("velmarq9.schema-upgrade");

private:
    struct FirebirdHolder;

    State acquireFirebird(QString *error);
    State acquireMariaDb(QString *error);

    TdmMain &m_dm;
    std::unique_ptr<FirebirdHolder> m_firebird;
    bool m_mariaDbHeld = false;
};

} // namespace q9::db
