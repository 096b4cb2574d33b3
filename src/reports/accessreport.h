#pragma once

#include "db/sqlresult.h"
#include "reports/reportpage.h"

#include <QDate>
#include <QDateTime>
#include <QMap>
#include <functional>

namespace q9::db {
class TdmMain;
}

namespace q9::reports {

class ReportPainter;

// What the access report lists.
struct AccessFilter
{
    qint64 employer = 0;        // 0: "<< Todas >>"
    QString employerName;
    QString badge;              // empty: every badge
    QString name;
    bool usePeriod = true;
    QDate start;
    QDate end;
    bool denied = false;        // "Acesso Negado", else "Acesso Liberado"
};

// One line of the access report.
struct AccessRow
{
    QDateTime moment;
    QString badge;
    QString name;
    QString source;             // "Teclado", "Cracha", "Digital 1N", "Digital 11"
    QString device;             // the device's description, else its controller's
    int flag = 0;
};

// The access report: the turned records of a period, released or denied.
class AccessReport
{
public:
    explicit AccessReport(db::TdmMain &dm) : m_dm(dm) {}

    static db::SqlStatement statement(const AccessFilter &filter);
    // "Emp", "Matricula", "Nome", "Acessos".
    static QMap<QString, QString> parameters(const AccessFilter &filter);
    // The rows in time order, one at a time; visit returns false to stop.
    db::ReadResult<int> forEach(const AccessFilter &filter, const std::function<bool(const AccessRow &)> &visit);
    // Paints the report, a page at a time; value is the number of rows.
    db::ReadResult<int> print(const AccessFilter &filter, ReportPainter &painter, const QDateTime &issued);

private:
    ReportPage pageFor(const AccessFilter &filter, const QDateTime &issued) const;

    db::TdmMain &m_dm;
};

} // namespace q9::reports
