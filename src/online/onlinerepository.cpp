/*
 * Implements the online repository on a data module: each read runs one statement through open(),
 * which adds its time to m_readNs, and firstRow or exists turn the result into a ReadResult that
 * keeps a failure, no row and a row apart. Schedules, scale limits, scale days, the route check
 * and the set of devices with free slots are cached only while the data module reports an open
 * transaction, and forget() clears them. Only autoCadastra and ocupaVaga write.
 */
#include "online/onlinerepository.h"

#include "db/tdmmain.h"
#include "records/badgeholder.h"

#include <QElapsedTimer>

namespace q9::online {

namespace {

template <typename T>
db::ReadResult<T> failed(const QString &error)
{
    return db::ReadResult<T>::failure(error);
}

// Drops the milliseconds, so 10:15:30.742 reads as 10:15:30; a null column stays an invalid
// QDateTime.
QDateTime wholeSeconds(const QVariant &v)
{
    if (v.isNull())
        return {};
    QDateTime dt = v.toDateTime();
    const QTime t = dt.time();
    dt.setTime(QTime(t.hour(), t.minute(), t.second()));
    return dt;
}

// A null date column gives an invalid QDate, which is how an unset blocking start or end reaches
// BloqueioOnline.
QDate dateOf(const QVariant &v)
{
    return v.isNull() ? QDate() : v.toDate();
}

// The first row of a SELECT read into T; no row and a failure stay apart.
template <typename T, typename F>
db::ReadResult<T> firstRow(const db::QueryResult &r, F &&read)
{
    // The failure test comes before the emptiness test, so a failed statement never reads as "no
    // row".
    if (!r)
        return failed<T>(r.error);
    if (r.isEmpty())
        return db::ReadResult<T>::noRow();
    // Every reader passed here looks only at row 0; any further rows are ignored, which is why the
    // queries that can match several rows carry an ORDER BY.
    return db::ReadResult<T>::row(read(r));
}

db::ReadResult<int> intValue(const db::QueryResult &r)
{
    // A null first column reads as 0.
    return firstRow<int>(r, [](const db::QueryResult &row) { return row.value(0, 0).toInt(); });
}

// A read kept until forget(), inside a transaction only; failures are not kept.
template <typename K, typename T, typename F>
db::ReadResult<T> remembered(bool keep, QHash<K, db::ReadResult<T>> &cache, const K &key, F &&read)
{
    // A hit is returned without running the statement; entries only get in through reads made
    // while keep was true.
    if (const auto it = cache.constFind(key); it != cache.constEnd())
        return *it;
    db::ReadResult<T> r = read();
    // Only results with ok set are kept, so a failed read runs its statement again on the next
    // call.
    if (r.ok && keep)
        cache.insert(key, r);
    return r;
}

} // namespace

void SqlOnlineRepository::forget()
{
    m_horarios.clear();
    m_limites.clear();
    m_escalaDia.clear();
    // m_kv32Exists and m_readNs are left alone: they last for the whole run.
    m_rotas.reset();
    m_comVagas.reset();
}

OnlineRepository::Read<HorarioDia> SqlOnlineRepository::horarioDia(int horario, const QDate &dia)
{
    // Keyed by the full date, so two days of the same schedule are two entries even though the
    // holiday lookup only uses day and month.
    return remembered(m_dm.inTransaction(), m_horarios, {horario, dia}, [&] { return fetchHorarioDia(horario, dia); });
}

OnlineRepository::Read<std::pair<QDate, QDate>> SqlOnlineRepository::limitesEscala(int escala)
{
    return remembered(m_dm.inTransaction(), m_limites, escala, [&] { return fetchLimitesEscala(escala); });
}

OnlineRepository::Read<int> SqlOnlineRepository::horarioEscala(int escala, const QDate &dia)
{
    return remembered(m_dm.inTransaction(), m_escalaDia, {escala, dia}, [&] { return fetchHorarioEscala(escala, dia); });
}

OnlineRepository::Read<bool> SqlOnlineRepository::temRotas()
{
    // Set only by a successful read inside a transaction; outside one, every call queries again.
    if (m_rotas)
        return *m_rotas;
    const Read<bool> r = fetchTemRotas();
    if (r.ok && m_dm.inTransaction())
        m_rotas = r;
    return r;
}

db::QueryResult SqlOnlineRepository::open(const QString &sql, const QVariantList &params)
{
    QElapsedTimer t;
    t.start();
    db::QueryResult r = m_dm.OpenQuery(sql, params);
    // The time is added whether the statement succeeded or failed.
    m_readNs += t.nsecsElapsed();
    return r;
}

OnlineRepository::Read<bool> SqlOnlineRepository::exists(const QString &sql,
                                                         const QVariantList &params)
{
    const db::QueryResult r = open(sql, params);
    if (!r)
        return failed<bool>(r.error);
    // True when the statement returned at least one row.
    return Read<bool>::row(!r.isEmpty());
}

db::ExecResult SqlOnlineRepository::autoCadastra(const QString &matricula, const QDateTime &dataHora)
{
    // Runs in the request's transaction: a number another station registered
    // meanwhile, or someone's auxiliary reference, is never registered twice.
    const db::ReadResult<records::BadgeHolder> holder = records::BadgeHolderOf(m_dm, matricula);
    // A failed lookup is reported as a failed execution and nothing is inserted.
    if (!holder)
        return db::ExecResult::failure(holder.error);
    // Already known: success with 0 rows affected, as the interface promises.
    if (holder.found)
        return db::ExecResult::success(0);
    // The new row gets access code 126, the free mode in ModoAcesso, and the punch time as its
    // presence time.
    return m_dm.ExecSQL(QStringLiteral("INSERT INTO KV02 (KV02_ST_MATRICULA, KV02_FL_ACESSO, "
                                       "KV02_DT_DENTRO) VALUES (?, 126, ?)"),
                        {matricula, dataHora});
}

OnlineRepository::Read<bool> SqlOnlineRepository::temFaixa(int equip, const QString &matricula)
{
    // Both range bounds are inclusive; the badge number is passed as text for both comparisons.
    return exists(QStringLiteral("SELECT KV36_AT_COD FROM KV36 WHERE KV36_NR_EQUIP = ? AND "
                                 "KV36_ST_MAT_INI <= ? AND KV36_ST_MAT_FIM >= ?"),
                  {equip, matricula, matricula});
}

OnlineRepository::Read<FaixaOnline> SqlOnlineRepository::faixa(int equip, const QString &matricula)
{
    // When several ranges of the device hold the badge, the one with the lowest KV36_AT_COD is
    // read.
    return firstRow<FaixaOnline>(open(
        QStringLiteral("SELECT KV36_NR_HORARIO, KV36_BL_LISTADO, KV36_FL_ACESSO, KV36_FL_TPUSER, "
                       "KV36_BL_BLOQUEIO, KV36_DT_BLOQINI, KV36_DT_BLOQEND FROM KV36 "
                       "WHERE KV36_NR_EQUIP = ? AND KV36_ST_MAT_INI <= ? AND KV36_ST_MAT_FIM >= ? "
                       "ORDER BY KV36_AT_COD"),
        {equip, matricula, matricula}), [](const db::QueryResult &r) {
        FaixaOnline f;
        f.horario = int(r.integer(0, QStringLiteral("KV36_NR_HORARIO")));
        // Only the value 1 counts as listed; the blocking flag below counts any non-zero value.
        f.listado = r.integer(0, QStringLiteral("KV36_BL_LISTADO")) == 1;
        f.acesso = int(r.integer(0, QStringLiteral("KV36_FL_ACESSO")));
        f.tipoUsuario = int(r.integer(0, QStringLiteral("KV36_FL_TPUSER")));
        f.bloqueio = {r.integer(0, QStringLiteral("KV36_BL_BLOQUEIO")) != 0,
                      dateOf(r.value(0, QStringLiteral("KV36_DT_BLOQINI"))),
                      dateOf(r.value(0, QStringLiteral("KV36_DT_BLOQEND")))};
        return f;
    });
}

OnlineRepository::Read<EstadoPessoa> SqlOnlineRepository::estadoPessoa(const QString &matricula)
{
    // Reads only the three presence columns, for a badge whose rules come from a range rather than
    // its own row.
    return firstRow<EstadoPessoa>(open(
        QStringLiteral("SELECT KV02_ST_NOME, KV02_BL_DENTRO, KV02_DT_DENTRO FROM KV02 "
                       "WHERE KV02_ST_MATRICULA = ?"),
        {matricula}), [](const db::QueryResult &r) {
        EstadoPessoa e;
        e.nome = r.text(0, QStringLiteral("KV02_ST_NOME"));
        e.dentro = r.integer(0, QStringLiteral("KV02_BL_DENTRO")) != 0;
        e.ultimoAcesso = wholeSeconds(r.value(0, QStringLiteral("KV02_DT_DENTRO")));
        return e;
    });
}

OnlineRepository::Read<PessoaOnline> SqlOnlineRepository::pessoa(const QString &matricula)
{
    // No row means the badge is not registered; the caller tells that apart from a failed
    // statement.
    return firstRow<PessoaOnline>(open(
        QStringLiteral("SELECT KV02_AT_COD, KV02_ST_NOME, KV02_NR_HORARIO, KV02_FL_ACESSO, "
                       "KV02_FL_TPUSER, KV02_BL_BLOQENABLED, KV02_DT_BLOQINI, KV02_DT_BLOQEND, "
                       "KV02_ST_CTRLS, KV02_BL_DENTRO, KV02_DT_DENTRO, KV02_ST_MATRICULA_DESCRIPTO FROM KV02 "
                       "WHERE KV02_ST_MATRICULA = ?"),
        {matricula}), [](const db::QueryResult &r) {
        PessoaOnline p;
        p.code = int(r.integer(0, QStringLiteral("KV02_AT_COD")));
        p.nome = r.text(0, QStringLiteral("KV02_ST_NOME"));
        p.horario = int(r.integer(0, QStringLiteral("KV02_NR_HORARIO")));
        p.acesso = int(r.integer(0, QStringLiteral("KV02_FL_ACESSO")));
        p.tipoUsuario = int(r.integer(0, QStringLiteral("KV02_FL_TPUSER")));
        p.bloqueio = {r.integer(0, QStringLiteral("KV02_BL_BLOQENABLED")) != 0,
                      dateOf(r.value(0, QStringLiteral("KV02_DT_BLOQINI"))),
                      dateOf(r.value(0, QStringLiteral("KV02_DT_BLOQEND")))};
        p.controladores = r.text(0, QStringLiteral("KV02_ST_CTRLS"));
        p.descripto = r.text(0, QStringLiteral("KV02_ST_MATRICULA_DESCRIPTO"));
        p.dentro = r.integer(0, QStringLiteral("KV02_BL_DENTRO")) != 0;
        p.ultimoAcesso = wholeSeconds(r.value(0, QStringLiteral("KV02_DT_DENTRO")));
        return p;
    });
}

OnlineRepository::Read<bool> SqlOnlineRepository::listado(int pessoa, int equip)
{
    // The person counts as listed on the device when any KV10 row pairs their code with it.
    return exists(QStringLiteral("SELECT KV10_AT_COD FROM KV10 WHERE KV10_NR_USER = ? AND "
                                 "KV10_NR_EQUIP = ?"),
                  {pessoa, equip});
}

OnlineRepository::Read<HorarioDia> SqlOnlineRepository::fetchHorarioDia(int horario, const QDate &dia)
{
    // Holidays are stored in the year 2000. One statement answers both
    // questions: a schedule without periods never holds, holiday or not.
    const db::QueryResult r = open(
        QStringLiteral("SELECT KV15_HR_HORINI, KV15_HR_HOREND, KV15_ST_DIAS, "
                       "(SELECT COUNT(*) FROM KV05 WHERE KV05_DT_FERIADO = ?) FROM KV09, KV15 "
                       "WHERE KV09_NR_HORARIO = ? AND KV09_NR_PERIODO = KV15_AT_COD"),
        {QDate(2000, dia.month(), dia.day()), horario});
    if (!r)
        return failed<HorarioDia>(r.error);
    HorarioDia out;
    out.periodos.reserve(r.rowCount());
    for (int i = 0; i < r.rowCount(); ++i) {
        out.periodos.append(PeriodoOnline{r.value(i, 0).toTime(), r.value(i, 1).toTime(), r.value(i, 2).toString()});
        // The holiday count is the same subquery on every row; with no periods the loop never runs
        // and feriado stays false.
        out.feriado = r.value(i, 3).toInt() > 0;
    }
    // Always a row, even with no periods, so the caller sees an empty list rather than "no row".
    return Read<HorarioDia>::row(out);
}

OnlineRepository::Read<std::pair<QDate, QDate>> SqlOnlineRepository::fetchLimitesEscala(int escala)
{
    // The aggregate always returns one row; a scale without days gives null MIN and MAX.
    const db::QueryResult r = open(
        QStringLiteral("SELECT MIN(KV24_DT_DIA), MAX(KV24_DT_DIA) FROM KV24 WHERE KV24_NR_ESCALA = ?"),
        {escala});
    if (!r)
        return failed<std::pair<QDate, QDate>>(r.error);
    const QDate first = dateOf(r.value(0, 0));
    const QDate last = dateOf(r.value(0, 1));
    // Either bound invalid turns into "no row", matching the interface's "found is false".
    if (!first.isValid() || !last.isValid())
        return Read<std::pair<QDate, QDate>>::noRow();
    return Read<std::pair<QDate, QDate>>::row({first, last});
}

OnlineRepository::Read<int> SqlOnlineRepository::fetchHorarioEscala(int escala, const QDate &dia)
{
    // A day the scale does not list comes back as "no row".
    return intValue(open(QStringLiteral("SELECT KV24_NR_HORARIO FROM KV24 WHERE KV24_NR_ESCALA = ? AND KV24_DT_DIA = ?"),
                    {escala, dia}));
}

OnlineRepository::Read<int> SqlOnlineRepository::ocupaVaga(int equip, int pessoa, const QDateTime &agora)
{
    const bool keep = m_dm.inTransaction();
    // The first call in a transaction loads every device with a free slot; a failed load leaves
    // m_comVagas empty, so the next call tries again.
    if (keep && !m_comVagas) {
        const Read<QSet<int>> devices = fetchComVagas();
        if (!devices)
            return failed<int>(devices.error);
        m_comVagas = devices.value;
    }
    // A device outside the set answers 0 without touching KV33; outside a transaction this
    // shortcut is never taken.
    if (keep && !m_comVagas->contains(equip))
        return Read<int>::row(0);
    const db::QueryResult livres = open(
        QStringLiteral("SELECT KV33_AT_COD FROM KV33 WHERE KV33_BL_UTILIZADO = 0 AND "
                       "KV33_NR_EQUIP = ? ORDER BY KV33_AT_COD"),
        {equip});
    if (!livres)
        return failed<int>(livres.error);
    // Another station may take a slot between the read and the write: only
    // an update that still finds the slot free takes it.
    for (int i = 0; i < livres.rowCount(); ++i) {
        const db::ExecResult taken = m_dm.ExecSQL(
            QStringLiteral("UPDATE KV33 SET KV33_BL_UTILIZADO = 1, KV33_NR_USUARIO = ?, "
                           "KV33_DT_UTILIZACAO = ? WHERE KV33_AT_COD = ? AND KV33_BL_UTILIZADO = 0"),
            {pessoa, agora, livres.value(i, 0)});
        if (!taken)
            return failed<int>(taken.error);
        // The first update that still found its slot free wins, and its code is returned.
        if (taken.rowsAffected > 0)
            return Read<int>::row(livres.value(i, 0).toInt());
    }
    // No free slot was taken, so later calls in the same transaction skip the query for this
    // device.
    if (keep)
        m_comVagas->remove(equip);
    return Read<int>::row(0);
}

OnlineRepository::Read<QSet<int>> SqlOnlineRepository::fetchComVagas()
{
    // One entry per device that has at least one free slot.
    const db::QueryResult r =
        open(QStringLiteral("SELECT DISTINCT KV33_NR_EQUIP FROM KV33 WHERE KV33_BL_UTILIZADO = 0"), {});
    if (!r)
        return failed<QSet<int>>(r.error);
    QSet<int> devices;
    for (int i = 0; i < r.rowCount(); ++i)
        devices.insert(r.value(i, 0).toInt());
    return Read<QSet<int>>::row(devices);
}

OnlineRepository::Read<bool> SqlOnlineRepository::funcaoLibera(int equip, int funcao)
{
    // True when the device has a KV12 row for this key with the release flag at 1.
    return exists(QStringLiteral("SELECT KV12_AT_COD FROM KV12 WHERE KV12_NR_EQUIP = ? AND "
                                 "KV12_FL_ATALHO = ? AND KV12_BL_LIBACESSO = 1"),
                  {equip, funcao});
}

OnlineRepository::Read<bool> SqlOnlineRepository::fetchTemRotas()
{
    // Checked once per run and kept in m_kv32Exists; a failed check is not kept and is tried
    // again.
    if (!m_kv32Exists) {
        const auto table = m_dm.TableExists(QStringLiteral("KV32"));
        if (!table)
            return failed<bool>(table.error);
        m_kv32Exists = table.value;
    }
    // Without the table there are no routes, and KV32 is never queried.
    if (!*m_kv32Exists)
        return Read<bool>::row(false);
    return exists(QStringLiteral("SELECT KV32_NR_ROTA FROM KV32"), {});
}

OnlineRepository::Read<PassagemRota> SqlOnlineRepository::ultimaPassagem(const QString &matricula)
{
    // Ordered newest first, so the row read is the badge's latest passage.
    return firstRow<PassagemRota>(open(
        QStringLiteral("SELECT KV34_NR_ROTA, KV34_DT_ENTRADA, KV34_DT_SAIDA, KV34_NR_NIVEL_PREV, "
                       "KV34_NR_NIVEL_NEXT FROM KV34 WHERE KV34_ST_MATRICULA = ? "
                       "ORDER BY KV34_AT_COD DESC"),
        {matricula}), [](const db::QueryResult &r) {
        PassagemRota p;
        p.rota = int(r.integer(0, QStringLiteral("KV34_NR_ROTA")));
        // These times keep their milliseconds; a null column gives an invalid QDateTime.
        p.entrada = r.value(0, QStringLiteral("KV34_DT_ENTRADA")).toDateTime();
        p.saida = r.value(0, QStringLiteral("KV34_DT_SAIDA")).toDateTime();
        p.nivelAnterior = int(r.integer(0, QStringLiteral("KV34_NR_NIVEL_PREV")));
        p.proximoNivel = int(r.integer(0, QStringLiteral("KV34_NR_NIVEL_NEXT")));
        return p;
    });
}

OnlineRepository::Read<int> SqlOnlineRepository::ordemRota(int rota, int equip)
{
    // "No row" when the device is not on the route.
    return intValue(open(QStringLiteral("SELECT KV32_NR_ORDEM FROM KV32 WHERE KV32_NR_ROTA = ? AND KV32_NR_EQUIP = ?"),
                    {rota, equip}));
}

OnlineRepository::Read<MensagemOnline> SqlOnlineRepository::funcaoEspecial(const QString &matricula,
                                                                           int funcao)
{
    // Joins the badge's KV02 row to its KV26 assignments and to the KV12 special function with the
    // pressed key; the style code is always 0 here.
    return firstRow<MensagemOnline>(open(
        QStringLiteral("SELECT KV12_ST_MSG, KV12_NR_TEMPO FROM KV02, KV12, KV26 "
                       "WHERE KV12_AT_COD = KV26_NR_FNCESPEC AND KV26_NR_FUNC = KV02_AT_COD AND "
                       "KV02_ST_MATRICULA = ? AND KV12_BL_ISFNCESPEC = 1 AND KV12_FL_ATALHO = ?"),
        {matricula, funcao}), [](const db::QueryResult &r) {
        return MensagemOnline{r.text(0, QStringLiteral("KV12_ST_MSG")),
                              int(r.integer(0, QStringLiteral("KV12_NR_TEMPO"))), 0};
    });
}

OnlineRepository::Read<MensagemOnline> SqlOnlineRepository::mensagemEspecifica(int equip, int pessoa,
                                                                               const QDate &dia)
{
    // The person's key is known from the badge's row, so KV02 stays out of
    // the join; the first message by key is the one shown.
    return firstRow<MensagemOnline>(open(
        QStringLiteral("SELECT KV19_FL_STATUS, KV19_ST_MENSAGEM, KV19_NR_DURACAO FROM KV19, KV18, KV20 "
                       "WHERE KV18_NR_MSGESPEC = KV19_AT_COD AND KV18_NR_EQUIP = ? AND "
                       "KV20_NR_MSGESPEC = KV19_AT_COD AND KV20_NR_FUNC = ? AND "
                       "(KV19_BL_ALLDAY = 1 OR KV19_DT_MENSAGEM = ?) ORDER BY KV19_AT_COD"),
        {equip, pessoa, dia}), [](const db::QueryResult &r) {
        // Here the style code comes from KV19_FL_STATUS.
        return MensagemOnline{r.text(0, QStringLiteral("KV19_ST_MENSAGEM")),
                              int(r.integer(0, QStringLiteral("KV19_NR_DURACAO"))),
                              int(r.integer(0, QStringLiteral("KV19_FL_STATUS")))};
    });
}

} // namespace q9::online
