/*
 * Converts between a device's KV01 row and the rows it links to in four other tables. `info`
 * gives, for each `DependentRow`, the table, the KV01 link column and a one-column INSERT. The
 * other functions build their SQL only from those constants and bind the device code as a
 * parameter. `dependentRowExists` and `dependentRowsOf` only read. `insertDependentRow` adds a
 * row, points KV01 at it and then checks the device with `confirmUpdated`, which the configuration
 * writers also use after their own UPDATEs.
 */
#include "config/dependentrow.h"

#include "db/tdmmain.h"

namespace q9::config {

namespace {

// The table name, the KV01 column that holds its key, and an INSERT that sets one column so the
// engine fills in the rest. The table's key column is always the table name plus "_AT_COD".
struct RowInfo
{
    const char *table;
    const char *link;
    const char *insert;   // one column with its default-like value
};

RowInfo info(DependentRow row)
{
    switch (row) {
    case DependentRow::Configuracao:
        return {"KV21", "KV01_NR_CONFIG", "INSERT INTO KV21 (KV21_ST_DIGSEL) VALUES ('')"};
    case DependentRow::ConfigBio:
        return {"KV06", "KV01_NR_CONFIGDSP", "INSERT INTO KV06 (KV06_NR_SEC_LEVEL) VALUES (0)"};
    case DependentRow::Formato:
        return {"KV03", "KV01_NR_FORMATO", "INSERT INTO KV03 (KV03_NR_REGISTROS) VALUES (0)"};
    case DependentRow::MsgPadrao:
        return {"KV16", "KV01_NR_MSGPADRAO", "INSERT INTO KV16 (KV16_NR_P_DUR) VALUES (0)"};
    }
    // Reached only for a value outside the four enumerators.
    return {"KV21", "KV01_NR_CONFIG", ""};
}

} // namespace

QString linkColumn(DependentRow row)
{
    return QString::fromLatin1(info(row).link);
}

db::ReadResult<bool> dependentRowExists(db::TdmMain &dm, int deviceCode, DependentRow row)
{
    // Counts the KV01 rows joined to the linked row. For Configuracao the condition is KV21_AT_COD
    // = KV01_NR_CONFIG. A missing device, a null link or a link to no row all give 0 and so false;
    // only a read error fails.
    const RowInfo i = info(row);
    const QString table = QString::fromLatin1(i.table);
    // Table and column names are constants of this file, never input.
    const QString sql = QStringLiteral("SELECT COUNT(*) FROM KV01, %1 WHERE %1_AT_COD = %2 AND KV01_AT_COD = ?")
                            .arg(table, QString::fromLatin1(i.link));
    const db::ReadResult<QVariant> count = dm.QueryValue(sql, {deviceCode});
    if (!count.ok)
        return db::ReadResult<bool>::failure(count.error);
    return db::ReadResult<bool>::row(count.found && count.value.toLongLong() > 0);
}

// Uses LEFT JOINs so the device row survives when a link is dangling. Each joined table's key
// column is then null and the row is left out of `present`. KV21_NR_BIOMETRIA comes through the
// KV21 join, so it is null and becomes 0 without a configuration row. An unknown device is not a
// failure: it gives an empty `present` and a biometric type of 0.
db::ReadResult<DependentRows> dependentRowsOf(db::TdmMain &dm, int deviceCode)
{
    // One read instead of one per row: a fleet of devices loads each of them.
    // Table and column names are constants of this file, never input.
    const DependentRow rows[] = {DependentRow::Configuracao, DependentRow::ConfigBio, DependentRow::Formato,
                                 DependentRow::MsgPadrao};
    QStringList columns;
    QString joins;
    for (DependentRow row : rows) {
        const RowInfo i = info(row);
        const QString table = QString::fromLatin1(i.table);
        columns << table + QStringLiteral("_AT_COD");
        // For Configuracao this appends " LEFT JOIN KV21 ON KV21_AT_COD = KV01_NR_CONFIG".
        joins += QStringLiteral(" LEFT JOIN %1 ON %1_AT_COD = %2").arg(table, QString::fromLatin1(i.link));
    }
    const db::QueryResult r = dm.OpenQuery(QStringLiteral("SELECT %1, KV21_NR_BIOMETRIA FROM KV01%2 WHERE KV01_AT_COD = ?")
                                               .arg(columns.join(QStringLiteral(", ")), joins),
                                           {deviceCode});
    if (!r.ok)
        return db::ReadResult<DependentRows>::failure(r.error);
    DependentRows out;
    if (r.isEmpty())
        return db::ReadResult<DependentRows>::row(out);
    // `present` keeps the order of `rows`, not the order of the columns in the result.
    for (DependentRow row : rows) {
        const QVariant key = r.value(0, QString::fromLatin1(info(row).table) + QStringLiteral("_AT_COD"));
        if (!key.isNull())
            out.present.append(row);
    }
    const QVariant bio = r.value(0, QStringLiteral("KV21_NR_BIOMETRIA"));
    out.biometria = bio.isNull() ? 0 : bio.toInt();
    return db::ReadResult<DependentRows>::row(out);
}

// First inserts the row and takes its key from the engine, then writes that key into the device's
// link column. Neither step opens a transaction. If linking fails, the inserted row is rolled back
// only if the caller's transaction is. On success it returns the new key.
db::ReadResult<qint64> insertDependentRow(db::TdmMain &dm, int deviceCode, DependentRow row)
{
    const RowInfo i = info(row);
    const QString table = QString::fromLatin1(i.table);
    const db::ReadResult<qint64> key =
        dm.InsertReturningKey(QString::fromLatin1(i.insert), {}, table + QStringLiteral("_AT_COD"));
    if (!key.ok)
        return key;
    const db::ExecResult link = dm.ExecSQL(
        QStringLiteral("UPDATE KV01 SET %1 = ? WHERE KV01_AT_COD = ?").arg(QString::fromLatin1(i.link)),
        {key.value, deviceCode});
    // An UPDATE reports 0 when the value did not change, so a zero count is checked against KV01
    // before it is called a missing device.
    const db::ExecResult linked = confirmUpdated(dm, link, QStringLiteral("SELECT COUNT(*) FROM KV01 WHERE KV01_AT_COD = ?"),
                                                 {deviceCode}, QStringLiteral("device %1").arg(deviceCode));
    if (!linked.ok)
        return db::ReadResult<qint64>::failure(linked.error);
    return key;
}

} // namespace q9::config

namespace q9::config {

// Returns `update` unchanged when it failed or changed at least one row. Only a zero count runs
// `countSql`. If that also finds nothing, the failure text is `what` plus ": no row", e.g. "device
// 7: no row".
db::ExecResult confirmUpdated(db::TdmMain &dm, const db::ExecResult &update, const QString &countSql,
                              const QVariantList &params, const QString &what)
{
    if (!update.ok || update.rowsAffected != 0)
        return update;
    const db::ReadResult<QVariant> count = dm.QueryValue(countSql, params);
    if (!count.ok)
        return db::ExecResult::failure(count.error);
    if (!count.found || count.value.toLongLong() == 0)
        return db::ExecResult::failure(what + QStringLiteral(": no row"));
    return update;
}

} // namespace q9::config
