/*
 * Builds and prints timesheets. Prepare runs the record indexer over the period and completes the
 * day table. Days then reads one employee's days from KV28 and files each KV22 punch under its
 * line by KV22_FL_ORDEM. Page turns those lines into a ReportPage, and Print walks the employees,
 * cutting each page into as many sheets as the painter's row count needs. Days depends on the
 * positions and days Prepare sets up, so Prepare runs first for a period.
 */
#include "reports/timesheetreport.h"

#include "core/dateformats.h"
#include "core/errorlog.h"
#include "core/translate.h"
#include "db/tdbindexer.h"
#include "db/tdmmain.h"
#include "reports/reportdays.h"
#include "reports/reportlabels.h"
#include "reports/reportpainter.h"

#include <QSqlRecord>

namespace q9::reports {

using core::Translate;

namespace {

// QDate::dayOfWeek gives 1 for Monday through 7 for Sunday. The default branch takes 7 and also
// the 0 that an invalid date returns, so every date gets a name.
QString weekdayName(const QDate &day)
{
    switch (day.dayOfWeek()) {
    case 1: return Translate(QStringLiteral("Segunda"));
    case 2: return Translate(QStringLiteral("Terça"));
    case 3: return Translate(QStringLiteral("Quarta"));
    case 4: return Translate(QStringLiteral("Quinta"));
    case 5: return Translate(QStringLiteral("Sexta"));
    case 6: return Translate(QStringLiteral("Sábado"));
    default: return Translate(QStringLiteral("Domingo"));
    }
}

} // namespace

db::ReadResult<int> TimesheetReport::Prepare(const QDate &start, const QDate &end,
                                             const std::function<void(int, int)> &indexing)
{
    // Both bounds are midnights built from the dates. The indexer runs first and its failure is
    // returned unchanged, so ReportDays runs only after the records are ordered, and its result
    // becomes Prepare's.
    db::TDBIndexer indexer(QDateTime(start, QTime(0, 0)), QDateTime(end, QTime(0, 0)));
    if (indexing)
        indexer.setProgress(indexing);
    if (const db::ReadResult<int> indexed = indexer.Execute(m_dm); !indexed)
        return indexed;
    return ReportDays(m_dm).Ensure(start, end);
}

db::ReadResult<QList<TimesheetDay>> TimesheetReport::Days(const QString &badge, const QDate &start, const QDate &end)
{
    using Result = db::ReadResult<QList<TimesheetDay>>;
    // Lines come only from the KV28 day table. A date in the period without a KV28 row gets no
    // line, even if punches exist for it.
    QList<TimesheetDay> days;
    // DISTINCT: a database filled before days were kept unique may hold one twice.
    const db::ReadResult<int> dayRows = m_dm.ForEachRow(
        QStringLiteral("SELECT DISTINCT KV28_DT_DIA FROM KV28 WHERE KV28_DT_DIA BETWEEN ? and ? ORDER BY KV28_DT_DIA"),
        {start, end}, [&](const QSqlRecord &r) {
            // Each line starts with all twelve times invalid, which Cells prints as empty.
            days.append({r.value(0).toDate(), {}});
            return true;
        });
    if (!dayRows)
        return Result::failure(dayRows.error);
    // With no days there is no line to fill, so the punch query is skipped.
    if (days.isEmpty())
        return Result::row(days);
    const QDate first = days.first().day;
    // The window runs from start at midnight up to the midnight after end, so the whole last day
    // is included: with start = end = 5 March it is 5 March 00:00 up to 6 March 00:00. Positions
    // at or above kPositions are already filtered out in SQL.
    const db::ReadResult<int> punches = m_dm.ForEachRow(
        QStringLiteral("SELECT KV22_DT_REGISTRO, KV22_FL_ORDEM FROM KV22 WHERE KV22_ST_MATRICULA = ? "
                       "and KV22_DT_REGISTRO >= ? and KV22_DT_REGISTRO < ? and KV22_FL_ORDEM < ? "
                       "and KV22_BL_ACESSONEG = 0 and KV22_BL_GIROU = 1"),
        {badge, QDateTime(start, QTime(0, 0)), QDateTime(end.addDays(1), QTime(0, 0)), TimesheetDay::kPositions},
        [&](const QSqlRecord &r) {
            const QDateTime moment = r.value(0).toDateTime();
            const int position = r.value(1).toInt();
            // The line index is the day offset from the first listed day, which matches only while
            // the list runs day by day. The check below drops any punch whose offset is negative,
            // runs past the end or lands on a line of another date.
            const qint64 index = first.daysTo(moment.date());
            if (position < 0 || index < 0 || index >= days.size() || days[index].day != moment.date())
                return true;   // a day the table lacks has no line
            // position is 0..11 here, held there by the SQL bound and the negative check, so the
            // array index stays in range.
            QTime &cell = days[index].times[size_t(position)];
            // Two records at one position (before the indexer ran): the later.
            if (!cell.isValid() || moment.time() > cell)
                cell = moment.time();
            return true;
        });
    if (!punches)
        return Result::failure(punches.error);
    return Result::row(days);
}

QStringList TimesheetReport::Cells(const TimesheetDay &day)
{
    // Date and weekday first, then one cell per position in order: fourteen cells per line.
    QStringList cells{core::DateFormats::date(day.day), weekdayName(day.day)};
    for (const QTime &t : day.times)
        cells << (t.isValid() ? core::DateFormats::time(t) : QString());
    return cells;
}

ReportPage TimesheetReport::Page(const ReportEmployee &employee, const QDate &start, const QDate &end,
                                 const QList<TimesheetDay> &days, const QDateTime &issued)
{
    ReportPage page;
    page.title = ReportLabels::text(QStringLiteral("StrFolhaPonto"));
    page.fields = {
        {ReportLabels::text(QStringLiteral("StrEmpregador")), employee.employer},
        {ReportLabels::text(QStringLiteral("StrMatricula")), employee.badge},
        {ReportLabels::text(QStringLiteral("StrNome")), employee.name},
        {ReportLabels::text(QStringLiteral("StrPeriodo")),
         ReportLabels::text(QStringLiteral("StrDe")) + QLatin1Char(' ') + core::DateFormats::date(start)
             + QLatin1Char(' ') + ReportLabels::text(QStringLiteral("StrAte")) + QLatin1Char(' ')
             + core::DateFormats::date(end)},
    };
    page.photo = employee.photo;
    page.columns = {ReportLabels::text(QStringLiteral("StrData")), QString()};
    // Widths line up with the columns: 8 and 7 for date and weekday, then 7 for each Ent/Sai
    // column, fourteen in all, matching the cells of each row.
    page.widths = {8, 7};
    for (int pair = 0; pair < TimesheetDay::kPositions / 2; ++pair) {
        page.columns << ReportLabels::text(QStringLiteral("StrEnt")) << ReportLabels::text(QStringLiteral("StrSai"));
        page.widths << 7 << 7;
    }
    for (const TimesheetDay &d : days)
        page.rows << Cells(d);
    page.footer = ReportLabels::text(QStringLiteral("StrEmitido")) + QLatin1Char(' ')
                  + core::DateFormats::dateTime(issued);
    page.pageLabel = ReportLabels::text(QStringLiteral("StrPagina"));
    return page;
}

TimesheetOutcome TimesheetReport::Print(const QList<ReportEmployee> &employees, const QDate &start, const QDate &end,
                                        ReportPainter &painter, const QDateTime &issued,
                                        const std::atomic_bool *cancel, const Progress &progress)
{
    TimesheetOutcome out;
    for (const ReportEmployee &employee : employees) {
        // The first employee always starts, even if cancel was already set, so a cancelled run has
        // handled at least one.
        if (out.done > 0 && cancel && cancel->load()) {
            out.cancelled = true;
            break;
        }
        // An empty badge is treated as a read failure. It is logged, added to failed and counted
        // in done, and the run goes on.
        const db::ReadResult<QList<TimesheetDay>> days =
            employee.badge.isEmpty() ? db::ReadResult<QList<TimesheetDay>>::failure(QStringLiteral("no badge"))
                                     : Days(employee.badge, start, end);
        if (!days) {
            core::LogError(QStringLiteral("TimesheetReport"), days.error, employee.badge);
            out.failed << employee;
        } else {
            // A period longer than a sheet holds continues on the next sheets.
            const ReportPage page = Page(employee, start, end, days.value, issued);
            const int perPage = painter.rowsPerPage(page);
            // from == 0 forces one sheet even with no rows. With 31 rows and perPage 20 the sheets
            // hold rows 0–19 and then 20–30, and the loop stops at 40.
            for (qsizetype from = 0; from == 0 || from < page.rows.size(); from += perPage) {
                ReportPage part = page;
                part.rows = page.rows.mid(from, perPage);
                // A device refusal ends the whole run with ok still false and the painter's error.
                // This employee is not counted in done.
                if (!painter.paint(part)) {
                    out.error = painter.error();
                    return out;
                }
            }
        }
        ++out.done;
        // Progress follows each employee, whether printed or failed.
        if (progress)
            progress(out.done, int(employees.size()));
    }
    // ok is also true after a cancel and for an empty list. Single-employee failures appear only
    // in failed.
    out.ok = true;
    return out;
}

} // namespace q9::reports
