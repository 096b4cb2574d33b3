#pragma once

#include "db/sqlresult.h"

#include <QList>
#include <QString>

namespace q9::db {
class TdmMain;
}

namespace q9::masterdata {

// The statements that delete an employee and every row that names him
// (templates of his badge and references, photos, references, device lists,
// specific messages and functions), in an order that keeps them valid.
QList<db::SqlStatement> EmployeeRowDeletes(int employee);

// Runs EmployeeRowDeletes. Joins the caller's transaction; runs its own otherwise.
db::ExecResult DeleteEmployeeRows(db::TdmMain &dm, int employee);

} // namespace q9::masterdata
