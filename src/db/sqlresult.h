#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

namespace q9::db {

// One statement with its bound values ("?" placeholders, in order).
struct SqlStatement
{
    QString sql;
    QVariantList params;
};

// The engine refused a write (or a locking read) because another transaction
// changed or holds the row: trying again in a new transaction may succeed.
bool IsWriteConflict(const QString &error);

// What a bound value sends as NULL, as the drivers bind it: null texts and
// bytes, and dates or times that are not set, besides null variants.
bool SendsNull(const QVariant &value);

// The rows of a SELECT, or why there are none: ok is false when the
// statement failed, which callers must not read as "no rows".
struct QueryResult
{
    bool ok = false;
    QString error;
    QStringList columns;
    QList<QVariantList> rows;

    explicit operator bool() const { return ok; }
    bool isEmpty() const { return rows.isEmpty(); }
    int rowCount() const { return int(rows.size()); }
    int columnIndex(const QString &name) const { return int(columns.indexOf(name)); }
    QVariant value(int row, int column) const;
    QVariant value(int row, const QString &column) const;
    // NULL reads as 0 and as the empty text, never as an error.
    qint64 integer(int row, const QString &column) const;
    QString text(int row, const QString &column) const;
};

// The outcome of a write.
struct ExecResult
{
    bool ok = false;
    QString error;
    int rowsAffected = -1;

    explicit operator bool() const { return ok; }
    static ExecResult success(int rows = -1) { return {true, {}, rows}; }
    static ExecResult failure(QString error) { return {false, std::move(error), -1}; }
};

// A single value read from the database. ok tells a statement that ran from
// one that failed; found tells a row from no row. value holds the type's
// empty value (0, "", false) unless found.
template <typename T>
struct ReadResult
{
    T value{};
    bool ok = false;
    bool found = false;
    QString error;

    explicit operator bool() const { return ok; }
    bool failed() const { return !ok; }

    static ReadResult row(T v) { return {std::move(v), true, true, {}}; }
    static ReadResult noRow(T empty = T{}) { return {std::move(empty), true, false, {}}; }
    static ReadResult failure(QString error, T empty = T{})
    {
        return {std::move(empty), false, false, std::move(error)};
    }
};

inline QVariant QueryResult::value(int row, int column) const
{
    if (row < 0 || row >= rows.size() || column < 0 || column >= rows[row].size())
        return {};
    return rows[row][column];
}

inline QVariant QueryResult::value(int row, const QString &column) const
{
    return value(row, columnIndex(column));
}

inline qint64 QueryResult::integer(int row, const QString &column) const
{
    const QVariant v = value(row, column);
    return v.isNull() ? 0 : v.toLongLong();
}

inline QString QueryResult::text(int row, const QString &column) const
{
    const QVariant v = value(row, column);
    return v.isNull() ? QString() : v.toString();
}

} // namespace q9::db
