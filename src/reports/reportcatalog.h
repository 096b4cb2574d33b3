#pragma once

#include "db/sqlresult.h"

#include <QList>
#include <QString>

namespace q9::db {
class TdmMain;
}

namespace q9::reports {

// One entry of the employer list; code 0 is "<< Todas >>".
struct ReportEmployer
{
    qint64 code = 0;
    QString number;
    QString name;

    QString itemText() const;   // "0007 - Name"
};

// One entry of the employee list: the person, the employer's name and the
// first photo on file.
struct ReportEmployee
{
    qint64 code = 0;
    QString badge;
    QString name;
    QString employer;
    QString photo;

    QString itemText() const;   // badge + " - " + name, the badge alone without a name
};

// The employers and employees the report wizard offers.
class ReportCatalog
{
public:
    explicit ReportCatalog(db::TdmMain &dm) : m_dm(dm) {}

    db::ReadResult<QList<ReportEmployer>> employers();
    // employer 0: everyone. Each employee once, however many photos he has.
    db::ReadResult<QList<ReportEmployee>> employees(qint64 employer);

private:
    db::TdmMain &m_dm;
};

} // namespace q9::reports
