#pragma once

#include "db/sqlresult.h"

#include <QString>

namespace q9::db {
class TdmMain;
}

namespace q9::masterdata {

// Who holds a badge number: an employee's own badge (KV02) or one of his
// auxiliary references (KV37). A number is held by at most one of the two.
struct BadgeHolder
{
    int employee = 0;       // KV02_AT_COD; 0 = nobody
    bool reference = false; // held as a KV37 reference
    explicit operator bool() const { return employee > 0; }
};

// The badge rule shared by every writer of KV02 and KV37.
db::ReadResult<BadgeHolder> FindBadgeHolder(db::TdmMain &dm, const QString &badge);

// Deletes an employee and every row that names him (templates of his badge
// and references, photos, references, device lists, specific messages and
// functions). Joins the caller's transaction; runs its own otherwise.
db::ExecResult DeleteEmployeeRows(db::TdmMain &dm, int employee);

} // namespace q9::masterdata
