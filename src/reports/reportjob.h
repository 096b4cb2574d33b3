#pragma once

#include "reports/accessreport.h"
#include "reports/reportcatalog.h"

#include <QDate>
#include <QDateTime>
#include <atomic>
#include <functional>

class QPagedPaintDevice;

namespace q9::db {
class TdmMain;
}

namespace q9::reports {

enum class ReportKind { Ponto, Acesso };

// What the wizard asked for.
struct ReportRequest
{
    ReportKind kind = ReportKind::Ponto;
    AccessFilter access;                 // the access report's filter; its period serves both
    QList<ReportEmployee> employees;     // the timesheet's employees, in list order

    // The text to show when no employee was chosen and "Todos" is not
    // checked, else empty.
    static QString missingChoice(bool todos, bool employeeChosen);
};

// How a report run ended. ok false: `error` says why (logged, never shown
// as is); failed lists the employees whose timesheet could not be made.
struct ReportOutcome
{
    bool ok = false;
    QString error;
    int done = 0;
    int pages = 0;
    bool cancelled = false;
    QList<ReportEmployee> failed;
};

// Runs one report onto a paged device: for the timesheet the indexer and
// the day table first, then the pages, employee by employee.
class ReportJob
{
public:
    using Progress = std::function<void(int done, int total)>;

    explicit ReportJob(db::TdmMain &dm) : m_dm(dm) {}

    void setIndexing(Progress indexing) { m_indexing = std::move(indexing); }
    void setProgress(Progress progress) { m_progress = std::move(progress); }
    void setCancel(const std::atomic_bool *cancel) { m_cancel = cancel; }

    // Orders the period's records and completes the day table; run once
    // before printing a timesheet.
    ReportOutcome prepare(const ReportRequest &request);
    ReportOutcome print(const ReportRequest &request, QPagedPaintDevice &device, const QDateTime &issued);
    // print into one PDF file, which appears once it holds its pages.
    ReportOutcome writePdf(const ReportRequest &request, const QString &path, const QDateTime &issued);

private:
    db::TdmMain &m_dm;
    Progress m_indexing;
    Progress m_progress;
    const std::atomic_bool *m_cancel = nullptr;
};

} // namespace q9::reports
