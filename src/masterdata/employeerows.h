#pragma once

#include "db/sqlresult.h"

#include <QString>

namespace q9::db {
class TdmMain;
}

namespace q9::masterdata {

// Deletes an employee and every row that names him (templates of his badge
// and references, photos, references, device lists, specific messages and
// functions). Joins the caller's transaction; runs its own otherwise.
db::ExecResult DeleteEmployeeRows(db::TdmMain &dm, int employee);

} // namespace q9::masterdata
