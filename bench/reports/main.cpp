// A timesheet of 1,000 employees × 31 days to one PDF in embedded Firebird:
// 124,000 punches of the month among 1,000,000 records, the indexer and the
// day table included. The baseline, in the same run, is the data the report
// reads (the employee list and each employee's days) without painting.
#include "db/schema/schema.h"
#include "db/tconnectionmonitor.h"
#include "db/tdmmain.h"
#include "reports/reportcatalog.h"
#include "reports/reportjob.h"
#include "reports/timesheetreport.h"
#include "support/embeddedbenchdatabase.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QGuiApplication>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <cstdio>
#include <sys/resource.h>

using namespace q9;

namespace {

// The month's punches come to 1,000 × 31 × 4 = 124,000 rows. fill spreads the rest of kRecords
// evenly: (1,000,000 − 124,000) / 1,000 = 876 older rows per employee.
constexpr int kEmployees = 1000;
constexpr int kDays = 31;
constexpr int kPunchesPerDay = 4;
constexpr int kRecords = 1000000;
// With kDays = 31, the report range runs from kFirst to kFirst + 30 days, the value that main puts
// in last.
const QDate kFirst(2024, 3, 1);

// Pads to 20 digits, so 7 becomes "00000000000000000007". The same function builds both the KV02
// badges and the KV22 punch badges, so every punch names an employee that exists.
QString badge(int n)
{
    return QString::number(n).rightJustified(20, QLatin1Char('0'));
}

// Inserts the company and the employees in one transaction. It then opens one transaction per
// employee for that employee's 1,000 punch rows. It stops at the first failed insert, with the
// query's error text in *error.
bool fill(QSqlDatabase db, QString *error)
{
    // Copies the failing query's error into *error and yields false, so each call site can return
    // it directly.
    const auto fail = [&](const QSqlQuery &q) {
        *error = q.lastError().text();
        return false;
    };
    db.transaction();
    QSqlQuery people(db);
    // The employee inserts below bind KV02_NR_EMPRESA to 1, which matches the number in this row.
    people.exec(QStringLiteral("INSERT INTO KV04 (KV04_ST_NUMERO, KV04_ST_EMPRESA) VALUES ('1', 'Bench Ltda')"));
    people.exec(QStringLiteral("INSERT INTO KV00 (KV00_NR_VERSAO) VALUES (1)"));
    // The statement is prepared once and executed per employee, with fresh positional values bound
    // before each exec.
    people.prepare(QStringLiteral("INSERT INTO KV02 (KV02_ST_MATRICULA, KV02_ST_NOME, KV02_NR_EMPRESA) VALUES (?, ?, 1)"));
    for (int e = 0; e < kEmployees; ++e) {
        people.addBindValue(badge(e));
        people.addBindValue(QStringLiteral("Funcionário %1").arg(e));
        if (!people.exec())
            return fail(people);
    }
    db.commit();

    // The month's punches, four a day, inserted out of time order; the rest
    // of the million are the same people's records of the previous months.
    const int older = (kRecords - kEmployees * kDays * kPunchesPerDay) / kEmployees;
    // Each employee gets 124 month rows plus 876 older rows, which is 1,000 rows. Over 1,000
    // employees that is exactly kRecords.
    for (int e = 0; e < kEmployees; ++e) {
        db.transaction();
        QSqlQuery q(db);
        q.prepare(QStringLiteral("INSERT INTO KV22 (KV22_ST_MATRICULA, KV22_DT_REGISTRO, KV22_BL_GIROU, "
                                 "KV22_BL_ACESSONEG, KV22_FL_ORDEM) VALUES (?, ?, 1, 0, 0)"));
        for (int day = 0; day < kDays; ++day) {
            // The hour is 7 + punch × 3, so this order inserts 16:xx, 07:xx, 13:xx and then 10:xx,
            // not in time order. The minute is e % 60, so employee 61 punches at minute 1.
            for (int punch : {3, 0, 2, 1}) {
                q.addBindValue(badge(e));
                q.addBindValue(QDateTime(kFirst.addDays(day), QTime(7 + punch * 3, e % 60)));
                if (!q.exec())
                    return fail(q);
            }
        }
        // The day offset is −1 − i/4 and the hour comes from i % 4. For example, i = 0..3 fall on
        // the day before kFirst, and i = 875 falls 219 days before it. Every older row therefore
        // lies before the month, outside the report range and outside the reset in main.
        for (int i = 0; i < older; ++i) {
            q.addBindValue(badge(e));
            q.addBindValue(QDateTime(kFirst.addDays(-1 - i / 4), QTime(7 + (i % 4) * 3, e % 60)));
            if (!q.exec())
                return fail(q);
        }
        q.finish();
        db.commit();
    }
    return true;
}

// ru_maxrss is in kilobytes on Linux, so dividing by 1024 gives megabytes.
double peakRssMb()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss / 1024.0;
}

} // namespace

int main(int argc, char **argv)
{
    // The offscreen platform is the default only when the caller has not chosen one, so the report
    // can paint without a display.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    // The file and its connection settings must exist before dm.Connect reads them.
    const bench::EmbeddedBenchDatabase database(QStringLiteral("reports.fdb"));
    if (!database.ready()) {
        std::fprintf(stderr, "%s\n", qPrintable(database.error()));
        return 1;
    }
    db::TConnectionMonitor monitor;
    db::TdmMain dm(monitor);
    QString error;
    QSqlDatabase sqlDb;
    // sqlDb stays a default, closed handle when Connect fails. The check below then stops with an
    // empty message.
    if (dm.Connect()) {
        sqlDb = dm.database();
        db::Schema::create(sqlDb, db::EngineKind::dbFirebird);
    }
    if (!sqlDb.isOpen() || !fill(sqlDb, &error)) {
        std::fprintf(stderr, "bench_reports: %s\n", qPrintable(error));
        return 1;
    }
    const QDate last = kFirst.addDays(kDays - 1);

    reports::ReportRequest request;
    request.kind = reports::ReportKind::Ponto;
    request.access.start = kFirst;
    request.access.end = last;

    // Baseline: the report's reads alone. The day table is filled first so
    // both see the same days.
    reports::ReportJob(dm).prepare(request);
    QElapsedTimer timer;
    timer.start();
    // The employee list is fetched inside the timed span, as it is again for the report.
    const auto employees = reports::ReportCatalog(dm).employees(0);
    qint64 cells = 0;
    // cells counts the valid times across all days and is printed as shown_times.
    for (const reports::ReportEmployee &e : employees.value) {
        const auto days = reports::TimesheetReport(dm).Days(e.badge, kFirst, last);
        if (!days) {
            std::fprintf(stderr, "bench_reports: %s\n", qPrintable(days.error));
            return 1;
        }
        for (const reports::TimesheetDay &d : days.value)
            for (const QTime &t : d.times)
                cells += t.isValid();
    }
    // The employee-list checks come after the timer is read, so they add nothing to the baseline.
    const qint64 baselineNs = timer.nsecsElapsed();
    if (!employees || employees.value.size() != kEmployees) {
        std::fprintf(stderr, "bench_reports: employee list: %s\n", qPrintable(employees.error));
        return 1;
    }
    // Orders are reset so the report's indexer does the whole work again.
    if (!dm.ExecSQL(QStringLiteral("UPDATE KV22 SET KV22_FL_ORDEM = 0 WHERE KV22_DT_REGISTRO >= ?"),
                    {QDateTime(kFirst, QTime(0, 0))})) {
        std::fprintf(stderr, "bench_reports: reset failed\n");
        return 1;
    }

    const QString pdf = database.path() + QStringLiteral(".pdf");
    timer.start();
    // The report's own list fetch is timed too, which matches what the baseline did.
    request.employees = reports::ReportCatalog(dm).employees(0).value;
    reports::ReportJob job(dm);
    reports::ReportOutcome out = job.prepare(request);
    // Both figures come from one timer, so reportNs covers prepare plus writePdf.
    const qint64 prepareNs = timer.nsecsElapsed();
    // writePdf runs only after a successful prepare. Otherwise out keeps the prepare failure and
    // is reported below.
    if (out.ok)
        out = job.writePdf(request, pdf, QDateTime::currentDateTime());
    const qint64 reportNs = timer.nsecsElapsed();
    if (!out.ok) {
        std::fprintf(stderr, "bench_reports: %s\n", qPrintable(out.error));
        return 1;
    }
    std::printf("records %d\n", kRecords);
    std::printf("shown_times %lld\n", cells);
    std::printf("baseline_queries_ms %.1f\n", baselineNs / 1e6);
    std::printf("prepare_ms %.1f\n", prepareNs / 1e6);
    std::printf("report_ms %.1f\n", reportNs / 1e6);
    // For example, a 1,500 ms report against a 300 ms baseline prints 5.00.
    std::printf("report_ratio %.2f\n", double(reportNs) / double(baselineNs));
    std::printf("pages %d\n", out.pages);
    std::printf("pdf_kb %.0f\n", QFileInfo(pdf).size() / 1024.0);
    std::printf("peak_rss_mb %.1f\n", peakRssMb());
    return 0;
}
