/*
 * Reads and writes schedules (KV11), the shared period pool (KV15) and the links between them
 * (KV09) through the TdmMain handle that ScheduleStore holds. Reads return ReadResult values and
 * plain writes return ExecResult. Edits that can be refused return HorarioOutcome, which keeps a
 * validation notice apart from a database error. Descriptions pass through cleanDescricao and then
 * checaDescricao before any insert or rename. Multi-row writes go either through ExecBatch or
 * through a TransactionGuard that is committed only after every step has succeeded, so an early
 * return skips the commit.
 */
#include "masterdata/schedulestore.h"

#include "core/translate.h"
#include "db/tdmmain.h"

#include <QHash>
#include <QSet>

namespace q9::masterdata {

using db::ReadResult;

namespace {
// Shared column list for the pool reads; it ends in a space so Pool and Periodo can append an
// ORDER BY or WHERE clause directly.
const QString kSelectPeriodos =
    QStringLiteral("SELECT KV15_AT_COD, KV15_HR_HORINI, KV15_HR_HOREND, KV15_ST_DIAS FROM KV15 ");

// Builds a period from row `row` of any result that carries the four KV15 columns; `horario` is
// the owning schedule when the row comes through KV09, and 0 when it is read from the pool alone.
TItemDataPer periodoAt(const db::QueryResult &r, int row, int horario)
{
    return TItemDataPer::fromStored(int(r.integer(row, QStringLiteral("KV15_AT_COD"))), horario,
                                    r.value(row, QStringLiteral("KV15_HR_HORINI")).toTime(),
                                    r.value(row, QStringLiteral("KV15_HR_HOREND")).toTime(),
                                    r.text(row, QStringLiteral("KV15_ST_DIAS")));
}

// Trims, then cuts to kMaxDescricao characters, so "  Turno A  " becomes "Turno A". A name made
// only of spaces becomes empty, which checaDescricao refuses.
QString cleanDescricao(const QString &descricao)
{
    return descricao.trimmed().left(ScheduleStore::kMaxDescricao);
}

// Carries a query's error text into a failed ReadResult of the caller's type.
template <typename T>
ReadResult<T> failed(const QString &error)
{
    return ReadResult<T>::failure(error);
}
} // namespace

// A database error takes precedence and is shown after the translated kProblemasBanco text;
// otherwise only the translated notice is shown.
QString HorarioOutcome::shown() const
{
    if (!erroBanco.isEmpty())
        return core::Translate(kProblemasBanco) + erroBanco;
    return core::Translate(aviso);
}

ScheduleStore::ScheduleStore(db::TdmMain &dm) : m_dm(dm) {}

ReadResult<QList<TItemHorario>> ScheduleStore::Horarios()
{
    const db::QueryResult horarios =
        m_dm.OpenQuery(QStringLiteral("SELECT KV11_AT_COD, KV11_ST_DESCHOR FROM KV11 ORDER BY KV11_ST_DESCHOR"));
    if (!horarios)
        return failed<QList<TItemHorario>>(horarios.error);
    // One read of every link instead of one per schedule.
    const db::QueryResult periodos = m_dm.OpenQuery(
        QStringLiteral("SELECT KV09_NR_HORARIO, KV15_AT_COD, KV15_HR_HORINI, KV15_HR_HOREND, KV15_ST_DIAS "
                       "FROM KV09, KV15 WHERE KV09_NR_PERIODO = KV15_AT_COD ORDER BY KV15_HR_HORINI"));
    if (!periodos)
        return failed<QList<TItemHorario>>(periodos.error);
    QList<TItemHorario> out;
    // Maps a schedule code to its position in `out`, so each link row finds its schedule without a
    // search.
    QHash<int, qsizetype> index;
    for (int i = 0; i < horarios.rowCount(); ++i) {
        TItemHorario h;
        h.Code = int(horarios.integer(i, QStringLiteral("KV11_AT_COD")));
        h.Descricao = horarios.text(i, QStringLiteral("KV11_ST_DESCHOR"));
        index.insert(h.Code, out.size());
        out.append(h);
    }
    // Link rows arrive ordered by start, and appending them in row order keeps each schedule's
    // periods by start. A link whose schedule is not in KV11 is dropped, and a schedule without
    // links keeps an empty period list.
    for (int i = 0; i < periodos.rowCount(); ++i) {
        const int horario = int(periodos.integer(i, QStringLiteral("KV09_NR_HORARIO")));
        if (const auto it = index.constFind(horario); it != index.cend())
            out[*it].Periodos.append(periodoAt(periodos, i, horario));
    }
    return ReadResult<QList<TItemHorario>>::row(out);
}

// An empty description is refused before any query runs. `self` is the schedule being renamed and
// is excluded, so keeping its own name is not a clash; NovoHorario passes 0.
HorarioOutcome ScheduleStore::checaDescricao(const QString &descricao, int self)
{
    if (descricao.isEmpty())
        return HorarioOutcome::refused(kDescricaoHorarioInvalida);
    const db::QueryResult r = m_dm.OpenQuery(
        QStringLiteral("SELECT KV11_AT_COD FROM KV11 WHERE KV11_ST_DESCHOR = ? AND KV11_AT_COD <> ?"),
        {descricao, self});
    if (!r)
        return HorarioOutcome::dbFailure(r.error);
    if (!r.isEmpty())
        return HorarioOutcome::refused(kHorarioExistente);
    return HorarioOutcome::success();
}

HorarioOutcome ScheduleStore::NovoHorario(const QString &descricao)
{
    const QString d = cleanDescricao(descricao);
    // The check's outcome is returned unchanged, so the caller gets either the refusal notice or
    // the database error.
    if (HorarioOutcome check = checaDescricao(d, 0); !check)
        return check;
    const auto key = m_dm.InsertReturningKey(QStringLiteral("INSERT INTO KV11 (KV11_ST_DESCHOR) VALUES (?)"), {d},
                                             QStringLiteral("KV11_AT_COD"));
    if (!key)
        return HorarioOutcome::dbFailure(key.error);
    // On success the outcome carries the generated KV11_AT_COD.
    return HorarioOutcome::success(int(key.value));
}

ReadResult<QString> ScheduleStore::Descricao(int horario)
{
    return m_dm.QueryText(QStringLiteral("SELECT KV11_ST_DESCHOR FROM KV11 WHERE KV11_AT_COD = ?"), {horario});
}

HorarioOutcome ScheduleStore::Renomeia(int horario, const QString &descricao)
{
    const QString d = cleanDescricao(descricao);
    if (HorarioOutcome check = checaDescricao(d, horario); !check)
        return check;
    const db::ExecResult r =
        m_dm.ExecSQL(QStringLiteral("UPDATE KV11 SET KV11_ST_DESCHOR = ? WHERE KV11_AT_COD = ?"), {d, horario});
    return r ? HorarioOutcome::success(horario) : HorarioOutcome::dbFailure(r.error);
}

// For each code, the links and the scale days that name the schedule are deleted before the
// schedule row itself. An empty list gives an empty batch.
db::ExecResult ScheduleStore::Exclui(const QList<int> &horarios)
{
    QList<db::SqlStatement> batch;
    for (const int h : horarios) {
        batch << db::SqlStatement{QStringLiteral("DELETE FROM KV09 WHERE KV09_NR_HORARIO = ?"), {h}}
              << db::SqlStatement{QStringLiteral("DELETE FROM KV24 WHERE KV24_NR_HORARIO = ?"), {h}}
              << db::SqlStatement{QStringLiteral("DELETE FROM KV11 WHERE KV11_AT_COD = ?"), {h}};
    }
    return m_dm.ExecBatch(batch);
}

ReadResult<QList<PeriodoPool>> ScheduleStore::Pool(int horario)
{
    const db::QueryResult all = m_dm.OpenQuery(kSelectPeriodos + QStringLiteral("ORDER BY KV15_HR_HORINI"));
    if (!all)
        return failed<QList<PeriodoPool>>(all.error);
    const db::QueryResult links =
        m_dm.OpenQuery(QStringLiteral("SELECT KV09_NR_PERIODO FROM KV09 WHERE KV09_NR_HORARIO = ?"), {horario});
    if (!links)
        return failed<QList<PeriodoPool>>(links.error);
    // Holds the codes of the periods linked to horario. Every pool period is marked by membership
    // in this set, so the whole pool is listed whether or not a period is linked.
    QSet<int> linked;
    for (int i = 0; i < links.rowCount(); ++i)
        linked.insert(links.value(i, 0).toInt());
    QList<PeriodoPool> out;
    out.reserve(all.rowCount());
    for (int i = 0; i < all.rowCount(); ++i) {
        PeriodoPool p{periodoAt(all, i, 0), false};
        p.vinculado = linked.contains(p.periodo.Code);
        out.append(p);
    }
    return ReadResult<QList<PeriodoPool>>::row(out);
}

// Number of periods linked to horario as stored in KV09.
ReadResult<int> ScheduleStore::linkCount(int horario)
{
    const auto v = m_dm.QueryValue(QStringLiteral("SELECT COUNT(*) FROM KV09 WHERE KV09_NR_HORARIO = ?"), {horario});
    if (!v)
        return failed<int>(v.error);
    return ReadResult<int>::row(v.value.toInt());
}

// The delete, the count and the insert share one transaction.
HorarioOutcome ScheduleStore::Vincula(int horario, int periodo, bool vincular)
{
    db::TransactionGuard tx(m_dm);
    // Unlinking first also keeps a link that is already there from doubling.
    const db::ExecResult del = m_dm.ExecSQL(
        QStringLiteral("DELETE FROM KV09 WHERE KV09_NR_HORARIO = ? AND KV09_NR_PERIODO = ?"), {horario, periodo});
    if (!del)
        return HorarioOutcome::dbFailure(del.error);
    if (vincular) {
        const auto count = linkCount(horario);
        if (!count)
            return HorarioOutcome::dbFailure(count.error);
        // The count is taken after the delete, so this period is not in it. When the count already
        // equals kMaxPeriodosHorario, the link is refused and the delete is not committed.
        if (count.value >= PeriodSplit::kMaxPeriodosHorario)
            return HorarioOutcome::refused(kQuantidadePeriodosInvalida);
        const db::ExecResult ins = m_dm.ExecSQL(
            QStringLiteral("INSERT INTO KV09 (KV09_NR_HORARIO, KV09_NR_PERIODO) VALUES (?, ?)"), {horario, periodo});
        if (!ins)
            return HorarioOutcome::dbFailure(ins.error);
    }
    const db::ExecResult done = tx.commit();
    return done ? HorarioOutcome::success() : HorarioOutcome::dbFailure(done.error);
}

HorarioOutcome ScheduleStore::VinculaTodos(int horario, bool vincular)
{
    // With vincular false only this delete runs. With vincular true one insert per pool period
    // follows it, so links that already existed are not doubled.
    QList<db::SqlStatement> batch{{QStringLiteral("DELETE FROM KV09 WHERE KV09_NR_HORARIO = ?"), {horario}}};
    if (vincular) {
        const auto pool = m_dm.OpenQuery(QStringLiteral("SELECT KV15_AT_COD FROM KV15"));
        if (!pool)
            return HorarioOutcome::dbFailure(pool.error);
        // The whole pool is refused before anything is written when it holds more than
        // kMaxPeriodosHorario periods.
        if (pool.rowCount() > PeriodSplit::kMaxPeriodosHorario)
            return HorarioOutcome::refused(kQuantidadePeriodosInvalida);
        for (int i = 0; i < pool.rowCount(); ++i)
            batch << db::SqlStatement{QStringLiteral("INSERT INTO KV09 (KV09_NR_HORARIO, KV09_NR_PERIODO) VALUES (?, ?)"),
                                      {horario, pool.value(i, 0)}};
    }
    const db::ExecResult r = m_dm.ExecBatch(batch);
    return r ? HorarioOutcome::success() : HorarioOutcome::dbFailure(r.error);
}

ReadResult<TItemDataPer> ScheduleStore::Periodo(int periodo)
{
    const db::QueryResult r = m_dm.OpenQuery(kSelectPeriodos + QStringLiteral("WHERE KV15_AT_COD = ?"), {periodo});
    if (!r)
        return failed<TItemDataPer>(r.error);
    // A missing code gives noRow, which is kept apart from a failed read; the period is built with
    // schedule 0.
    if (r.isEmpty())
        return ReadResult<TItemDataPer>::noRow();
    return ReadResult<TItemDataPer>::row(periodoAt(r, 0, 0));
}

HorarioOutcome ScheduleStore::SalvaPeriodo(const PeriodInput &input, int editing, int horario)
{
    const QList<PeriodPiece> pieces = PeriodSplit::pieces(input);
    // When PeriodSplit yields no pieces the input is refused before any transaction opens.
    if (pieces.isEmpty())
        return HorarioOutcome::refused(kFinalDiferente);
    db::TransactionGuard tx(m_dm);
    // Every piece is checked before the first is written: a duplicate later
    // piece must not leave the earlier ones behind.
    for (const PeriodPiece &p : pieces) {
        // A duplicate is another period with the same start, end and days; the period being edited
        // is excluded from the match.
        const db::QueryResult same = m_dm.OpenQuery(
            QStringLiteral("SELECT KV15_AT_COD FROM KV15 WHERE KV15_HR_HORINI = ? AND KV15_HR_HOREND = ? "
                           "AND KV15_ST_DIAS = ? AND KV15_AT_COD <> ?"),
            {p.inicio, p.fim, p.dias, editing});
        if (!same)
            return HorarioOutcome::dbFailure(same.error);
        if (!same.isEmpty())
            return HorarioOutcome::refused(kPeriodoRegistrado);
    }
    // When editing, the first piece reuses the edited row through an UPDATE and gets no new link,
    // so it is not counted. For example, editing 5 with three pieces gives novos 2, and with 10
    // existing links the check compares 12 with kMaxPeriodosHorario.
    const int novos = int(pieces.size()) - (editing > 0 ? 1 : 0);
    if (horario > 0 && novos > 0) {
        const auto count = linkCount(horario);
        if (!count)
            return HorarioOutcome::dbFailure(count.error);
        if (count.value + novos > PeriodSplit::kMaxPeriodosHorario)
            return HorarioOutcome::refused(kQuantidadePeriodosInvalida);
    }
    // Starts as the edited code, or takes the first inserted key for a new period; success returns
    // it.
    int first = editing;
    for (qsizetype i = 0; i < pieces.size(); ++i) {
        const PeriodPiece &p = pieces.at(i);
        if (i == 0 && editing > 0) {
            const db::ExecResult up = m_dm.ExecSQL(
                QStringLiteral("UPDATE KV15 SET KV15_HR_HORINI = ?, KV15_HR_HOREND = ?, KV15_ST_DIAS = ? "
                               "WHERE KV15_AT_COD = ?"),
                {p.inicio, p.fim, p.dias, editing});
            if (!up)
                return HorarioOutcome::dbFailure(up.error);
            continue;
        }
        const auto key = m_dm.InsertReturningKey(
            QStringLiteral("INSERT INTO KV15 (KV15_HR_HORINI, KV15_HR_HOREND, KV15_ST_DIAS) VALUES (?, ?, ?)"),
            {p.inicio, p.fim, p.dias}, QStringLiteral("KV15_AT_COD"));
        if (!key)
            return HorarioOutcome::dbFailure(key.error);
        if (first == 0)
            first = int(key.value);
        // Each inserted piece is linked to horario only when horario is positive.
        if (horario > 0) {
            const db::ExecResult link = m_dm.ExecSQL(
                QStringLiteral("INSERT INTO KV09 (KV09_NR_HORARIO, KV09_NR_PERIODO) VALUES (?, ?)"),
                {horario, key.value});
            if (!link)
                return HorarioOutcome::dbFailure(link.error);
        }
    }
    const db::ExecResult done = tx.commit();
    return done ? HorarioOutcome::success(first) : HorarioOutcome::dbFailure(done.error);
}

// For each period, its links are deleted before the pool row, so no schedule keeps a link to a
// removed period.
db::ExecResult ScheduleStore::ExcluiPeriodos(const QList<int> &periodos)
{
    QList<db::SqlStatement> batch;
    for (const int p : periodos) {
        batch << db::SqlStatement{QStringLiteral("DELETE FROM KV09 WHERE KV09_NR_PERIODO = ?"), {p}}
              << db::SqlStatement{QStringLiteral("DELETE FROM KV15 WHERE KV15_AT_COD = ?"), {p}};
    }
    return m_dm.ExecBatch(batch);
}

} // namespace q9::masterdata
