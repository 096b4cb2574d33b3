/*
 * Reads the accepted KV22 records ordered by badge, time and key, counts each record's position
 * within its badge-and-day group, and collects only the rows whose stored KV22_FL_ORDEM differs
 * from that position. The updates are written after the read has finished, in transactions of
 * kBatch rows, with progress reported between batches.
 */
#include "db/tdbindexer.h"

#include "db/tdmmain.h"

#include <QSqlRecord>
#include <vector>

namespace q9::db {

namespace {

// Updates go in transactions of this many rows: few commits, none huge.
constexpr int kBatch = 5000;

} // namespace

TDBIndexer::TDBIndexer(const QDateTime &start, const QDateTime &end) : m_start(start), m_end(end) {}

ReadResult<int> TDBIndexer::Execute(TdmMain &dm)
{
    QString sql = QStringLiteral("SELECT KV22_AT_COD, CAST(KV22_DT_REGISTRO AS DATE) AS KV22_DT_DIA, KV22_ST_MATRICULA, "
                                 "KV22_FL_ORDEM FROM KV22 WHERE KV22_BL_ACESSONEG = 0 and KV22_BL_GIROU = 1");
    QVariantList params;
    // The range filter applies only when both bounds are valid; it compares dates alone, so the
    // whole end day is included.
    if (m_start.isValid() && m_end.isValid()) {
        sql += QStringLiteral(" and CAST(KV22_DT_REGISTRO AS DATE) BETWEEN ? and ?");
        params << m_start.date() << m_end.date();
    }
    sql += QStringLiteral(" ORDER BY KV22_ST_MATRICULA, KV22_DT_REGISTRO, KV22_AT_COD");

    // The changes are gathered first and written after the cursor closed.
    std::vector<std::pair<qint64, int>> changes;
    QString badge;
    QDate day;
    int position = 0;
    bool first = true;
    const ReadResult<int> walked = dm.ForEachRow(sql, params, [&](const QSqlRecord &row) {
        const QString rowBadge = row.value(2).toString();
        const QDate rowDay = row.value(1).toDate();
        // A new group starts at the first row or when the badge or day changes; the ORDER BY keeps
        // each group contiguous.
        if (first || rowBadge != badge || rowDay != day) {
            badge = rowBadge;
            day = rowDay;
            position = 0;
            first = false;
        }
        // Example: stored orders 0, 1, 1 in one group give positions 0, 1, 2, so only the third
        // row is queued.
        if (row.value(3).toInt() != position)
            changes.emplace_back(row.value(0).toLongLong(), position);
        ++position;
        return true;
    });
    if (!walked)
        return ReadResult<int>::failure(walked.error);
    // total counts every row that was walked, not only the rows that changed.
    const int total = walked.value;
    if (m_progress)
        m_progress(total, 0);

    const int count = int(changes.size());
    for (int done = 0; done < count;) {
        // A failed statement or commit returns at once, and batches committed before it stay
        // committed.
        TransactionGuard transaction(dm);
        const int end = std::min(count, done + kBatch);
        for (int i = done; i < end; ++i) {
            const ExecResult r = dm.ExecSQL(QStringLiteral("UPDATE KV22 SET KV22_FL_ORDEM = ? WHERE KV22_AT_COD = ?"),
                                            {changes[size_t(i)].second, changes[size_t(i)].first});
            if (!r)
                return ReadResult<int>::failure(r.error);
        }
        if (const ExecResult r = transaction.commit(); !r)
            return ReadResult<int>::failure(r.error);
        done = end;
        if (m_progress)
            m_progress(total, count == 0 ? total : int(qint64(total) * done / count));
    }
    if (m_progress)
        m_progress(total, total);
    return ReadResult<int>::row(count);
}

} // namespace q9::db
