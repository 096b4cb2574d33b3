/*
 * Reads the employer and employee lists for the report wizard through TdmMain::OpenQuery. Each
 * result row becomes a plain struct, and any query failure becomes a failed ReadResult. itemText()
 * gives the text each list shows.
 */
#include "reports/reportcatalog.h"

#include "db/tdmmain.h"

namespace q9::reports {

QString ReportEmployer::itemText() const
{
    // The number is read as an integer and padded with zeros to four digits. Number "7" with name
    // "Norte" gives "0007 - Norte", and a non-numeric number prints as 0000.
    return QStringLiteral("%1 - %2").arg(number.toInt(), 4, 10, QLatin1Char('0')).arg(name);
}

QString ReportEmployee::itemText() const
{
    return name.isEmpty() ? badge : badge + QStringLiteral(" - ") + name;
}

db::ReadResult<QList<ReportEmployer>> ReportCatalog::employers()
{
    const db::QueryResult rows = m_dm.OpenQuery(
        QStringLiteral("SELECT KV04_AT_COD, KV04_ST_NUMERO, KV04_ST_EMPRESA FROM KV04 ORDER BY KV04_AT_COD"));
    if (!rows)
        return db::ReadResult<QList<ReportEmployer>>::failure(rows.error);
    QList<ReportEmployer> out;
    for (int i = 0; i < rows.rowCount(); ++i)
        out.append({rows.integer(i, QStringLiteral("KV04_AT_COD")), rows.text(i, QStringLiteral("KV04_ST_NUMERO")),
                    rows.text(i, QStringLiteral("KV04_ST_EMPRESA"))});
    return db::ReadResult<QList<ReportEmployer>>::row(out);
}

db::ReadResult<QList<ReportEmployee>> ReportCatalog::employees(qint64 employer)
{
    // The photo is joined by its lowest key: joining the photo table itself
    // would list an employee once per photo.
    QString sql = QStringLiteral(
        "SELECT KV02_AT_COD, KV02_ST_NOME, KV29_ST_PATHIMAGEM, KV02_ST_MATRICULA, KV04_ST_EMPRESA FROM KV02 "
        "LEFT OUTER JOIN KV04 ON KV04_AT_COD = KV02_NR_EMPRESA "
        "LEFT OUTER JOIN KV29 ON KV29_AT_COD = (SELECT MIN(p.KV29_AT_COD) FROM KV29 p "
        "WHERE p.KV29_NR_FUNCIONARIO = KV02_AT_COD)");
    QVariantList params;
    // employer 0 means no filter, so the WHERE clause and its parameter are either both added or
    // both left out.
    if (employer != 0) {
        sql += QStringLiteral(" WHERE KV02_NR_EMPRESA = ?");
        params << employer;
    }
    // Sorted by badge, with the internal code breaking ties between equal badges.
    sql += QStringLiteral(" ORDER BY KV02_ST_MATRICULA, KV02_AT_COD");
    const db::QueryResult rows = m_dm.OpenQuery(sql, params);
    if (!rows)
        return db::ReadResult<QList<ReportEmployee>>::failure(rows.error);
    QList<ReportEmployee> out;
    for (int i = 0; i < rows.rowCount(); ++i) {
        ReportEmployee e;
        e.code = rows.integer(i, QStringLiteral("KV02_AT_COD"));
        e.badge = rows.text(i, QStringLiteral("KV02_ST_MATRICULA"));
        e.name = rows.text(i, QStringLiteral("KV02_ST_NOME"));
        e.employer = rows.text(i, QStringLiteral("KV04_ST_EMPRESA"));
        // The photo comes from the left-joined KV29, so an employee without any photo is still
        // listed.
        e.photo = rows.text(i, QStringLiteral("KV29_ST_PATHIMAGEM"));
        out.append(e);
    }
    return db::ReadResult<QList<ReportEmployee>>::row(out);
}

} // namespace q9::reports
