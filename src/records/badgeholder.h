#pragma once

#include "db/sqlresult.h"

#include <QString>

namespace q9::db {
class TdmMain;
}

namespace q9::records {

// Who holds a badge number. A number is either one employee's badge (KV02)
// or one of his auxiliary references (KV37), never both and never twice:
// every writer of either table asks here first, inside its own transaction.
struct BadgeHolder
{
    enum Kind { None, Badge, Reference };
    Kind kind = None;
    int employee = 0;           // KV02_AT_COD of the holder
    QString employeeBadge;      // his KV02_ST_MATRICULA (shown in the refusal texts)

    bool held() const { return kind != None; }
};

// exceptEmployee: the employee being written, whose own numbers do not count.
db::ReadResult<BadgeHolder> BadgeHolderOf(db::TdmMain &dm, const QString &badge, int exceptEmployee = 0);

} // namespace q9::records
