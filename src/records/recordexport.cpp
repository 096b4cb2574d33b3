/*
 * Exports KV22 rows through one output configuration. Run first checks that the layout loads. It
 * then counts the matching rows and takes their highest key once, and pages through them by
 * ascending key, optionally replacing device codes with device numbers cached in the object. Each
 * chunk with a row the layout accepts is resolved, built and appended through an OutputAppender.
 * CommitChunk then stores the file's new state and, when asked, marks the written rows exported,
 * in one transaction. filter supplies the period and not-exported conditions shared by the count,
 * the page query and the range marks.
 */
#include "records/recordexport.h"

#include "core/translate.h"
#include "db/tdmmain.h"
#include "records/outputappender.h"
#include "records/tvq9layout.h"

#include <QSqlRecord>

namespace q9::records {

namespace {

// Marks go in statements of a fixed number of keys, padded with the last
// one, so every statement has the same text and is prepared once.
constexpr int kMarkKeys = 50;

// Builds "... IN (?, ?, ..., ?)" with exactly kMarkKeys placeholders.
QString markStatement()
{
    QString sql = QStringLiteral("UPDATE KV22 SET KV22_BL_EXPORTADO = 1 WHERE KV22_AT_COD IN (?");
    for (int i = 1; i < kMarkKeys; ++i)
        sql += QStringLiteral(", ?");
    return sql + QLatin1Char(')');
}

// For example, 120 keys yield three statements: keys 0 to 49, 50 to 99, and 100 to 119 followed by
// key 119 thirty more times. A repeated key in IN changes nothing, and an empty list yields no
// statement.
QList<db::SqlStatement> markStatements(const QList<qint64> &keys)
{
    QList<db::SqlStatement> statements;
    const QString sql = markStatement();
    for (qsizetype first = 0; first < keys.size(); first += kMarkKeys) {
        QVariantList params;
        for (qsizetype i = first; i < first + kMarkKeys; ++i)
            params << keys.at(std::min(i, keys.size() - 1));
        statements.append({sql, params});
    }
    return statements;
}

// The SELECT with its row limit, which each engine spells its own way.
QString limited(db::EngineKind kind, const QString &columns, const QString &rest, int rows)
{
    const QString n = QString::number(rows);
    // Firebird and SQL Server put the count right after SELECT; Oracle and every other engine put
    // it after the ORDER BY that the rest carries.
    switch (kind) {
    case db::EngineKind::dbFirebird:
        return QStringLiteral("SELECT FIRST ") + n + QLatin1Char(' ') + columns + rest;
    case db::EngineKind::dbMSSQL:
        return QStringLiteral("SELECT TOP ") + n + QLatin1Char(' ') + columns + rest;
    case db::EngineKind::dbOracle:
        return QStringLiteral("SELECT ") + columns + rest + QStringLiteral(" FETCH FIRST ") + n
               + QStringLiteral(" ROWS ONLY");
    default:
        return QStringLiteral("SELECT ") + columns + rest + QStringLiteral(" LIMIT ") + n;
    }
}

// punchOf reads these by position, so their order and its indexes must change together.
const QString kColumns = QStringLiteral(
    "KV22_AT_COD, KV22_NR_EQUIP, KV22_BL_ISCATRACA, KV22_ST_MATRICULA, KV22_NR_FUNCAO, KV22_NR_FLAG, "
    "KV22_BL_SAIDA, KV22_BL_LIBMASTER, KV22_FL_FONTEENT, KV22_BL_LIBFUNCAO, KV22_BL_ACESSONEG, "
    "KV22_FL_TIPONEG, KV22_DT_REGISTRO, KV22_NR_CONTROLADOR");

TMarcacao punchOf(const QSqlRecord &row)
{
    // A null column reads as 0 through toInt; only the function column maps null to 255 instead.
    const auto number = [&row](int column) { return row.value(column).toInt(); };
    TMarcacao p;
    kernel::SRegistro &r = p.Registro;
    p.NumeroEquipamento = number(1);
    p.Catraca = number(2) != 0;
    r.Matricula = row.value(3).toString();
    r.Funcao = row.value(4).isNull() ? 255 : number(4);
    r.Flag = quint32(number(5));
    r.Saida = number(6) != 0;
    r.LiberadoMaster = number(7) != 0;
    r.Origem = number(8);
    r.LiberadoFuncao = number(9) != 0;
    r.Negado = number(10) != 0;
    r.TipoNegacao = number(11);
    r.DataHora = row.value(12).toDateTime();
    r.Controlador = number(13);
    return p;
}

} // namespace

QString RecordExport::filter(const ExportRequest &request, QVariantList &params) const
{
    QString sql;
    // Whole days: the start date from 00:00:00 and the end date up to 23:59:59, so a single date
    // covers that day.
    if (request.usePeriod) {
        // Starts with " and " because every caller appends it after a WHERE that already has a
        // condition.
        sql += QStringLiteral(" and (KV22_DT_REGISTRO BETWEEN ? and ?)");
        // The values go after the caller's own values, matching where the text is appended.
        params << QDateTime(request.start, QTime(0, 0, 0)) << QDateTime(request.end, QTime(23, 59, 59));
    }
    if (request.onlyNotExported)
        sql += QStringLiteral(" and KV22_BL_EXPORTADO = 0");
    return sql;
}

db::ExecResult RecordExport::CommitChunk(const ExportRequest &request, const QList<db::SqlStatement> &fileState,
                                         const QList<qint64> &keys, const QList<bool> &written)
{
    if (!request.markExported)
        return m_dm.ExecBatch(fileState);
    // Runs of written rows that follow each other in the selection are
    // marked by key range under the selection's own filter, so the rows in
    // between that it left out stay as they are. A row stored meanwhile
    // inside a range would be marked too: the count tells, and then the
    // chunk is marked key by key instead.
    QList<db::SqlStatement> ranges;
    qint64 expected = 0;
    // For example, keys [10, 11, 15, 16, 20] written [t, t, f, t, t] give the ranges 10 to 11 and
    // 16 to 20, with 4 expected. written.value is false past its end.
    for (qsizetype i = 0; i < keys.size();) {
        if (!written.value(i)) {
            ++i;
            continue;
        }
        qsizetype last = i;
        while (last + 1 < keys.size() && written.value(last + 1))
            ++last;
        // The range bounds come first, then the filter's values, in the order of their
        // placeholders.
        QVariantList params{keys.at(i), keys.at(last)};
        const QString sql = QStringLiteral("UPDATE KV22 SET KV22_BL_EXPORTADO = 1 WHERE KV22_AT_COD BETWEEN ? and ?")
                            + filter(request, params);
        ranges.append({sql, params});
        expected += last - i + 1;
        i = last + 1;
    }
    if (!m_dm.beginTransaction())
        return db::ExecResult::failure(QStringLiteral("no transaction"));
    qint64 marked = 0;
    for (const db::SqlStatement &range : std::as_const(ranges)) {
        const db::ExecResult done = m_dm.ExecSQL(range.sql, range.params);
        if (!done) {
            m_dm.rollback();
            return done;
        }
        // Summed over all ranges, for comparison with the number of written rows.
        marked += done.rowsAffected;
    }
    // A mismatch means a range touched a row outside the chunk. The rollback drops every range
    // mark, and a fresh transaction marks exactly the written keys through padded IN statements.
    if (marked != expected) {
        m_dm.rollback();
        if (!m_dm.beginTransaction())
            return db::ExecResult::failure(QStringLiteral("no transaction"));
        QList<qint64> exact;
        for (qsizetype i = 0; i < keys.size(); ++i) {
            if (written.value(i))
                exact << keys.at(i);
        }
        const db::ExecResult done = m_dm.ExecBatch(markStatements(exact));
        if (!done) {
            m_dm.rollback();
            return done;
        }
    }
    // The file's state goes in the same transaction, so the marks and the committed size land
    // together or not at all.
    const db::ExecResult state = m_dm.ExecBatch(fileState);
    if (!state) {
        m_dm.rollback();
        return state;
    }
    return m_dm.commit();
}

int RecordExport::deviceNumber(int deviceCode)
{
    // Cached per RecordExport object, fallbacks included, so each code is looked up once per run.
    const auto it = m_numbers.constFind(deviceCode);
    if (it != m_numbers.cend())
        return *it;
    int number = m_dm.QueryValue(QStringLiteral("SELECT KV01_NR_NUM FROM KV01 WHERE KV01_AT_COD = ?"), {deviceCode})
                     .value.toInt();
    // A zero here, whatever its cause, falls through to KV40.
    if (number == 0) {
        // A deleted device: the number it had is kept in KV40.
        number = m_dm.QueryValue(QStringLiteral("SELECT KV40_NR_NUM FROM KV40 WHERE KV40_NR_ID = ?"), {deviceCode})
                     .value.toInt();
    }
    // With no nonzero number in either table the code itself is used; code 7 exports as 7.
    if (number == 0)
        number = deviceCode;
    m_numbers.insert(deviceCode, number);
    return number;
}

ExportResult RecordExport::Run(const ExportRequest &request, const Progress &progress)
{
    ExportResult result;
    const auto report = [&progress](const QString &text) {
        if (progress)
            progress(text);
    };
    if (!request.hasConfig) {
        result.error = core::Translate(QStringLiteral("A Operação foi cancelada pois não existe um layout disponível"));
        return result;
    }
    {
        // A layout that does not load stops the export before anything is read.
        OutputAppender check;
        const PersistResult resolved = check.Resolve({request.config});
        if (!resolved) {
            result.error = resolved.error;
            return result;
        }
    }

    report(core::Translate(QStringLiteral("Buscando e ordenando registros...")));
    // The rows are those present now: records stored while the export runs
    // (a collection) wait for the next export.
    QVariantList countParams;
    const QString rowFilter = filter(request, countParams);
    // The count is used only for the progress text and to skip the loop when zero. The highest key
    // caps every page, which is how later rows are kept out.
    const db::QueryResult total = m_dm.OpenQuery(
        QStringLiteral("SELECT COUNT(*), MAX(KV22_AT_COD) FROM KV22 WHERE 1 = 1") + rowFilter, countParams);
    if (!total) {
        result.error = PersistResult::databaseFailure(total.error).error;
        return result;
    }
    const int count = total.value(0, 0).toInt();
    const qint64 lastPresent = total.value(0, 1).toLongLong();
    // A chunk size of zero or below becomes 1.
    const int chunkRows = std::max(1, request.chunkRows);

    qint64 lastKey = 0;
    while (count > 0) {
        // Each page starts after the last key seen, so no OFFSET is needed and a page costs the
        // same however far in it is.
        QVariantList params{lastKey, lastPresent};
        const QString sql = limited(m_dm.engineKind(), kColumns,
                                    QStringLiteral(" FROM KV22 WHERE KV22_AT_COD > ? and KV22_AT_COD <= ?")
                                        + filter(request, params) + QStringLiteral(" ORDER BY KV22_AT_COD"),
                                    chunkRows);
        QList<TMarcacao> punches;
        QList<qint64> keys;
        punches.reserve(chunkRows);
        const db::ReadResult<int> read = m_dm.ForEachRow(sql, params, [&](const QSqlRecord &row) {
            keys << row.value(0).toLongLong();
            punches << punchOf(row);
            return true;
        });
        if (!read) {
            result.error = PersistResult::databaseFailure(read.error).error;
            return result;
        }
        // A page with no rows ends the export, for example when rows up to lastPresent were
        // deleted meanwhile.
        if (punches.isEmpty())
            break;
        lastKey = keys.constLast();
        result.selected += int(punches.size());
        report(core::TranslateFill(QStringLiteral("Preparando %d de %d ..."),
                                   {QString::number(result.selected), QString::number(count)}));
        // Replaced before the layout sees the punches, so both Accepts and the lines use the
        // number.
        if (request.useDeviceNumber) {
            for (TMarcacao &p : punches)
                p.NumeroEquipamento = deviceNumber(p.NumeroEquipamento);
        }
        // When the layout accepts no punch, the chunk writes and commits nothing, and its rows
        // stay unmarked.
        const bool anyLine = std::any_of(punches.cbegin(), punches.cend(), [&request](const TMarcacao &p) {
            return TVQ9Layout::Accepts(p, request.config);
        });
        if (anyLine) {
            OutputAppender output;
            PersistResult step = output.Resolve({request.config});
            // Each step runs only if the one before succeeded, or the earlier failure is carried
            // on; built is kept for its messages.
            const PersistResult built = step ? output.Build(m_dm, punches) : step;
            step = built ? output.Append() : built;
            if (!step) {
                result.error = step.error;
                return result;
            }
            // written() holds one flag per punch, in the same order as keys.
            const db::ExecResult committed = CommitChunk(request, output.CommitStatements(), keys, output.written());
            if (!committed) {
                output.Undo();
                result.error = PersistResult::databaseFailure(committed.error).error;
                return result;
            }
            // Notices are collected once each across chunks, in the order first seen.
            for (const QString &m : built.messages) {
                if (!result.messages.contains(m))
                    result.messages << m;
            }
            result.written += int(std::count(output.written().cbegin(), output.written().cend(), true));
        }
        report(core::TranslateFill(QStringLiteral("Gravando %d de %d ..."),
                                   {QString::number(result.selected), QString::number(count)}));
        // A short page means nothing remains up to lastPresent, which saves one empty query; 25000
        // rows at 10000 a page are read as 10000, 10000 and 5000.
        if (punches.size() < chunkRows)
            break;
    }
    // Success even when no row matched or none was written.
    result.ok = true;
    return result;
}

} // namespace q9::records
