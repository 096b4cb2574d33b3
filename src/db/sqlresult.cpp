#include "db/sqlresult.h"

#include <QByteArray>
#include <QDateTime>

namespace q9::db {

bool IsWriteConflict(const QString &error)
{
    // Firebird names the conflict in its status text ("deadlock - update
    // conflicts with concurrent update", "lock conflict on no wait
    // transaction"); MariaDB in its error message.
    static const char *const kConflicts[] = {
        "update conflicts with concurrent update",
        "lock conflict on no wait transaction",
        "Deadlock found when trying to get lock",
        "Lock wait timeout exceeded",
    };
    for (const char *text : kConflicts)
        if (error.contains(QLatin1String(text), Qt::CaseInsensitive))
            return true;
    return false;
}

bool SendsNull(const QVariant &value)
{
    if (value.isNull())
        return true;
    switch (value.typeId()) {
    case QMetaType::QString: return value.toString().isNull();
    case QMetaType::QByteArray: return value.toByteArray().isNull();
    case QMetaType::QDate: return !value.toDate().isValid();
    case QMetaType::QTime: return !value.toTime().isValid();
    case QMetaType::QDateTime: return !value.toDateTime().isValid();
    default: return false;
    }
}

} // namespace q9::db
