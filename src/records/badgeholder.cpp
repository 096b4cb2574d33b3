/*
 * Finds who already holds a badge number. It looks first for an employee row in KV02 whose badge
 * it is, then for a KV37 reference, and in both it skips the employee being written. A query
 * failure is returned as it is, and a number found in neither table gives no row.
 */
#include "records/badgeholder.h"

#include "db/tdmmain.h"

namespace q9::records {

db::ReadResult<BadgeHolder> BadgeHolderOf(db::TdmMain &dm, const QString &badge, int exceptEmployee)
{
    using Result = db::ReadResult<BadgeHolder>;
    const db::QueryResult own = dm.OpenQuery(
        QStringLiteral("SELECT KV02_AT_COD, KV02_ST_MATRICULA FROM KV02 WHERE KV02_ST_MATRICULA = ? AND KV02_AT_COD <> ?"),
        {badge, exceptEmployee});
    if (!own)
        return Result::failure(own.error);
    if (!own.isEmpty())
        return Result::row({BadgeHolder::Badge, int(own.integer(0, QStringLiteral("KV02_AT_COD"))),
                            own.text(0, QStringLiteral("KV02_ST_MATRICULA"))});
    // A reference left behind by a deleted owner still holds its number.
    const db::QueryResult ref = dm.OpenQuery(
        QStringLiteral("SELECT KV37_NR_USUARIO, KV02_ST_MATRICULA FROM KV37 LEFT JOIN KV02 ON KV02_AT_COD = KV37_NR_USUARIO "
                       "WHERE KV37_ST_MATRICULA = ? AND KV37_NR_USUARIO <> ?"),
        {badge, exceptEmployee});
    if (!ref)
        return Result::failure(ref.error);
    // The join still returns a reference whose owner row is missing, so the holder's badge column
    // can then be null.
    if (!ref.isEmpty())
        return Result::row({BadgeHolder::Reference, int(ref.integer(0, QStringLiteral("KV37_NR_USUARIO"))),
                            ref.text(0, QStringLiteral("KV02_ST_MATRICULA"))});
    return Result::noRow();
}

} // namespace q9::records
