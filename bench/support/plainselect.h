#pragma once

#include <QElapsedTimer>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QString>

namespace q9::bench {

// A baseline: every value of every row of `sql`, read the plain way on a
// forward-only query. Returns the nanoseconds taken; *rows counts the rows.
inline qint64 timedPlainSelect(const QSqlDatabase &db, const QString &sql, int *rows)
{
    QElapsedTimer t;
    t.start();
    QSqlQuery q(db);
    q.setForwardOnly(true);
    *rows = 0;
    if (!q.exec(sql))
        return -1;
    const int columns = q.record().count();
    while (q.next()) {
        for (int c = 0; c < columns; ++c)
            (void)q.value(c);
        ++*rows;
    }
    q.finish();
    return t.nsecsElapsed();
}

} // namespace q9::bench
