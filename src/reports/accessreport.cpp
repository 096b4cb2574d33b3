/*
 * Builds and runs the access report. statement() turns an AccessFilter into parameterised SQL over
 * KV22. forEach() streams the result through TdmMain::ForEachRow and maps each record to an
 * AccessRow. print() collects those rows into copies of the header page built by pageFor() and
 * hands each full page to a ReportPainter. Because rows arrive one at a time, at most one page of
 * rows is held in memory.
 */
#include "reports/accessreport.h"

#include "core/dateformats.h"
#include "core/translate.h"
#include "db/tdmmain.h"
#include "reports/reportlabels.h"
#include "reports/reportpainter.h"

#include <QSqlRecord>

namespace q9::reports {

using core::Translate;

namespace {

// Any value outside 0 to 3 gives an empty string, so an unknown code prints as a blank cell.
QString sourceText(int source)
{
    switch (source) {
    case 0: return Translate(QStringLiteral("Teclado"));
    case 1: return Translate(QStringLiteral("Cracha"));
    case 2: return Translate(QStringLiteral("Digital 1N"));
    case 3: return Translate(QStringLiteral("Digital 11"));
    default: return {};
    }
}

} // namespace

db::SqlStatement AccessReport::statement(const AccessFilter &filter)
{
    // Without an employer the people are joined outer: the records of badges
    // nobody registered, the usual denied ones, are listed too.
    db::SqlStatement s;
    // Column order matters because forEach reads the result by position, 0 to 5; any change here
    // must be mirrored there.
    s.sql = QStringLiteral(
                "SELECT COALESCE(KV01_ST_DESC, KV27_ST_DESC) AS KV22_ST_DESCRICAO, KV22_ST_MATRICULA, "
                "KV22_DT_REGISTRO, KV22_NR_FLAG, KV02_ST_NOME, KV22_FL_FONTEENT FROM KV22 ")
            + (filter.employer != 0 ? QStringLiteral("JOIN") : QStringLiteral("LEFT OUTER JOIN"))
            + QStringLiteral(" KV02 ON KV02_ST_MATRICULA = KV22_ST_MATRICULA "
                             "LEFT OUTER JOIN KV01 ON KV01_AT_COD = KV22_NR_EQUIP "
                             "LEFT OUTER JOIN KV27 ON KV27_NR_EQUIP = KV22_NR_EQUIP and "
                             "KV27_NR_INDEX = KV22_NR_CONTROLADOR "
                             "WHERE KV22_BL_GIROU = 1 and KV22_BL_ACESSONEG = ?");
    // The denied flag is always the first placeholder. Later parameters are appended in the same
    // order as their clauses, which positional ? binding requires.
    s.params << (filter.denied ? 1 : 0);
    if (filter.employer != 0) {
        s.sql += QStringLiteral(" and KV02_NR_EMPRESA = ?");
        s.params << filter.employer;
    }
    if (!filter.badge.isEmpty()) {
        s.sql += QStringLiteral(" and KV22_ST_MATRICULA = ?");
        s.params << filter.badge;
    }
    if (filter.usePeriod) {
        // A range on the moment itself keeps the index on it usable.
        s.sql += QStringLiteral(" and KV22_DT_REGISTRO >= ? and KV22_DT_REGISTRO < ?");
        // The upper bound is exclusive. An end of 31 Jan becomes < 1 Feb 00:00, so a record at 31
        // Jan 23:59:59 is still included.
        s.params << QDateTime(filter.start, QTime(0, 0)) << QDateTime(filter.end.addDays(1), QTime(0, 0));
    }
    // KV22_AT_COD breaks ties between records of the same moment.
    s.sql += QStringLiteral(" ORDER BY KV22_DT_REGISTRO, KV22_AT_COD");
    return s;
}

QMap<QString, QString> AccessReport::parameters(const AccessFilter &filter)
{
    return {
        {QStringLiteral("Emp"), filter.employer == 0 ? Translate(QStringLiteral("Todas")) : filter.employerName},
        {QStringLiteral("Matricula"), filter.badge.isEmpty() ? Translate(QStringLiteral("Todos")) : filter.badge},
        {QStringLiteral("Nome"), filter.badge.isEmpty() ? Translate(QStringLiteral("Todos")) : filter.name},
        {QStringLiteral("Acessos"),
         filter.denied ? Translate(QStringLiteral("negados")) : Translate(QStringLiteral("liberados"))},
    };
}

db::ReadResult<int> AccessReport::forEach(const AccessFilter &filter,
                                          const std::function<bool(const AccessRow &)> &visit)
{
    const db::SqlStatement s = statement(filter);
    return m_dm.ForEachRow(s.sql, s.params, [&](const QSqlRecord &r) {
        AccessRow row;
        row.device = r.value(0).toString();
        row.badge = r.value(1).toString();
        row.moment = r.value(2).toDateTime();
        row.flag = r.value(3).toInt();
        row.name = r.value(4).toString();
        // A null source stays an empty string instead of going through sourceText.
        row.source = r.value(5).isNull() ? QString() : sourceText(r.value(5).toInt());
        // Returning visit's result lets the caller stop the read early; print does this when a
        // page fails to paint.
        return visit(row);
    });
}

// Builds the part that every page repeats: title, labelled filter fields, columns and footer. The
// period field appears only when usePeriod is set.
ReportPage AccessReport::pageFor(const AccessFilter &filter, const QDateTime &issued) const
{
    const QMap<QString, QString> p = parameters(filter);
    ReportPage page;
    page.title = ReportLabels::text(QStringLiteral("StrAcessos")) + p.value(QStringLiteral("Acessos"));
    page.fields << std::pair{ReportLabels::text(QStringLiteral("StrEmpregador")), p.value(QStringLiteral("Emp"))};
    page.fields << std::pair{ReportLabels::text(QStringLiteral("StrMatricula")), p.value(QStringLiteral("Matricula"))};
    page.fields << std::pair{ReportLabels::text(QStringLiteral("StrNome")), p.value(QStringLiteral("Nome"))};
    if (filter.usePeriod)
        page.fields << std::pair{ReportLabels::text(QStringLiteral("StrPeriodo")),
                                 ReportLabels::text(QStringLiteral("StrDe")) + QLatin1Char(' ')
                                     + core::DateFormats::date(filter.start) + QLatin1Char(' ')
                                     + ReportLabels::text(QStringLiteral("StrAte")) + QLatin1Char(' ')
                                     + core::DateFormats::date(filter.end)};
    page.columns = {ReportLabels::text(QStringLiteral("StrDataHora")), ReportLabels::text(QStringLiteral("StrMatricula")),
                    ReportLabels::text(QStringLiteral("StrNome")), ReportLabels::text(QStringLiteral("StrEvento")),
                    ReportLabels::text(QStringLiteral("StrRelogio"))};
    // These are relative widths. The painter divides the body width by their sum, 39, so the date
    // column gets 7/39 of it.
    page.widths = {7, 8, 11, 5, 8};
    page.footer = ReportLabels::text(QStringLiteral("StrEmitido")) + QLatin1Char(' ')
                  + core::DateFormats::dateTime(issued);
    page.pageLabel = ReportLabels::text(QStringLiteral("StrPagina"));
    return page;
}

db::ReadResult<int> AccessReport::print(const AccessFilter &filter, ReportPainter &painter, const QDateTime &issued)
{
    const ReportPage header = pageFor(filter, issued);
    // Computed once from the shared header, because every page repeats that header and therefore
    // has the same room for rows.
    const int perPage = painter.rowsPerPage(header);
    ReportPage page = header;
    bool painted = true;
    const db::ReadResult<int> read = forEach(filter, [&](const AccessRow &row) {
        page.rows << QStringList{core::DateFormats::dateTime(row.moment), row.badge, row.name, row.source, row.device};
        // With perPage 40, the 40th row triggers paint and the list starts again empty.
        if (page.rows.size() < perPage)
            return true;
        painted = painter.paint(page);
        page.rows.clear();
        // A failed paint stops the read. painted records the failure so the remaining tail is not
        // painted afterwards.
        return painted;
    });
    // A database failure is returned as it is, before the painter is looked at.
    if (!read)
        return read;
    // The last, partly filled page; an empty report still gets its page.
    if (painted && (!page.rows.isEmpty() || painter.pages() == 0))
        painted = painter.paint(page);
    // A paint failure becomes a failed result carrying the painter's message; otherwise the result
    // carries the row count.
    if (!painted)
        return db::ReadResult<int>::failure(painter.error());
    return read;
}

} // namespace q9::reports
