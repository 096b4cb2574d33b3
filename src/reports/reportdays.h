#pragma once

#include "db/sqlresult.h"

#include <QDate>

namespace q9::db {
class TdmMain;
}

namespace q9::reports {

// The day table KV28 the timesheet joins against: it holds every day from its
// oldest to its newest row, and after Ensure it covers the period asked for.
class ReportDays
{
public:
    explicit ReportDays(db::TdmMain &dm) : m_dm(dm) {}

    // Adds the missing days before the oldest and after the newest row in one
    // transaction; value is the number of days added. Runs of other stations
    // wait for each other, so no day is ever stored twice.
    db::ReadResult<int> Ensure(const QDate &start, const QDate &end);

private:
    db::ReadResult<int> fill(const QDate &start, const QDate &end);

    db::TdmMain &m_dm;
};

} // namespace q9::reports
