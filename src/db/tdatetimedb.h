#pragma once

#include "db/enginekind.h"

#include <QDateTime>
#include <QString>

namespace q9::db {

// The SQL dialect of the connected engine: date and time literals as each
// engine reads them. Callers place the result between single quotes; for
// Oracle, PrepareSQL then lifts the to_date call out of its quotes.
class TDateTimeDB
{
public:
    explicit TDateTimeDB(db::EngineKind kind = db::EngineKind::dbFirebird) : EngineKind_(kind) {}

    db::EngineKind EngineKind() const { return EngineKind_; }

    QString SqlDate(const QDateTime &value) const;
    QString SqlDate(const QDate &value) const { return SqlDate(QDateTime(value, QTime(0, 0))); }
    QString SqlTime(const QDateTime &value) const;
    QString SqlTime(const QTime &value) const { return SqlTime(QDateTime(QDate(2000, 1, 1), value)); }
    QString SqlDateTime(const QDateTime &value) const;
    QString SqlNow() const;
    // Oracle: "'to_date(...)'" → "to_date(...)" wherever the text holds a to_date call.
    static QString UnquoteToDate(const QString &sql);

    // The process-wide dialect, replaced whenever a connection is built.
    static TDateTimeDB current();
    static void setCurrent(db::EngineKind kind);

private:
    db::EngineKind EngineKind_;
};

// The one rewriting every statement passes before it runs: statement
// terminators outside string literals are dropped; MySQL doubles
// backslashes; Oracle turns an empty literal into one blank (it stores ''
// as NULL) and unquotes to_date calls. Quotes inside literals are kept.
QString PrepareSQL(const QString &sql, EngineKind kind);

} // namespace q9::db
