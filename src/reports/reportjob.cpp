/*
 * Runs a ReportRequest in up to three steps. prepare() lets TimesheetReport get the records and
 * days ready for a timesheet. print() paints either report through one ReportPainter and gathers
 * its result into a ReportOutcome. writePdf() wraps print() in a PdfOutput. The cancel flag and
 * the progress callback set on the job reach only the timesheet.
 */
#include "reports/reportjob.h"

#include "core/translate.h"
#include "reports/pdfoutput.h"
#include "reports/reportpainter.h"
#include "reports/timesheetreport.h"

namespace q9::reports {

QString ReportRequest::missingChoice(bool todos, bool employeeChosen)
{
    return todos || employeeChosen ? QString() : core::Translate(QStringLiteral("É necessário selecionar o funcionário"));
}

ReportOutcome ReportJob::prepare(const ReportRequest &request)
{
    ReportOutcome out;
    // Only the timesheet needs preparing; an access request returns ok without touching the
    // database.
    if (request.kind == ReportKind::Ponto) {
        const db::ReadResult<int> prepared =
            TimesheetReport(m_dm).Prepare(request.access.start, request.access.end, m_indexing);
        if (!prepared) {
            out.error = prepared.error;
            return out;
        }
    }
    out.ok = true;
    return out;
}

ReportOutcome ReportJob::print(const ReportRequest &request, QPagedPaintDevice &device, const QDateTime &issued)
{
    ReportOutcome out;
    ReportPainter painter(device);
    if (!painter.error().isEmpty()) {
        out.error = painter.error();
        return out;
    }
    if (request.kind == ReportKind::Acesso) {
        const db::ReadResult<int> printed = AccessReport(m_dm).print(request.access, painter, issued);
        out.ok = printed.ok;
        out.error = printed.error;
        // The access report counts as one finished unit, not as its number of rows.
        out.done = 1;
    } else {
        const TimesheetOutcome printed = TimesheetReport(m_dm).Print(
            request.employees, request.access.start, request.access.end, painter, issued, m_cancel, m_progress);
        out.ok = printed.ok;
        out.error = printed.error;
        out.done = printed.done;
        out.cancelled = printed.cancelled;
        out.failed = printed.failed;
    }
    // finish() runs even after a failed report so the painter ends. Its error replaces the
    // outcome's only when the report itself succeeded, so the first cause is kept.
    if (!painter.finish() && out.ok) {
        out.ok = false;
        out.error = painter.error();
    }
    out.pages = painter.pages();
    return out;
}

ReportOutcome ReportJob::writePdf(const ReportRequest &request, const QString &path, const QDateTime &issued)
{
    PdfOutput pdf(path);
    if (!pdf.error().isEmpty()) {
        ReportOutcome out;
        out.error = pdf.error();
        return out;
    }
    ReportOutcome out = print(request, pdf.device(), issued);
    // A cancelled run keeps the sheets it finished.
    if (out.ok && out.pages > 0 && !pdf.commit()) {
        out.ok = false;
        out.error = pdf.error();
    }
    return out;
}

} // namespace q9::reports
