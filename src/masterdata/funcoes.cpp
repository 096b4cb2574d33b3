/*
 * Reads and writes KV12 function rows of two kinds: a device's function keys (KV12_BL_ISFNCESPEC =
 * 0, one set per equipment) and specific functions (flag 1) that employees get through KV26 links.
 * Reads go through leFuncoes, ordered by number, and livres derives the free numbers below
 * kFuncoesMax from such a list. Edits of device functions keep a device's numbers contiguous:
 * grava fills gaps below a new number with inactive placeholders and exclui moves higher numbers
 * down. Transfers run device calls inside TransfereLista. The receive paths first collect
 * everything from the device and touch the database only after that step succeeded, and copia
 * writes the target's rows only after the target device took them.
 */
#include "masterdata/funcoes.h"

#include "config/configexchange.h"
#include "core/errorlog.h"
#include "db/tdmmain.h"
#include "device/tthreaddata.h"
#include "kernel/tkernel.h"
#include "masterdata/employeerules.h"
#include "masterdata/listexchange.h"

#include <QHash>
#include <QSet>

namespace q9::masterdata {

namespace {

// The class name under which every error in this file is logged.
const QString kClasse = QStringLiteral("TfrmFuncoes");
// The column order here is the order of the indexes read in leFuncoes. Callers append only the
// condition, without the WHERE keyword.
const QString kColunas =
    QStringLiteral("SELECT KV12_AT_COD, KV12_FL_ATALHO, KV12_BL_ACTIVE, KV12_BL_LIBACESSO, KV12_ST_MSG, KV12_NR_TEMPO "
                   "FROM KV12 WHERE ");

// Appends the caller's condition and binds params to its placeholders. Flag columns become true
// for any nonzero value, and a query failure is passed on with its error text.
db::ReadResult<QList<TFuncao>> leFuncoes(db::TdmMain &dm, const QString &where, const QVariantList &params)
{
    const db::QueryResult q = dm.OpenQuery(kColunas + where + QStringLiteral(" ORDER BY KV12_FL_ATALHO"), params);
    if (!q)
        return db::ReadResult<QList<TFuncao>>::failure(q.error);
    QList<TFuncao> out;
    for (const QVariantList &row : q.rows) {
        TFuncao f;
        f.code = row.value(0).toInt();
        f.numero = row.value(1).toInt();
        f.ativa = row.value(2).toInt() != 0;
        f.libAcesso = row.value(3).toInt() != 0;
        f.mensagem = row.value(4).toString();
        f.tempo = row.value(5).toInt();
        out.append(f);
    }
    return db::ReadResult<QList<TFuncao>>::row(out);
}

// A failed read passes through unchanged. For example, used numbers {0, 1, 3} give 2, 4, 5 … 99,
// and repeated numbers count once.
db::ReadResult<QList<int>> livres(const db::ReadResult<QList<TFuncao>> &usadas)
{
    if (!usadas)
        return db::ReadResult<QList<int>>::failure(usadas.error);
    QSet<int> used;
    for (const TFuncao &f : usadas.value)
        used.insert(f.numero);
    QList<int> out;
    for (int n = 0; n < kFuncoesMax; ++n) {
        if (!used.contains(n))
            out.append(n);
    }
    return db::ReadResult<QList<int>>::row(out);
}

// A successful transfer result carrying only the given text.
operations::TransferResult sucesso(const QString &texto)
{
    operations::TransferResult r;
    r.ok = true;
    r.texto = texto;
    return r;
}

// Used when the device step worked but the database write did not. The engine's error goes only to
// the log, and the caller sees kRecebidoNaoGravado with ok left false.
operations::TransferResult naoGravado(const QString &where, const QString &error)
{
    core::LogError(kClasse, where, error);
    operations::TransferResult r;
    r.texto = config::kRecebidoNaoGravado;
    return r;
}

// The functions could not be read from the database: nothing is sent.
operations::TransferResult leituraFalhou(const QString &where, const QString &error)
{
    core::LogError(kClasse, where, error);
    operations::TransferResult r;
    r.texto = kFalhaEnviarFuncoes;
    return r;
}

// Neither code nor numero is carried over, so the device learns a function's number only from
// where it falls in the order sent.
kernel::SFuncao registroDe(const TFuncao &f)
{
    return {f.ativa, f.libAcesso, f.mensagem, f.tempo};
}

int tempoValido(int tempo)
{
    // Zero or a negative time becomes kTempoPadraoFuncao and anything above 255 is clamped. For
    // example, 0 gives 5, 300 gives 255 and 12 stays 12.
    return tempo <= 0 ? kTempoPadraoFuncao : qMin(tempo, 255);
}

} // namespace

QString AtalhoDaFuncao(int numero)
{
    switch (numero) {
    case 1: return QStringLiteral("F1");
    case 2: return QStringLiteral("F3");
    case 3: return QStringLiteral("F4");
    default: return {};
    }
}

// ---- device functions ----------------------------------------------------

db::ReadResult<QList<TFuncao>> Funcoes::lista(db::TdmMain &dm, int equip)
{
    // The equipment key is bound as a parameter, and specific functions are left out.
    return leFuncoes(dm, QStringLiteral("KV12_BL_ISFNCESPEC = 0 AND KV12_NR_EQUIP = ?"), {equip});
}

db::ReadResult<QList<int>> Funcoes::numerosLivres(db::TdmMain &dm, int equip)
{
    return livres(lista(dm, equip));
}

db::ExecResult Funcoes::grava(db::TdmMain &dm, int equip, TFuncao f)
{
    // Checked before any read, so an out-of-range number never reaches the database.
    if (f.numero < 0 || f.numero >= kFuncoesMax)
        return db::ExecResult::failure(QStringLiteral("function number out of range"));
    // f is a copy, so normalising its time does not change the caller's value.
    f.tempo = tempoValido(f.tempo);
    const db::ReadResult<QList<TFuncao>> atuais = lista(dm, equip);
    if (!atuais)
        return db::ExecResult::failure(atuais.error);
    // Numbers of every row except the one being edited, so an update that keeps its own number is
    // not refused as a duplicate.
    QSet<int> used;
    for (const TFuncao &g : atuais.value) {
        if (g.code != f.code)
            used.insert(g.numero);
    }
    if (used.contains(f.numero))
        return db::ExecResult::failure(QStringLiteral("function number in use"));
    QList<db::SqlStatement> statements;
    // A positive code updates that row by key alone; otherwise a new device function is inserted
    // for equip.
    if (f.code > 0)
        statements.append({QStringLiteral("UPDATE KV12 SET KV12_BL_ACTIVE = ?, KV12_BL_LIBACESSO = ?, KV12_ST_MSG = ?, "
                                          "KV12_NR_TEMPO = ?, KV12_FL_ATALHO = ? WHERE KV12_AT_COD = ?"),
                           {f.ativa ? 1 : 0, f.libAcesso ? 1 : 0, f.mensagem, f.tempo, f.numero, f.code}});
    else
        statements.append({QStringLiteral("INSERT INTO KV12 (KV12_BL_ACTIVE, KV12_BL_LIBACESSO, KV12_ST_MSG, KV12_NR_TEMPO, "
                                          "KV12_FL_ATALHO, KV12_NR_EQUIP, KV12_BL_ISFNCESPEC) VALUES (?, ?, ?, ?, ?, ?, 0)"),
                           {f.ativa ? 1 : 0, f.libAcesso ? 1 : 0, f.mensagem, f.tempo, f.numero, equip}});
    used.insert(f.numero);
    // The device numbers its functions by position: a gap would shift every
    // function above it.
    for (int n = 0; n < f.numero; ++n) {
        // Example: rows 0, 1 (the one edited) and 2, with the edited one moved to 4, give used =
        // {0, 2, 4}. The loop then adds placeholders 1 and 3 with kFuncaoDesativada, inactive and
        // with the default time.
        if (!used.contains(n))
            statements.append({QStringLiteral("INSERT INTO KV12 (KV12_BL_ACTIVE, KV12_BL_LIBACESSO, KV12_ST_MSG, "
                                              "KV12_NR_TEMPO, KV12_FL_ATALHO, KV12_NR_EQUIP, KV12_BL_ISFNCESPEC) "
                                              "VALUES (0, 0, ?, ?, ?, ?, 0)"),
                               {kFuncaoDesativada, kTempoPadraoFuncao, n, equip}});
    }
    // The save and any placeholders go to the database in a single ExecBatch call.
    return dm.ExecBatch(statements);
}

db::ExecResult Funcoes::troca(db::TdmMain &dm, const TFuncao &a, const TFuncao &b)
{
    // Each row receives the other's number as passed in, so a and b must carry their current
    // numbers. Neither the range nor whether both rows belong to the same device is checked.
    return dm.ExecBatch({
        {QStringLiteral("UPDATE KV12 SET KV12_FL_ATALHO = ? WHERE KV12_AT_COD = ?"), {b.numero, a.code}},
        {QStringLiteral("UPDATE KV12 SET KV12_FL_ATALHO = ? WHERE KV12_AT_COD = ?"), {a.numero, b.code}},
    });
}

db::ExecResult Funcoes::exclui(db::TdmMain &dm, int equip, const QList<int> &codes)
{
    // Every return before commit leaves the guard's transaction uncommitted.
    db::TransactionGuard tx(dm);
    if (!tx.active())
        return db::ExecResult::failure(QStringLiteral("no transaction"));
    for (int code : codes) {
        // The number is read again for each code because every earlier deletion has already moved
        // higher numbers down. Numbers read up front would be stale.
        const db::ReadResult<QVariant> numero =
            dm.QueryValue(QStringLiteral("SELECT KV12_FL_ATALHO FROM KV12 WHERE KV12_AT_COD = ? AND KV12_NR_EQUIP = ?"),
                          {code, equip});
        if (!numero)
            return db::ExecResult::failure(numero.error);
        // A code that is not a row of this equipment is skipped without error.
        if (!numero.found)
            continue;
        // Example: numbers 0–4, deleting number 1 turns 2, 3 and 4 into 1, 2 and 3. Specific
        // functions and other devices are not touched.
        const db::ExecResult w = dm.ExecBatch({
            {QStringLiteral("DELETE FROM KV12 WHERE KV12_AT_COD = ?"), {code}},
            {QStringLiteral("UPDATE KV12 SET KV12_FL_ATALHO = KV12_FL_ATALHO - 1 WHERE KV12_FL_ATALHO > ? AND "
                            "KV12_NR_EQUIP = ? AND KV12_BL_ISFNCESPEC = 0"),
             {numero.value.toInt(), equip}},
        });
        if (!w)
            return w;
    }
    return tx.commit();
}

operations::TransferResult Funcoes::envia(kernel::TKernel &kernel, db::TdmMain &dm, const device::TThreadData &device,
                                          operations::TransferWindowControl *window)
{
    // The read happens before any device contact, so a read failure leaves the device untouched.
    const db::ReadResult<QList<TFuncao>> rows = lista(dm, device.code);
    if (!rows)
        return leituraFalhou(QStringLiteral("envia"), rows.error);
    const int ti = device.threadIndex;
    // TransfereLista gets the sector and the failure text, and the lambda does the sending. The
    // SFormato argument is not used.
    return TransfereLista(kernel, device, kernel::SetorFuncoes, window, kFalhaEnviarFuncoes,
                          [&](const kernel::SFormato &) {
                              // Functions are queued in number order, and the first add that fails
                              // ends the send before EnviaFuncoes is called.
                              for (const TFuncao &f : rows.value) {
                                  if (!kernel.AdicionaFuncao(ti, registroDe(f)))
                                      return FalhaDispositivo(kernel, ti, kFalhaEnviarFuncoes);
                              }
                              if (!kernel.EnviaFuncoes(ti))
                                  return FalhaDispositivo(kernel, ti, kFalhaEnviarFuncoes);
                              return sucesso(kFuncoesEnviadas);
                          });
}

operations::TransferResult Funcoes::recebe(kernel::TKernel &kernel, db::TdmMain &dm, const device::TThreadData &device,
                                           operations::TransferWindowControl *window)
{
    const int ti = device.threadIndex;
    QList<kernel::SFuncao> recebidas;
    // recebidas is captured by reference and filled inside the lambda, then used below once the
    // device step is over.
    operations::TransferResult r = TransfereLista(kernel, device, kernel::SetorFuncoes, window, kFalhaReceberFuncoes,
                                                  [&](const kernel::SFormato &) {
        if (!kernel.RecebeFuncoes(ti))
            return FalhaDispositivo(kernel, ti, kFalhaReceberFuncoes);
        kernel::SFuncao f;
        // Reads until ProximaFuncao returns false, reusing f for each record.
        while (kernel.ProximaFuncao(ti, f))
            recebidas.append(f);
        return sucesso(kFuncoesRecebidas);
    });
    // A device failure returns before any database change, so the stored functions stay as they
    // were.
    if (!r.ok)
        return r;
    // The device's old rows are deleted first. Each received function is then inserted with its
    // position as its number, so the third one received gets number 2.
    QList<db::SqlStatement> statements{
        {QStringLiteral("DELETE FROM KV12 WHERE KV12_NR_EQUIP = ? AND KV12_BL_ISFNCESPEC = 0"), {device.code}}};
    for (int i = 0; i < recebidas.size(); ++i) {
        const kernel::SFuncao &f = recebidas.at(i);
        statements.append({QStringLiteral("INSERT INTO KV12 (KV12_NR_EQUIP, KV12_BL_ACTIVE, KV12_BL_LIBACESSO, KV12_ST_MSG, "
                                          "KV12_NR_TEMPO, KV12_FL_ATALHO, KV12_BL_ISFNCESPEC) VALUES (?, ?, ?, ?, ?, ?, 0)"),
                           {device.code, f.Ativa ? 1 : 0, f.LibAcesso ? 1 : 0, f.Mensagem, f.Tempo, i}});
    }
    // If the write fails, the result becomes naoGravado even though the device answered.
    if (const db::ExecResult w = dm.ExecBatch(statements); !w)
        return naoGravado(QStringLiteral("recebe"), w.error);
    return r;
}

operations::CopyOutcome Funcoes::copia(kernel::TKernel &kernel, db::TdmMain &dm, const device::TThreadData &source,
                                       const device::TThreadData &target)
{
    // The source's rows are read from the database; the source device is never contacted.
    const db::ReadResult<QList<TFuncao>> rows = lista(dm, source.code);
    if (!rows) {
        core::LogError(kClasse, QStringLiteral("copia"), rows.error);
        // A read failure reports error code 0 and kFalhaEnviarFuncoes; no device call has been
        // made yet.
        return {false, 0, kFalhaEnviarFuncoes};
    }
    const int ti = target.threadIndex;
    // Device failures report the target thread's last error code together with its description.
    auto deviceFailure = [&] {
        const int erro = kernel.UltimoErro(ti);
        return operations::CopyOutcome{false, erro, kernel::TKernel::DescricaoErro(erro)};
    };
    // Kernel calls are made directly on the target thread, without TransfereLista or a window.
    for (const TFuncao &f : rows.value) {
        if (!kernel.AdicionaFuncao(ti, registroDe(f)))
            return deviceFailure();
    }
    if (!kernel.EnviaFuncoes(ti))
        return deviceFailure();
    // The target's rows are deleted, then rebuilt by INSERT … SELECT from the source's stored
    // rows, keeping their numbers. The list sent above is not used for this.
    const db::ExecResult w = dm.ExecBatch({
        {QStringLiteral("DELETE FROM KV12 WHERE KV12_NR_EQUIP = ? AND KV12_BL_ISFNCESPEC = 0"), {target.code}},
        {QStringLiteral("INSERT INTO KV12 (KV12_NR_EQUIP, KV12_BL_ACTIVE, KV12_BL_LIBACESSO, KV12_ST_MSG, KV12_NR_TEMPO, "
                        "KV12_FL_ATALHO, KV12_BL_ISFNCESPEC) SELECT ?, KV12_BL_ACTIVE, KV12_BL_LIBACESSO, KV12_ST_MSG, "
                        "KV12_NR_TEMPO, KV12_FL_ATALHO, 0 FROM KV12 WHERE KV12_NR_EQUIP = ? AND KV12_BL_ISFNCESPEC = 0"),
         {target.code, source.code}},
    });
    if (!w) {
        core::LogError(kClasse, QStringLiteral("copia"), w.error);
        // The device already holds the functions at this point, so the text is kEnviadoNaoGravado
        // rather than a send failure.
        return {false, 0, config::kEnviadoNaoGravado};
    }
    return {true, 0, {}};
}

// ---- specific functions --------------------------------------------------

db::ReadResult<QList<TFuncao>> FuncoesEspecificas::lista(db::TdmMain &dm)
{
    // Specific functions are shared, so there is no equipment filter.
    return leFuncoes(dm, QStringLiteral("KV12_BL_ISFNCESPEC = 1"), {});
}

db::ReadResult<QList<int>> FuncoesEspecificas::numerosLivres(db::TdmMain &dm)
{
    return livres(lista(dm));
}

db::ReadResult<QList<FuncionarioFuncoes>> FuncoesEspecificas::funcionarios(db::TdmMain &dm)
{
    // Every employee, ordered by badge, with badge and name trimmed.
    const db::QueryResult q = dm.OpenQuery(
        QStringLiteral("SELECT KV02_AT_COD, KV02_ST_MATRICULA, KV02_ST_NOME FROM KV02 ORDER BY KV02_ST_MATRICULA"));
    if (!q)
        return db::ReadResult<QList<FuncionarioFuncoes>>::failure(q.error);
    QList<FuncionarioFuncoes> out;
    for (const QVariantList &row : q.rows)
        out.append({row.value(0).toInt(), row.value(1).toString().trimmed(), row.value(2).toString().trimmed()});
    return db::ReadResult<QList<FuncionarioFuncoes>>::row(out);
}

db::ReadResult<QList<int>> FuncoesEspecificas::funcoesDe(db::TdmMain &dm, int funcionario)
{
    // The KV12 keys of the specific functions linked to one employee.
    const db::QueryResult q =
        dm.OpenQuery(QStringLiteral("SELECT KV26_NR_FNCESPEC FROM KV26 WHERE KV26_NR_FUNC = ?"), {funcionario});
    if (!q)
        return db::ReadResult<QList<int>>::failure(q.error);
    QList<int> out;
    for (const QVariantList &row : q.rows)
        out.append(row.value(0).toInt());
    return db::ReadResult<QList<int>>::row(out);
}

db::ExecResult FuncoesEspecificas::liga(db::TdmMain &dm, int funcionario, int funcao, bool ligada)
{
    // Deleting first keeps one link per pair when checked twice.
    QList<db::SqlStatement> statements{
        {QStringLiteral("DELETE FROM KV26 WHERE KV26_NR_FUNC = ? AND KV26_NR_FNCESPEC = ?"), {funcionario, funcao}}};
    // When ligada is false only the delete runs, which removes the link.
    if (ligada)
        statements.append({QStringLiteral("INSERT INTO KV26 (KV26_NR_FUNC, KV26_NR_FNCESPEC) VALUES (?, ?)"),
                           {funcionario, funcao}});
    return dm.ExecBatch(statements);
}

db::ExecResult FuncoesEspecificas::grava(db::TdmMain &dm, TFuncao f)
{
    if (f.numero < 0 || f.numero >= kFuncoesMax)
        return db::ExecResult::failure(QStringLiteral("function number out of range"));
    f.tempo = tempoValido(f.tempo);
    // IsEmptyResult is true when no other specific function has this number. The KV12_AT_COD <> ?
    // test lets a row keep its own number.
    const db::ReadResult<bool> livre = dm.IsEmptyResult(
        QStringLiteral("SELECT KV12_AT_COD FROM KV12 WHERE KV12_BL_ISFNCESPEC = 1 AND KV12_FL_ATALHO = ? AND "
                       "KV12_AT_COD <> ?"),
        {f.numero, f.code});
    if (!livre)
        return db::ExecResult::failure(livre.error);
    if (!livre.value)
        return db::ExecResult::failure(QStringLiteral("function number in use"));
    // Unlike Funcoes::grava, no placeholders are created, so specific numbers may have gaps.
    if (f.code > 0)
        return dm.ExecSQL(QStringLiteral("UPDATE KV12 SET KV12_BL_ACTIVE = ?, KV12_BL_LIBACESSO = ?, KV12_ST_MSG = ?, "
                                         "KV12_NR_TEMPO = ?, KV12_FL_ATALHO = ? WHERE KV12_AT_COD = ?"),
                          {f.ativa ? 1 : 0, f.libAcesso ? 1 : 0, f.mensagem, f.tempo, f.numero, f.code});
    return dm.ExecSQL(QStringLiteral("INSERT INTO KV12 (KV12_BL_ACTIVE, KV12_BL_LIBACESSO, KV12_ST_MSG, KV12_NR_TEMPO, "
                                     "KV12_FL_ATALHO, KV12_BL_ISFNCESPEC) VALUES (?, ?, ?, ?, ?, 1)"),
                      {f.ativa ? 1 : 0, f.libAcesso ? 1 : 0, f.mensagem, f.tempo, f.numero});
}

db::ExecResult FuncoesEspecificas::exclui(db::TdmMain &dm, const QList<int> &codes)
{
    QList<db::SqlStatement> statements;
    for (int code : codes) {
        // Each function's links are removed before its KV12 row, and only rows flagged as specific
        // are deleted.
        statements.append({QStringLiteral("DELETE FROM KV26 WHERE KV26_NR_FNCESPEC = ?"), {code}});
        statements.append({QStringLiteral("DELETE FROM KV12 WHERE KV12_AT_COD = ? AND KV12_BL_ISFNCESPEC = 1"), {code}});
    }
    return dm.ExecBatch(statements);
}

operations::TransferResult FuncoesEspecificas::envia(kernel::TKernel &kernel, db::TdmMain &dm,
                                                     const device::TThreadData &device,
                                                     operations::TransferWindowControl *window)
{
    // The inner join sends only employees with at least one link. Ordering by badge keeps each
    // badge's rows consecutive, which the loop below relies on.
    const db::QueryResult q = dm.OpenQuery(QStringLiteral(
        "SELECT KV02_ST_MATRICULA, KV12_ST_MSG, KV12_NR_TEMPO, KV12_FL_ATALHO FROM KV02, KV12, KV26 "
        "WHERE KV26_NR_FUNC = KV02_AT_COD AND KV26_NR_FNCESPEC = KV12_AT_COD AND KV12_BL_ISFNCESPEC = 1 "
        "ORDER BY KV02_ST_MATRICULA, KV12_FL_ATALHO"));
    if (!q)
        return leituraFalhou(QStringLiteral("envia especificas"), q.error);
    const int ti = device.threadIndex;
    return TransfereLista(kernel, device, kernel::SetorFuncoes, window, kFalhaEnviarFuncoes,
                          [&](const kernel::SFormato &) {
                              QString atual;
                              for (const QVariantList &row : q.rows) {
                                  const QString matricula = row.value(0).toString().trimmed();
                                  // A badge is added only when it differs from the previous row's.
                                  // For example, rows A, A, B add user A once and user B once.
                                  if (matricula != atual && !kernel.AdicionaUsuarioFuncoesEsp(ti, matricula))
                                      return FalhaDispositivo(kernel, ti, kFalhaEnviarFuncoes);
                                  atual = matricula;
                                  const kernel::SFuncaoEx f{row.value(1).toString(), row.value(2).toInt(),
                                                            row.value(3).toInt()};
                                  if (!kernel.AdicionaFuncaoEsp(ti, matricula, f))
                                      return FalhaDispositivo(kernel, ti, kFalhaEnviarFuncoes);
                              }
                              if (!kernel.EnviaFuncoes(ti))
                                  return FalhaDispositivo(kernel, ti, kFalhaEnviarFuncoes);
                              return sucesso(kFuncoesEnviadas);
                          });
}

operations::TransferResult FuncoesEspecificas::recebe(kernel::TKernel &kernel, db::TdmMain &dm,
                                                      const device::TThreadData &device,
                                                      operations::TransferWindowControl *window)
{
    const int ti = device.threadIndex;
    // Each received badge paired with the specific functions the device listed for it.
    QList<std::pair<QString, QList<kernel::SFuncaoEx>>> usuarios;
    operations::TransferResult r = TransfereLista(kernel, device, kernel::SetorFuncoes, window, kFalhaReceberFuncoes,
                                                  [&](const kernel::SFormato &) {
        if (!kernel.RecebeFuncoes(ti))
            return FalhaDispositivo(kernel, ti, kFalhaReceberFuncoes);
        QString matricula;
        // For each badge, ProximaFuncaoEsp is read until false before moving on to the next badge.
        while (kernel.ProximoUsuarioFuncoesEsp(ti, matricula)) {
            QList<kernel::SFuncaoEx> funcoes;
            kernel::SFuncaoEx f;
            while (kernel.ProximaFuncaoEsp(ti, matricula, f))
                funcoes.append(f);
            usuarios.append({matricula, funcoes});
        }
        return sucesso(kFuncoesRecebidas);
    });
    if (!r.ok)
        return r;

    // Everything is replaced or nothing: a failure halfway would leave
    // employees without the functions they had.
    const QString where = QStringLiteral("recebe especificas");
    db::TransactionGuard tx(dm);
    if (!tx.active())
        return naoGravado(where, QStringLiteral("no transaction"));
    // All links and specific functions are removed before anything is inserted, inside the same
    // guard.
    if (const db::ExecResult w = dm.ExecBatch({{QStringLiteral("DELETE FROM KV26"), {}},
                                               {QStringLiteral("DELETE FROM KV12 WHERE KV12_BL_ISFNCESPEC = 1"), {}}});
        !w)
        return naoGravado(where, w.error);
    // Badges with the same message, time and number share one KV12 row. The \x1f separator keeps
    // message "a1" with time 2 apart from message "a" with time 12.
    QHash<QString, int> chaves; // message, time and number -> function key
    for (const auto &[recebida, funcoes] : usuarios) {
        const QString matricula = NormalizaMatricula(recebida.trimmed());
        // A badge that fails MatriculaValida is logged and skipped without stopping the transfer.
        if (!MatriculaValida(matricula)) {
            core::LogError(kClasse, where, QStringLiteral("unreadable badge: ") + recebida);
            continue;
        }
        // A lookup failure ends the write without committing.
        const db::ReadResult<int> pessoa = ChaveDaMatricula(dm, matricula);
        if (!pessoa)
            return naoGravado(where, pessoa.error);
        QSet<int> ligadas;
        for (const kernel::SFuncaoEx &f : funcoes) {
            const QString id = f.Mensagem + QLatin1Char('\x1f') + QString::number(f.Tempo) + QLatin1Char('\x1f')
                               + QString::number(f.Atalho);
            int funcao = chaves.value(id);
            // QHash::value returns 0 for a missing id, so 0 means that function has not been
            // created yet in this run.
            if (funcao == 0) {
                const db::ReadResult<qint64> created = dm.InsertReturningKey(
                    QStringLiteral("INSERT INTO KV12 (KV12_ST_MSG, KV12_NR_TEMPO, KV12_FL_ATALHO, KV12_BL_ACTIVE, "
                                   "KV12_BL_LIBACESSO, KV12_BL_ISFNCESPEC) VALUES (?, ?, ?, 1, 0, 1)"),
                    {f.Mensagem, f.Tempo, f.Atalho}, QStringLiteral("KV12_AT_COD"));
                // A key of zero or less is also treated as failure, even when no error text came
                // back.
                if (!created || created.value <= 0)
                    return naoGravado(where, created.error);
                funcao = int(created.value);
                chaves.insert(id, funcao);
            }
            // Keeps a single link when a badge lists the same function more than once.
            if (ligadas.contains(funcao))
                continue;
            ligadas.insert(funcao);
            if (const db::ExecResult w = dm.ExecSQL(
                    QStringLiteral("INSERT INTO KV26 (KV26_NR_FNCESPEC, KV26_NR_FUNC) VALUES (?, ?)"), {funcao, pessoa.value});
                !w)
                return naoGravado(where, w.error);
        }
    }
    // A failed commit is reported like any other write failure. On success, r keeps its text
    // kFuncoesRecebidas.
    if (const db::ExecResult c = tx.commit(); !c)
        return naoGravado(where, c.error);
    return r;
}

} // namespace q9::masterdata
