/*
 * Turns KV17 rows into TConfigSaida values: LoadOutputConfigs runs the join for one device and
 * hands the result to ListFrom, which maps each row through FromRow or passes the query's failure
 * on.
 */
#include "records/tconfigsaida.h"

#include "db/tdmmain.h"

namespace q9::records {

TConfigSaida TConfigSaida::FromRow(const db::QueryResult &rows, int i)
{
    TConfigSaida c;
    c.Codigo = int(rows.integer(i, QStringLiteral("KV17_AT_COD")));
    c.Descricao = rows.text(i, QStringLiteral("KV17_ST_DESCRICAO"));
    c.Local = rows.text(i, QStringLiteral("KV17_ST_LOCAL"));
    c.Layout = rows.text(i, QStringLiteral("KV17_ST_LAYOUT"));
    c.Funcoes = rows.text(i, QStringLiteral("KV17_ST_FUNCOES"));
    c.Tipos = int(rows.integer(i, QStringLiteral("KV17_FL_TIPOS")));
    // The flag columns count as set for any nonzero value.
    c.NaoGirou = rows.integer(i, QStringLiteral("KV17_BL_NAOGIROU")) != 0;
    c.FuncaoExclusive = rows.integer(i, QStringLiteral("KV17_BL_FUNCAOEXCLUSIVE")) != 0;
    c.SecInc = rows.integer(i, QStringLiteral("KV17_BL_SECINC")) != 0;
    c.ReadOnly = rows.integer(i, QStringLiteral("KV17_BL_READONLY")) != 0;
    return c;
}

db::ReadResult<QList<TConfigSaida>> TConfigSaida::ListFrom(const db::QueryResult &rows)
{
    using Result = db::ReadResult<QList<TConfigSaida>>;
    // A failed query yields no partial list; its error is carried as the result's failure.
    if (!rows)
        return Result::failure(rows.error);
    QList<TConfigSaida> configs;
    for (int i = 0; i < rows.rowCount(); ++i)
        configs << FromRow(rows, i);
    return Result::row(configs);
}

db::ReadResult<QList<TConfigSaida>> LoadOutputConfigs(db::TdmMain &dm, int deviceCode)
{
    // Each KV14 row links the device to one KV17 configuration by KV14_NR_LAYOUT, so a
    // configuration linked twice comes back twice, in KV14_AT_COD order.
    const db::QueryResult rows = dm.OpenQuery(
        QStringLiteral("SELECT KV17_AT_COD, KV17_ST_DESCRICAO, KV17_ST_LOCAL, KV17_ST_LAYOUT, "
                       "KV17_ST_FUNCOES, KV17_FL_TIPOS, KV17_BL_NAOGIROU, KV17_BL_FUNCAOEXCLUSIVE, "
                       "KV17_BL_SECINC, KV17_BL_READONLY FROM KV14, KV17 "
                       "WHERE KV14_NR_EQUIP = ? and KV14_NR_LAYOUT = KV17_AT_COD "
                       "ORDER BY KV14_AT_COD"),
        {deviceCode});
    return TConfigSaida::ListFrom(rows);
}

} // namespace q9::records
