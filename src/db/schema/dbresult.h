#pragma once

#include <QString>

namespace q9::db {

// Outcome of a schema or creation step: nothing throws, the caller checks ok
// and shows or logs error. statement is the SQL that failed, when there was one.
struct DbResult
{
    bool ok = false;
    QString error;
    QString statement;

    static DbResult success() { return {true, {}, {}}; }
    static DbResult failure(QString error, QString statement = {})
    {
        return {false, std::move(error), std::move(statement)};
    }
    explicit operator bool() const { return ok; }
};

} // namespace q9::db
