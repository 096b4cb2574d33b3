#pragma once

#include "db/sqlresult.h"

#include <QList>
#include <QString>

namespace q9::db {
class TdmMain;
}

namespace q9::config {

// A row a device's KV01 row points to (configuration, biometric settings,
// format, standard messages). A device must never fail to load for want of
// one, so a missing row is inserted with the column defaults and linked.
enum class DependentRow { Configuracao, ConfigBio, Formato, MsgPadrao };

// The KV01 column that links the row (KV01_NR_CONFIG, …).
QString linkColumn(DependentRow row);

// Which of its rows a device points to and finds, and its biometric type
// (0 without a configuration row), in one read.
struct DependentRows
{
    QList<DependentRow> present;
    int biometria = 0;
};
db::ReadResult<DependentRows> dependentRowsOf(db::TdmMain &dm, int deviceCode);

// True when the row the device points to exists.
db::ReadResult<bool> dependentRowExists(db::TdmMain &dm, int deviceCode, DependentRow row);

// Inserts the row (key from the engine) and links it from KV01. Runs inside
// the caller's transaction: with other rows of the same load, all or none.
db::ReadResult<qint64> insertDependentRow(db::TdmMain &dm, int deviceCode, DependentRow row);

} // namespace q9::config

namespace q9::config {

// An UPDATE that touched no row may still have matched one: MariaDB counts
// changed rows only. A zero count is checked with `countSql` (bound `params`);
// the result fails when that finds no row either.
db::ExecResult confirmUpdated(db::TdmMain &dm, const db::ExecResult &update, const QString &countSql,
                              const QVariantList &params, const QString &what);

} // namespace q9::config
