/*
 * Stores specific messages (KV19), their links to devices (KV18) and their links to employees
 * (KV20), and exchanges them with a device. The editor-facing methods read and change single
 * messages and links. registro turns a stored message and its employees' badges into the record
 * the device takes. envia collects the linked messages through lista and pushes them inside
 * TransfereLista. recebe first drains the device's messages, checks every badge list, and only
 * then rewrites the database in one transaction, so a failed transfer writes nothing. Error
 * details go to the error log under kClasse, while callers get only a result text.
 */
#include "masterdata/msgesp.h"

#include "config/configexchange.h"
#include "core/errorlog.h"
#include "db/tdmmain.h"
#include "device/tthreaddata.h"
#include "kernel/tkernel.h"
#include "masterdata/displaymessage.h"
#include "masterdata/employeerules.h"
#include "masterdata/listexchange.h"

#include <QSet>

namespace q9::masterdata {

namespace {

// Class name under which every error from this file is logged.
const QString kClasse = QStringLiteral("TfrmMsgEspec");

// Logs a storage error from recebe and builds the result for a receive whose device part worked
// but whose storage did not. Only the text is set; ok keeps the TransferResult default.
operations::TransferResult naoGravado(const QString &error)
{
    core::LogError(kClasse, QStringLiteral("recebe"), error);
    operations::TransferResult r;
    r.texto = config::kRecebidoNaoGravado;
    return r;
}

} // namespace

// Builds the editor's list for one device: every KV19 message in code order, each flagged ligada
// when KV18 links it to equip. Both queries must succeed; otherwise the first failure's error is
// returned and no partial list is.
db::ReadResult<QList<TMsgEspecifica>> MsgEspecificas::lista(db::TdmMain &dm, int equip)
{
    const db::QueryResult q = dm.OpenQuery(QStringLiteral(
        "SELECT KV19_AT_COD, KV19_FL_STATUS, KV19_ST_MENSAGEM, KV19_NR_DURACAO, KV19_DT_MENSAGEM, KV19_BL_ALLDAY FROM KV19 "
        "ORDER BY KV19_AT_COD"));
    if (!q)
        return db::ReadResult<QList<TMsgEspecifica>>::failure(q.error);
    const db::QueryResult linked =
        dm.OpenQuery(QStringLiteral("SELECT KV18_NR_MSGESPEC FROM KV18 WHERE KV18_NR_EQUIP = ?"), {equip});
    if (!linked)
        return db::ReadResult<QList<TMsgEspecifica>>::failure(linked.error);
    // Codes linked to this device, so each message's flag is a set lookup instead of a query per
    // row.
    QSet<int> ligadas;
    for (const QVariantList &row : linked.rows)
        ligadas.insert(row.value(0).toInt());
    QList<TMsgEspecifica> out;
    for (const QVariantList &row : q.rows) {
        TMsgEspecifica m;
        m.code = row.value(0).toInt();
        m.estilo = row.value(1).toInt();
        // Padded to kTextoDisplay so a short stored text still splits into two lines;
        // leftJustified does not cut a longer text.
        m.texto = row.value(2).toString().leftJustified(kTextoDisplay);
        m.duracao = row.value(3).toInt();
        m.data = row.value(4).toDate();
        // Any nonzero flag counts as every day.
        m.todosDias = row.value(5).toInt() != 0;
        m.ligada = ligadas.contains(m.code);
        out.append(m);
    }
    return db::ReadResult<QList<TMsgEspecifica>>::row(out);
}

// Deleting first makes linking repeatable: linking an already linked pair leaves one KV18 row, and
// unlinking a missing pair deletes nothing. Both statements go in one batch.
db::ExecResult MsgEspecificas::liga(db::TdmMain &dm, int equip, int mensagem, bool ligada)
{
    QList<db::SqlStatement> statements{
        {QStringLiteral("DELETE FROM KV18 WHERE KV18_NR_EQUIP = ? AND KV18_NR_MSGESPEC = ?"), {equip, mensagem}}};
    if (ligada)
        statements.append({QStringLiteral("INSERT INTO KV18 (KV18_NR_EQUIP, KV18_NR_MSGESPEC) VALUES (?, ?)"),
                           {equip, mensagem}});
    return dm.ExecBatch(statements);
}

// The overlap check runs before any write. It looks for employees linked to this message who also
// have another message. For an every-day message, any other message conflicts; for a dated one,
// only every-day messages or messages on the same date do. A query failure gives Falha and a
// conflict gives Sobreposta, with m left untouched.
MsgEspecificas::Gravacao MsgEspecificas::grava(db::TdmMain &dm, TMsgEspecifica &m)
{
    // The subquery picks this message's employees; for a new message with code 0 it matches only
    // KV20 rows stored with message 0.
    QString sql = QStringLiteral("SELECT KV20_NR_FUNC FROM KV20 WHERE KV20_NR_FUNC IN (SELECT KV20_NR_FUNC FROM KV20 "
                                 "WHERE KV20_NR_MSGESPEC = ?) AND KV20_NR_MSGESPEC <> ?");
    QVariantList params{m.code, m.code};
    if (!m.todosDias) {
        sql += QStringLiteral(" AND KV20_NR_MSGESPEC IN (SELECT KV19_AT_COD FROM KV19 WHERE KV19_BL_ALLDAY = 1 OR "
                              "KV19_DT_MENSAGEM = ?)");
        params.append(m.data);
    }
    const db::ReadResult<bool> livre = dm.IsEmptyResult(sql, params);
    if (!livre)
        return Gravacao::Falha;
    if (!livre.value)
        return Gravacao::Sobreposta;
    // The text is forced to exactly kTextoDisplay characters, padded or cut, so it always splits
    // into the device's two lines. m is changed in place so the caller sees what was stored.
    m.texto = m.texto.leftJustified(kTextoDisplay).left(kTextoDisplay);
    m.duracao = DisplayMessage::duracao(m.duracao);
    // A message without a valid date is stored with today's date; m.data itself keeps its value.
    const QVariant data = m.data.isValid() ? QVariant(m.data) : QVariant(QDate::currentDate());
    // A positive code updates the existing row; zero or negative inserts a new one.
    if (m.code > 0) {
        const db::ExecResult w = dm.ExecSQL(
            QStringLiteral("UPDATE KV19 SET KV19_FL_STATUS = ?, KV19_ST_MENSAGEM = ?, KV19_NR_DURACAO = ?, "
                           "KV19_DT_MENSAGEM = ?, KV19_BL_ALLDAY = ? WHERE KV19_AT_COD = ?"),
            {m.estilo, m.texto, m.duracao, data, m.todosDias ? 1 : 0, m.code});
        return w ? Gravacao::Gravado : Gravacao::Falha;
    }
    const db::ReadResult<qint64> key = dm.InsertReturningKey(
        QStringLiteral("INSERT INTO KV19 (KV19_FL_STATUS, KV19_ST_MENSAGEM, KV19_NR_DURACAO, KV19_DT_MENSAGEM, "
                       "KV19_BL_ALLDAY) VALUES (?, ?, ?, ?, ?)"),
        {m.estilo, m.texto, m.duracao, data, m.todosDias ? 1 : 0}, QStringLiteral("KV19_AT_COD"));
    // A missing or non-positive key counts as failure, and m.code then stays unchanged.
    if (!key || key.value <= 0)
        return Gravacao::Falha;
    m.code = int(key.value);
    return Gravacao::Gravado;
}

// For each code, the device links and employee links are deleted before the KV19 row, all in one
// batch.
db::ExecResult MsgEspecificas::exclui(db::TdmMain &dm, const QList<int> &codes)
{
    QList<db::SqlStatement> statements;
    for (int code : codes) {
        statements.append({QStringLiteral("DELETE FROM KV18 WHERE KV18_NR_MSGESPEC = ?"), {code}});
        statements.append({QStringLiteral("DELETE FROM KV20 WHERE KV20_NR_MSGESPEC = ?"), {code}});
        statements.append({QStringLiteral("DELETE FROM KV19 WHERE KV19_AT_COD = ?"), {code}});
    }
    return dm.ExecBatch(statements);
}

// Every employee in badge order, marked when KV20 links them to the message; badge and name come
// back trimmed.
db::ReadResult<QList<FuncionarioMensagem>> MsgEspecificas::funcionarios(db::TdmMain &dm, int mensagem)
{
    const db::QueryResult q = dm.OpenQuery(
        QStringLiteral("SELECT KV02_AT_COD, KV02_ST_MATRICULA, KV02_ST_NOME FROM KV02 ORDER BY KV02_ST_MATRICULA"));
    const db::QueryResult links =
        dm.OpenQuery(QStringLiteral("SELECT KV20_NR_FUNC FROM KV20 WHERE KV20_NR_MSGESPEC = ?"), {mensagem});
    // Both queries run before either is checked. The error returned is that of the first failing
    // query, q's when both fail.
    if (!q || !links)
        return db::ReadResult<QList<FuncionarioMensagem>>::failure(q ? links.error : q.error);
    QSet<int> marcados;
    for (const QVariantList &row : links.rows)
        marcados.insert(row.value(0).toInt());
    QList<FuncionarioMensagem> out;
    for (const QVariantList &row : q.rows) {
        const int code = row.value(0).toInt();
        out.append({code, row.value(1).toString().trimmed(), row.value(2).toString().trimmed(), marcados.contains(code)});
    }
    return db::ReadResult<QList<FuncionarioMensagem>>::row(out);
}

// Unmarking only removes the link. Marking runs two checks in order. First, the employee must not
// already have a conflicting message, using the same day rules as grava. Second, the message must
// have fewer than kMatriculasPorMensagem other employees. Any database failure returns falha.
QString MsgEspecificas::marca(db::TdmMain &dm, const TMsgEspecifica &m, int funcionario, bool marcado)
{
    const QString falha = QStringLiteral("Falha ao gravar");
    if (!marcado) {
        const db::ExecResult w = dm.ExecSQL(
            QStringLiteral("DELETE FROM KV20 WHERE KV20_NR_FUNC = ? AND KV20_NR_MSGESPEC = ?"), {funcionario, m.code});
        return w ? QString() : falha;
    }
    const db::ReadResult<bool> livre =
        m.todosDias
            ? dm.IsEmptyResult(QStringLiteral("SELECT KV20_AT_COD FROM KV20 WHERE KV20_NR_FUNC = ? AND KV20_NR_MSGESPEC <> ?"),
                               {funcionario, m.code})
            : dm.IsEmptyResult(QStringLiteral("SELECT KV20_AT_COD FROM KV20, KV19 WHERE KV20_NR_FUNC = ? AND "
                                              "KV20_NR_MSGESPEC = KV19_AT_COD AND KV20_NR_MSGESPEC <> ? AND "
                                              "(KV19_BL_ALLDAY = 1 OR KV19_DT_MENSAGEM = ?)"),
                               {funcionario, m.code, m.data});
    if (!livre)
        return falha;
    if (!livre.value)
        return kFuncionarioEmDestaque;
    // The count leaves out this employee, so re-marking someone already linked still works on a
    // full message. With 254 others the count is 254 and passes; with 255 others the mark is
    // refused.
    const db::ReadResult<int> count = dm.RecordCount(
        QStringLiteral("SELECT KV20_AT_COD FROM KV20 WHERE KV20_NR_MSGESPEC = ? AND KV20_NR_FUNC <> ?"),
        {m.code, funcionario});
    if (!count)
        return falha;
    if (count.value >= kMatriculasPorMensagem)
        return kMaximoMatriculas;
    // Delete then insert keeps one KV20 row per pair even when the employee was already marked.
    const db::ExecResult w = dm.ExecBatch({
        {QStringLiteral("DELETE FROM KV20 WHERE KV20_NR_FUNC = ? AND KV20_NR_MSGESPEC = ?"), {funcionario, m.code}},
        {QStringLiteral("INSERT INTO KV20 (KV20_NR_FUNC, KV20_NR_MSGESPEC) VALUES (?, ?)"), {funcionario, m.code}},
    });
    return w ? QString() : falha;
}

// Badges are trimmed, left-padded with '0' to kTamanhoMatricula and joined into one string; with a
// width of 6, "123" becomes "000123". The duration goes through DisplayMessage::duracao again, as
// in grava, so a record built from an unsaved message gets the same treatment.
kernel::SMsgEspecifica MsgEspecificas::registro(const TMsgEspecifica &m, const QStringList &matriculas)
{
    kernel::SMsgEspecifica r;
    r.Estilo = m.estilo;
    r.Linha1 = DisplayMessage::linha1De(m.texto);
    r.Linha2 = DisplayMessage::linha2De(m.texto);
    r.Duracao = DisplayMessage::duracao(m.duracao);
    r.Data = m.data;
    r.TodosDias = m.todosDias;
    for (const QString &b : matriculas)
        r.Matriculas += b.trimmed().rightJustified(kTamanhoMatricula, QLatin1Char('0'));
    return r;
}

operations::TransferResult MsgEspecificas::envia(kernel::TKernel &kernel, db::TdmMain &dm,
                                                 const device::TThreadData &device,
                                                 operations::TransferWindowControl *window)
{
    operations::TransferResult failed;
    failed.texto = kFalhaEnviarMsgEsp;
    // The ligada flag that lista sets for this device decides what is sent. Any read failure is
    // logged and returns kFalhaEnviarMsgEsp before the device is touched.
    const db::ReadResult<QList<TMsgEspecifica>> all = lista(dm, device.code);
    if (!all) {
        core::LogError(kClasse, QStringLiteral("envia"), all.error);
        return failed;
    }
    QList<kernel::SMsgEspecifica> registros;
    for (const TMsgEspecifica &m : all.value) {
        if (!m.ligada)
            continue;
        // GROUP BY gives each badge once per message, even when several KV20 rows lead to it.
        const db::QueryResult badges = dm.OpenQuery(
            QStringLiteral("SELECT KV02_ST_MATRICULA FROM KV02, KV20 WHERE KV02_AT_COD = KV20_NR_FUNC AND "
                           "KV20_NR_MSGESPEC = ? GROUP BY KV02_ST_MATRICULA"),
            {m.code});
        if (!badges) {
            core::LogError(kClasse, QStringLiteral("envia"), badges.error);
            return failed;
        }
        QStringList matriculas;
        for (const QVariantList &row : badges.rows)
            matriculas.append(row.value(0).toString());
        registros.append(registro(m, matriculas));
    }
    const int ti = device.threadIndex;
    // Device steps run inside TransfereLista for the specific-messages sector. Every record is
    // queued with AdicionaMsgEspecifica, then one EnviaMsgEspecificas call sends them all.
    return TransfereLista(kernel, device, kernel::SetorMsgEspecificas, window, kFalhaEnviarMsgEsp,
                          [&](const kernel::SFormato &) {
                              for (const kernel::SMsgEspecifica &m : std::as_const(registros)) {
                                  // A refused message stops the send: the device keeps its old list.
                                  if (!kernel.AdicionaMsgEspecifica(ti, m))
                                      return FalhaDispositivo(kernel, ti, kFalhaEnviarMsgEsp);
                              }
                              if (!kernel.EnviaMsgEspecificas(ti))
                                  return FalhaDispositivo(kernel, ti, kFalhaEnviarMsgEsp);
                              operations::TransferResult r;
                              r.ok = true;
                              r.texto = kMsgEspEnviadas;
                              return r;
                          });
}

// Works in two phases. The transfer collects every device message into recebidas. The database is
// touched only after the transfer succeeded and every badge list passed its length check.
operations::TransferResult MsgEspecificas::recebe(kernel::TKernel &kernel, db::TdmMain &dm,
                                                  const device::TThreadData &device,
                                                  operations::TransferWindowControl *window)
{
    const int ti = device.threadIndex;
    QList<kernel::SMsgEspecifica> recebidas;
    operations::TransferResult r = TransfereLista(kernel, device, kernel::SetorMsgEspecificas, window,
                                                  kFalhaReceberMsgEsp, [&](const kernel::SFormato &) {
        if (!kernel.RecebeMsgEspecificas(ti))
            return FalhaDispositivo(kernel, ti, kFalhaReceberMsgEsp);
        kernel::SMsgEspecifica m;
        // Drains the device's messages until ProximaMsgEspecifica reports no more.
        while (kernel.ProximaMsgEspecifica(ti, m))
            recebidas.append(m);
        operations::TransferResult ok;
        ok.ok = true;
        ok.texto = kMsgEspRecebidas;
        return ok;
    });
    // A failed transfer returns its own result and writes nothing.
    if (!r.ok)
        return r;
    for (const kernel::SMsgEspecifica &m : std::as_const(recebidas)) {
        // All lists are checked before the transaction starts, so one malformed list leaves the
        // database unchanged. For a width of 20, a 45-character list fails, while a 40-character
        // list holds two badges.
        if (m.Matriculas.size() % kTamanhoMatricula != 0) {
            core::LogError(kClasse, QStringLiteral("recebe"), QStringLiteral("badge list of ") +
                                                                 QString::number(m.Matriculas.size()) +
                                                                 QStringLiteral(" characters"));
            operations::TransferResult refused;
            refused.texto = kFalhaReceberMsgEsp;
            return refused;
        }
    }

    // The writes below share this transaction; each failure returns through naoGravado before the
    // commit.
    db::TransactionGuard tx(dm);
    if (!tx.active())
        return naoGravado(QStringLiteral("no transaction"));
    // The device's old links are dropped first, and the loop links it again to exactly the
    // received messages.
    if (const db::ExecResult w = dm.ExecSQL(QStringLiteral("DELETE FROM KV18 WHERE KV18_NR_EQUIP = ?"), {device.code}); !w)
        return naoGravado(w.error);
    QSet<int> ligadas;
    for (const kernel::SMsgEspecifica &m : std::as_const(recebidas)) {
        // Stored padded, as the editor stores it, so the next receive finds it.
        const QString texto = m.Linha1.left(kLinhaDisplay).leftJustified(kLinhaDisplay)
                              + m.Linha2.left(kLinhaDisplay).leftJustified(kLinhaDisplay);
        const int duracao = DisplayMessage::duracao(m.Duracao);
        // An existing row is matched on padded text, style, normalized duration, and either the
        // every-day flag or the date. This is the same form grava stores, so receiving the same
        // list twice reuses rows instead of adding new ones.
        const db::ReadResult<QVariant> existing =
            m.TodosDias ? dm.QueryValue(QStringLiteral("SELECT KV19_AT_COD FROM KV19 WHERE KV19_ST_MENSAGEM = ? AND "
                                                       "KV19_FL_STATUS = ? AND KV19_NR_DURACAO = ? AND KV19_BL_ALLDAY = 1"),
                                        {texto, m.Estilo, duracao})
                        : dm.QueryValue(QStringLiteral("SELECT KV19_AT_COD FROM KV19 WHERE KV19_ST_MENSAGEM = ? AND "
                                                       "KV19_FL_STATUS = ? AND KV19_NR_DURACAO = ? AND KV19_BL_ALLDAY = 0 "
                                                       "AND KV19_DT_MENSAGEM = ?"),
                                        {texto, m.Estilo, duracao, m.Data});
        if (!existing)
            return naoGravado(existing.error);
        int code = existing.value.toInt();
        // A reused message has all its employees replaced by the device's badge list.
        if (existing.found) {
            if (const db::ExecResult w = dm.ExecSQL(QStringLiteral("DELETE FROM KV20 WHERE KV20_NR_MSGESPEC = ?"), {code}); !w)
                return naoGravado(w.error);
        } else {
            // A received message without a valid date is stored with 2000-01-01.
            const QDate data = m.Data.isValid() ? m.Data : QDate(2000, 1, 1);
            const db::ReadResult<qint64> key = dm.InsertReturningKey(
                QStringLiteral("INSERT INTO KV19 (KV19_FL_STATUS, KV19_ST_MENSAGEM, KV19_NR_DURACAO, KV19_DT_MENSAGEM, "
                               "KV19_BL_ALLDAY) VALUES (?, ?, ?, ?, ?)"),
                {m.Estilo, texto, duracao, data, m.TodosDias ? 1 : 0}, QStringLiteral("KV19_AT_COD"));
            if (!key || key.value <= 0)
                return naoGravado(key.error);
            code = int(key.value);
        }
        QSet<int> pessoas;
        // Walks the badge string in fixed-width slices; the length check above leaves no partial
        // slice at the end.
        for (int i = 0; i + kTamanhoMatricula <= m.Matriculas.size(); i += kTamanhoMatricula) {
            const QString matricula = NormalizaMatricula(m.Matriculas.mid(i, kTamanhoMatricula).trimmed());
            // An unreadable badge is logged and skipped instead of failing the receive.
            if (!MatriculaValida(matricula)) {
                core::LogError(kClasse, QStringLiteral("recebe"), QStringLiteral("unreadable badge: ") + matricula);
                continue;
            }
            const db::ReadResult<int> pessoa = ChaveDaMatricula(dm, matricula);
            if (!pessoa)
                return naoGravado(pessoa.error);
            // When two badges map to the same employee, that employee is linked only once.
            if (pessoas.contains(pessoa.value))
                continue;
            pessoas.insert(pessoa.value);
            if (const db::ExecResult w = dm.ExecSQL(
                    QStringLiteral("INSERT INTO KV20 (KV20_NR_FUNC, KV20_NR_MSGESPEC) VALUES (?, ?)"), {pessoa.value, code});
                !w)
                return naoGravado(w.error);
        }
        // Two received messages can resolve to the same KV19 row; the device link is then inserted
        // only once.
        if (ligadas.contains(code))
            continue;
        ligadas.insert(code);
        if (const db::ExecResult w = dm.ExecSQL(
                QStringLiteral("INSERT INTO KV18 (KV18_NR_EQUIP, KV18_NR_MSGESPEC) VALUES (?, ?)"), {device.code, code});
            !w)
            return naoGravado(w.error);
    }
    if (const db::ExecResult c = tx.commit(); !c)
        return naoGravado(c.error);
    // Returns the transfer's own success result, carrying kMsgEspRecebidas.
    return r;
}

} // namespace q9::masterdata
