/*
 * Reads and writes scales (KV08) and the schedule assigned to each of their dates (KV24) through
 * the TdmMain it holds by reference. Reads return a ReadResult. Writes return either an ExecResult
 * or a HorarioOutcome, which keeps a refusal text apart from a database failure. Changes to
 * several rows go through ExecBatch. Descriptions are trimmed and cut to kMaxDescricao before both
 * the uniqueness check and the write, so the check compares the text actually stored.
 */
#include "masterdata/scalestore.h"

#include "db/tdmmain.h"

#include <QMap>

namespace q9::masterdata {

using db::ReadResult;

// Only a reference is kept, so the TdmMain must outlive the store.
ScaleStore::ScaleStore(db::TdmMain &dm) : m_dm(dm) {}

// Scales come in description order. Every KV24 row, in date order, is then added to its scale, so
// each scale's days end up sorted by date. A day is dropped when its scale is not listed or its
// schedule code is not a key of horarios; otherwise the schedule's name comes from horarios.
// numera runs on each scale once all its days are attached.
ReadResult<QList<TItemEscalaNode>> ScaleStore::Escalas(const QHash<int, QString> &horarios)
{
    using Result = ReadResult<QList<TItemEscalaNode>>;
    const db::QueryResult escalas =
        m_dm.OpenQuery(QStringLiteral("SELECT KV08_AT_COD, KV08_ST_DESCRICAO FROM KV08 ORDER BY KV08_ST_DESCRICAO"));
    if (!escalas)
        return Result::failure(escalas.error);
    const db::QueryResult dias = m_dm.OpenQuery(
        QStringLiteral("SELECT KV24_NR_ESCALA, KV24_NR_HORARIO, KV24_DT_DIA FROM KV24 ORDER BY KV24_DT_DIA"));
    if (!dias)
        return Result::failure(dias.error);
    QList<TItemEscalaNode> out;
    // Maps a scale code to its position in out, so each day row finds its scale without a search.
    QHash<int, qsizetype> index;
    for (int i = 0; i < escalas.rowCount(); ++i) {
        TItemEscalaNode e;
        e.Code = int(escalas.integer(i, QStringLiteral("KV08_AT_COD")));
        e.Descricao = escalas.text(i, QStringLiteral("KV08_ST_DESCRICAO"));
        index.insert(e.Code, out.size());
        out.append(e);
    }
    for (int i = 0; i < dias.rowCount(); ++i) {
        const auto it = index.constFind(int(dias.integer(i, QStringLiteral("KV24_NR_ESCALA"))));
        const int horario = int(dias.integer(i, QStringLiteral("KV24_NR_HORARIO")));
        if (it == index.cend() || !horarios.contains(horario))
            continue;
        TItemDiaEscala d;
        d.Horario = horario;
        d.Dia = dias.value(i, QStringLiteral("KV24_DT_DIA")).toDate();
        d.DescHorario = horarios.value(horario);
        out[*it].Dias.append(d);
    }
    for (TItemEscalaNode &e : out)
        e.numera();
    return Result::row(out);
}

HorarioOutcome ScaleStore::NovaEscala(const QString &descricao)
{
    const QString d = descricao.trimmed().left(kMaxDescricao);
    if (d.isEmpty())
        return HorarioOutcome::refused(kDescricaoEscalaInvalida);
    // True means no scale has this description yet; false refuses with kEscalaExistente.
    const auto same = m_dm.IsEmptyResult(QStringLiteral("SELECT KV08_AT_COD FROM KV08 WHERE KV08_ST_DESCRICAO = ?"), {d});
    if (!same)
        return HorarioOutcome::dbFailure(same.error);
    if (!same.value)
        return HorarioOutcome::refused(kEscalaExistente);
    const auto key = m_dm.InsertReturningKey(QStringLiteral("INSERT INTO KV08 (KV08_ST_DESCRICAO) VALUES (?)"), {d},
                                             QStringLiteral("KV08_AT_COD"));
    // The new KV08_AT_COD is returned in the outcome.
    return key ? HorarioOutcome::success(int(key.value)) : HorarioOutcome::dbFailure(key.error);
}

ReadResult<QString> ScaleStore::Descricao(int escala)
{
    return m_dm.QueryText(QStringLiteral("SELECT KV08_ST_DESCRICAO FROM KV08 WHERE KV08_AT_COD = ?"), {escala});
}

HorarioOutcome ScaleStore::Renomeia(int escala, const QString &descricao)
{
    const QString d = descricao.trimmed().left(kMaxDescricao);
    if (d.isEmpty())
        return HorarioOutcome::refused(kDescricaoEscalaInvalida);
    // The scale's own row is left out of the check, so renaming a scale to its current description
    // succeeds.
    const auto same = m_dm.IsEmptyResult(
        QStringLiteral("SELECT KV08_AT_COD FROM KV08 WHERE KV08_ST_DESCRICAO = ? AND KV08_AT_COD <> ?"), {d, escala});
    if (!same)
        return HorarioOutcome::dbFailure(same.error);
    if (!same.value)
        return HorarioOutcome::refused(kEscalaExistente);
    const db::ExecResult r =
        m_dm.ExecSQL(QStringLiteral("UPDATE KV08 SET KV08_ST_DESCRICAO = ? WHERE KV08_AT_COD = ?"), {d, escala});
    return r ? HorarioOutcome::success(escala) : HorarioOutcome::dbFailure(r.error);
}

db::ExecResult ScaleStore::Exclui(const QList<int> &escalas)
{
    // Each scale's days are deleted before its KV08 row, all in one batch.
    QList<db::SqlStatement> batch;
    for (const int e : escalas) {
        batch << db::SqlStatement{QStringLiteral("DELETE FROM KV24 WHERE KV24_NR_ESCALA = ?"), {e}}
              << db::SqlStatement{QStringLiteral("DELETE FROM KV08 WHERE KV08_AT_COD = ?"), {e}};
    }
    return m_dm.ExecBatch(batch);
}

ReadResult<QMap<QDate, int>> ScaleStore::Dias(int escala)
{
    const db::QueryResult r = m_dm.OpenQuery(
        QStringLiteral("SELECT KV24_DT_DIA, KV24_NR_HORARIO FROM KV24 WHERE KV24_NR_ESCALA = ?"), {escala});
    if (!r)
        return ReadResult<QMap<QDate, int>>::failure(r.error);
    QMap<QDate, int> out;
    // If a date appears twice, the schedule of the last row read wins.
    for (int i = 0; i < r.rowCount(); ++i)
        out.insert(r.value(i, 0).toDate(), r.value(i, 1).toInt());
    return ReadResult<QMap<QDate, int>>::row(out);
}

// An empty date list, or one longer than kMaxDatas, is refused with kSelecioneDatas. With
// substitui, all of the scale's days are cleared first. Each date is then deleted and inserted
// again, so reassigning a date replaces its schedule and a date listed twice still leaves one row.
// Everything runs as one batch.
HorarioOutcome ScaleStore::Atribui(int escala, int horario, const QList<QDate> &datas, bool substitui)
{
    if (datas.isEmpty() || datas.size() > kMaxDatas)
        return HorarioOutcome::refused(kSelecioneDatas);
    QList<db::SqlStatement> batch;
    if (substitui)
        batch << db::SqlStatement{QStringLiteral("DELETE FROM KV24 WHERE KV24_NR_ESCALA = ?"), {escala}};
    for (const QDate &d : datas) {
        batch << db::SqlStatement{QStringLiteral("DELETE FROM KV24 WHERE KV24_NR_ESCALA = ? AND KV24_DT_DIA = ?"),
                                  {escala, d}}
              << db::SqlStatement{QStringLiteral("INSERT INTO KV24 (KV24_DT_DIA, KV24_NR_ESCALA, KV24_NR_HORARIO) "
                                                 "VALUES (?, ?, ?)"),
                                  {d, escala, horario}};
    }
    const db::ExecResult r = m_dm.ExecBatch(batch);
    return r ? HorarioOutcome::success() : HorarioOutcome::dbFailure(r.error);
}

db::ExecResult ScaleStore::ExcluiDias(int escala, const QList<QDate> &datas)
{
    // One delete per date; a date with no row deletes nothing.
    QList<db::SqlStatement> batch;
    for (const QDate &d : datas)
        batch << db::SqlStatement{QStringLiteral("DELETE FROM KV24 WHERE KV24_NR_ESCALA = ? AND KV24_DT_DIA = ?"),
                                  {escala, d}};
    return m_dm.ExecBatch(batch);
}

} // namespace q9::masterdata
