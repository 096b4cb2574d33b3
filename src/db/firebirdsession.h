#pragma once

#include "db/sqlresult.h"

#include <QString>
#include <QVariant>
#include <QVariantList>

#include <memory>
#include <unordered_map>

namespace q9::db {

// One transaction at a time on a Firebird attachment the Qt driver opened,
// run past the driver so that its statements stay prepared for the
// attachment's later transactions: the driver ties every prepared statement
// to the transaction it was prepared in, and preparing costs the embedded
// engine many times a run. Values and rows read as the driver gives them.
class FirebirdSession
{
public:
    // dbHandle is the driver's handle (QSqlDriver::handle()); the attachment
    // must outlive the session.
    explicit FirebirdSession(const QVariant &dbHandle);
    ~FirebirdSession();
    FirebirdSession(const FirebirdSession &) = delete;
    FirebirdSession &operator=(const FirebirdSession &) = delete;

    bool valid() const { return m_db != 0; }
    bool active() const { return m_transaction != 0; }
    // readCommitted: each statement sees what other transactions committed
    // before it (record versions, waiting on locks); otherwise the engine's
    // default snapshot.
    bool begin(QString *error, bool readCommitted = false);
    // commit may run on another thread than the one that ran the statements,
    // as long as nothing else uses the session meanwhile.
    bool commit(QString *error);
    void rollback();

    // Runs sql with its values in the open transaction. A SELECT, or an
    // INSERT … RETURNING, fills rows when given; affected, when given, gets
    // the rows an INSERT, UPDATE or DELETE touched.
    bool run(const QString &sql, const QVariantList &params, QueryResult *rows, int *affected, QString *error);

private:
    struct Statement;

    Statement *prepared(const QString &sql, QString *error);
    void drop(Statement *statement);

    unsigned int m_db = 0;
    unsigned int m_transaction = 0;
    std::unordered_map<QString, std::unique_ptr<Statement>> m_statements;
};

} // namespace q9::db
