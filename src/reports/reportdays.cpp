#include "reports/reportdays.h"

#include "db/tdmmain.h"

namespace q9::reports {

db::ReadResult<int> ReportDays::Ensure(const QDate &start, const QDate &end)
{
    if (!start.isValid() || !end.isValid() || end < start)
        return db::ReadResult<int>::failure(QStringLiteral("invalid report period"));
    // A run that waited for another one's lock may find its view outdated:
    // it is refused as a write conflict and tried again, then sees the days
    // the other run committed.
    constexpr int kTries = 3;
    for (int attempt = 1;; ++attempt) {
        const db::ReadResult<int> result = fill(start, end);
        if (result || !db::IsWriteConflict(result.error) || attempt == kTries)
            return result;
    }
}

db::ReadResult<int> ReportDays::fill(const QDate &start, const QDate &end)
{
    db::TransactionGuard transaction(m_dm);
    if (!transaction.active())
        return db::ReadResult<int>::failure(QStringLiteral("no transaction"));
    // KV28 has no key to make a day unique; the options row, which every
    // database has exactly one of, is locked instead so that two fills run
    // one after the other.
    const QString lock = m_dm.engineKind() == db::EngineKind::dbFirebird ? QStringLiteral(" WITH LOCK")
                                                                        : QStringLiteral(" FOR UPDATE");
    if (const db::QueryResult locked = m_dm.OpenQuery(QStringLiteral("SELECT KV00_NR_VERSAO FROM KV00") + lock);
        !locked)
        return db::ReadResult<int>::failure(locked.error);
    const db::QueryResult bounds =
        m_dm.OpenQuery(QStringLiteral("SELECT MAX(KV28_DT_DIA) AS MAIOR, MIN(KV28_DT_DIA) AS MENOR FROM KV28"));
    if (!bounds)
        return db::ReadResult<int>::failure(bounds.error);
    QDate newest = bounds.value(0, QStringLiteral("MAIOR")).toDate();
    QDate oldest = bounds.value(0, QStringLiteral("MENOR")).toDate();
    if (!newest.isValid())
        newest = start.addDays(-1);
    if (!oldest.isValid())
        oldest = start;

    QList<QDate> missing;
    for (QDate d = oldest.addDays(-1); d >= start; d = d.addDays(-1))
        missing << d;
    for (QDate d = newest.addDays(1); d <= end; d = d.addDays(1))
        missing << d;
    for (const QDate &d : std::as_const(missing)) {
        if (const db::ExecResult r = m_dm.ExecSQL(QStringLiteral("INSERT INTO KV28 (KV28_DT_DIA) VALUES (?)"), {d}); !r)
            return db::ReadResult<int>::failure(r.error);
    }
    if (const db::ExecResult r = transaction.commit(); !r)
        return db::ReadResult<int>::failure(r.error);
    return db::ReadResult<int>::row(int(missing.size()));
}

} // namespace q9::reports
