/*
 * Reads, kChunk badges at a time, either the KV02 employee rows or the KV34 routes still open for
 * a list of badges. Each public reader supplies its SELECT and a callback that files one result
 * row into the BadgeRows being built. The shared read builds one placeholder list and runs the
 * statement once per chunk. It stops at the first query error and returns that error. An empty
 * badge list runs no query and yields empty sets.
 */
#include "records/badgerows.h"

#include "db/tdmmain.h"

#include <algorithm>

namespace q9::records {

db::ReadResult<BadgeRows> BadgeRows::ReadEmployees(db::TdmMain &dm, const QStringList &badges)
{
    return read(dm, QStringLiteral("SELECT KV02_ST_MATRICULA, KV02_ST_MATRICULA_DESCRIPTO FROM KV02 "
                                   "WHERE KV02_ST_MATRICULA IN (%1)"),
                badges, [](BadgeRows &into, const db::QueryResult &rows, int i) {
                    into.m_replacement.insert(rows.text(i, QStringLiteral("KV02_ST_MATRICULA")),
                                              rows.text(i, QStringLiteral("KV02_ST_MATRICULA_DESCRIPTO")));
                });
}

db::ReadResult<BadgeRows> BadgeRows::ReadRoutes(db::TdmMain &dm, const QStringList &badges)
{
    return read(dm, QStringLiteral("SELECT KV34_ST_MATRICULA, KV34_DT_ENTRADA, KV34_DT_SAIDA FROM KV34 "
                                   "WHERE KV34_ST_MATRICULA IN (%1) and "
                                   "(KV34_DT_ENTRADA IS NULL or KV34_DT_SAIDA IS NULL)"),
                badges, [](BadgeRows &into, const db::QueryResult &rows, int i) {
                    const QString badge = rows.text(i, QStringLiteral("KV34_ST_MATRICULA"));
                    // A route row can have both dates null, which puts its badge in both sets.
                    if (rows.value(i, QStringLiteral("KV34_DT_ENTRADA")).isNull())
                        into.m_entryOpen.insert(badge);
                    if (rows.value(i, QStringLiteral("KV34_DT_SAIDA")).isNull())
                        into.m_exitOpen.insert(badge);
                });
}

db::ReadResult<BadgeRows> BadgeRows::read(db::TdmMain &dm, const QString &select, const QStringList &badges,
                                          const Take &take)
{
    // Always kChunk values, the last badge repeated: one statement text,
    // prepared once for the transaction.
    QStringList marks;
    for (int i = 0; i < kChunk; ++i)
        marks << QStringLiteral("?");
    QString sql = select.arg(marks.join(QStringLiteral(", ")));
    // MariaDB reads a snapshot unless the read locks; its UPDATE would see
    // rows committed since, so the read must too.
    if (dm.engineKind() == db::EngineKind::dbMySQL)
        sql += QStringLiteral(" FOR UPDATE");
    BadgeRows found;
    for (qsizetype from = 0; from < badges.size(); from += kChunk) {
        QVariantList params;
        // Each chunk is padded with the last badge. For 12 badges and kChunk 10, the second chunk
        // sends badges 10 and 11, then badge 11 eight more times. Repeated values in IN match the
        // same rows.
        for (qsizetype i = from; i < from + kChunk; ++i)
            params << badges.at(std::min(i, badges.size() - 1));
        const db::QueryResult rows = dm.OpenQuery(sql, params);
        if (!rows)
            return db::ReadResult<BadgeRows>::failure(rows.error);
        // Rows from every chunk accumulate in one result. A badge met again only re-inserts the
        // same key.
        for (int i = 0; i < rows.rowCount(); ++i)
            take(found, rows, i);
    }
    return db::ReadResult<BadgeRows>::row(found);
}

} // namespace q9::records
