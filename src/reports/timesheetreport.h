#pragma once

#include "db/sqlresult.h"
#include "reports/reportcatalog.h"
#include "reports/reportpage.h"

#include <QDate>
#include <QDateTime>
#include <QTime>
#include <array>
#include <atomic>
#include <functional>

namespace q9::db {
class TdmMain;
}

namespace q9::reports {

class ReportPainter;

// One line of a timesheet: a day of the period and the times of its first
// six entry/exit pairs (positions 0–11 of the day; an invalid time is empty).
struct TimesheetDay
{
    static constexpr int kPositions = 12;

    QDate day;
    std::array<QTime, kPositions> times{};
};

// How a timesheet run ended.
struct TimesheetOutcome
{
    bool ok = false;
    QString error;                 // why the run stopped (not an employee's failure)
    int done = 0;                  // employees handled, printed or failed
    QList<ReportEmployee> failed;  // employees whose timesheet could not be made
    bool cancelled = false;
};

// The timesheet ("Ponto"): one page per employee, one line per day of the
// period, with the day table and the record positions prepared first.
class TimesheetReport
{
public:
    using Progress = std::function<void(int done, int total)>;

    explicit TimesheetReport(db::TdmMain &dm) : m_dm(dm) {}

    // Orders the period's records (KV22_FL_ORDEM) and completes the day
    // table. indexing reports the indexer's (total, done).
    db::ReadResult<int> Prepare(const QDate &start, const QDate &end,
                                const std::function<void(int, int)> &indexing = {});
    // Reads one employee's days; bounded by the period on both tables.
    db::ReadResult<QList<TimesheetDay>> Days(const QString &badge, const QDate &start, const QDate &end);
    static ReportPage Page(const ReportEmployee &employee, const QDate &start, const QDate &end,
                           const QList<TimesheetDay> &days, const QDateTime &issued);
    // The cells of one line: date, weekday name, then the twelve times.
    static QStringList Cells(const TimesheetDay &day);

    // Prints the employees in turn. Cancel is read before every employee
    // after the first; progress follows each one.
    TimesheetOutcome Print(const QList<ReportEmployee> &employees, const QDate &start, const QDate &end,
                           ReportPainter &painter, const QDateTime &issued, const std::atomic_bool *cancel = nullptr,
                           const Progress &progress = {});

private:
    db::TdmMain &m_dm;
};

} // namespace q9::reports
