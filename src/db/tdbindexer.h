#pragma once

#include "db/sqlresult.h"

#include <QDateTime>
#include <functional>

namespace q9::db {

class TdmMain;

// Recomputes KV22_FL_ORDEM, the position of each accepted record among the
// records of its badge on its day, which the entries-and-exits report reads
// (0, 2, 4 … entries; 1, 3, 5 … exits). Records of one moment are ordered by
// key, so the order is the same at every run and a second run writes nothing.
// Runs on the caller's thread with that thread's data module: start it on a
// worker; progress comes as (total, done).
class TDBIndexer
{
public:
    using Progress = std::function<void(int total, int done)>;

    TDBIndexer(const QDateTime &start = {}, const QDateTime &end = {});
    void setProgress(Progress progress) { m_progress = std::move(progress); }

    // The number of rows whose order was written.
    ReadResult<int> Execute(TdmMain &dm);

private:
    QDateTime m_start;
    QDateTime m_end;
    Progress m_progress;
};

} // namespace q9::db
