/*
 * Keeps the holidays of KV05 and exchanges them with a device. lista reads them by date, and grava
 * saves one while refusing a date another row already holds. envia sends every date in
 * SetorFeriados through TransfereLista. recebe collects the device's dates during the transfer and
 * writes only the new ones afterwards, each with a generated description. Dates are normalized by
 * noAno2000 both when saved and when received, so the two paths compare the same form.
 */
#include "masterdata/feriados.h"

#include "config/configexchange.h"
#include "core/errorlog.h"
#include "db/tdmmain.h"
#include "device/tthreaddata.h"
#include "kernel/tkernel.h"
#include "masterdata/listexchange.h"

#include <QSet>

namespace q9::masterdata {

namespace {
const QString kClasse = QStringLiteral("TfrmFeriados");
}

db::ReadResult<QList<TFeriado>> Feriados::lista(db::TdmMain &dm)
{
    const db::QueryResult q = dm.OpenQuery(
        QStringLiteral("SELECT KV05_AT_COD, KV05_DT_FERIADO, KV05_ST_DESC FROM KV05 ORDER BY KV05_DT_FERIADO"));
    if (!q)
        return db::ReadResult<QList<TFeriado>>::failure(q.error);
    QList<TFeriado> out;
    // The row indexes follow the SELECT's column order.
    for (const QVariantList &row : q.rows)
        out.append({row.value(0).toInt(), row.value(1).toDate(), row.value(2).toString()});
    return db::ReadResult<QList<TFeriado>>::row(out);
}

Feriados::Gravacao Feriados::grava(db::TdmMain &dm, int code, const QDate &data, const QString &descricao)
{
    const QString desc = descricao.trimmed();
    // An empty description or an invalid date writes nothing and needs no query.
    if (desc.isEmpty() || !data.isValid())
        return Gravacao::Ignorado;
    const QDate dia = noAno2000(data);
    const db::ReadResult<bool> livre = dm.IsEmptyResult(
        QStringLiteral("SELECT KV05_AT_COD FROM KV05 WHERE KV05_DT_FERIADO = ? AND KV05_AT_COD <> ?"), {dia, code});
    if (!livre)
        return Gravacao::Falha;
    if (!livre.value)
        return Gravacao::Duplicado;
    // A positive code updates that row; otherwise a new row is inserted.
    const db::ExecResult w =
        code > 0 ? dm.ExecSQL(QStringLiteral("UPDATE KV05 SET KV05_DT_FERIADO = ?, KV05_ST_DESC = ? WHERE KV05_AT_COD = ?"),
                              {dia, desc, code})
                 : dm.ExecSQL(QStringLiteral("INSERT INTO KV05 (KV05_DT_FERIADO, KV05_ST_DESC) VALUES (?, ?)"), {dia, desc});
    return w ? Gravacao::Gravado : Gravacao::Falha;
}

operations::TransferResult Feriados::envia(kernel::TKernel &kernel, db::TdmMain &dm, const device::TThreadData &device,
                                           operations::TransferWindowControl *window)
{
    const db::ReadResult<QList<TFeriado>> rows = lista(dm);
    // A read failure returns the send-failure text without opening a transfer.
    if (!rows) {
        operations::TransferResult r;
        r.texto = kFalhaEnvioFeriados;
        return r;
    }
    const int ti = device.threadIndex;
    return TransfereLista(kernel, device, kernel::SetorFeriados, window, kFalhaEnvioFeriados,
                          [&](const kernel::SFormato &) {
                              for (const TFeriado &f : rows.value) {
                                  // The first date the device refuses stops the send with the
                                  // device's error, before EnviaFeriados.
                                  if (!kernel.AdicionaFeriado(ti, f.data))
                                      return FalhaDispositivo(kernel, ti, kFalhaEnvioFeriados);
                              }
                              if (!kernel.EnviaFeriados(ti))
                                  return FalhaDispositivo(kernel, ti, kFalhaEnvioFeriados);
                              operations::TransferResult r;
                              r.ok = true;
                              r.texto = kFeriadosEnviados;
                              return r;
                          }, false);
}

operations::TransferResult Feriados::recebe(kernel::TKernel &kernel, db::TdmMain &dm,
                                            const device::TThreadData &device,
                                            operations::TransferWindowControl *window)
{
    const int ti = device.threadIndex;
    QList<QDate> dias;
    // The callback only collects the dates. The database is written after the transfer has closed
    // with success.
    operations::TransferResult r = TransfereLista(kernel, device, kernel::SetorFeriados, window,
                                                  kFalhaReceberFeriados, [&](const kernel::SFormato &) {
        if (!kernel.RecebeFeriados(ti))
            return FalhaDispositivo(kernel, ti, kFalhaReceberFeriados);
        QDate d;
        while (kernel.ProximoFeriado(ti, d))
            dias.append(noAno2000(d));
        operations::TransferResult ok;
        ok.ok = true;
        return ok;
    }, false);
    if (!r.ok)
        return r;

    auto stored = [&](const QString &error) {
        core::LogError(kClasse, QStringLiteral("recebe"), error);
        operations::TransferResult f;
        f.texto = config::kRecebidoNaoGravado;
        return f;
    };
    const db::ReadResult<QList<TFeriado>> known = lista(dm);
    if (!known)
        return stored(known.error);
    QSet<QDate> datas;
    QSet<QString> nomes;
    // Known dates and descriptions are collected so that new dates are skipped and generated names
    // never clash with existing ones.
    for (const TFeriado &f : known.value) {
        datas.insert(f.data);
        nomes.insert(f.descricao);
    }
    QList<db::SqlStatement> inserts;
    int n = 1;
    for (const QDate &d : std::as_const(dias)) {
        if (!d.isValid() || datas.contains(d))
            continue;
        // The date is added at once, so a date the device returns twice is inserted once.
        datas.insert(d);
        // n only grows, so each new holiday takes the next unused suffix. For example, with
        // suffixes 1 and 2 taken, the new dates get 3 and then 4.
        while (nomes.contains(kNomeFeriadoRecebido + QString::number(n)))
            ++n;
        const QString nome = kNomeFeriadoRecebido + QString::number(n);
        nomes.insert(nome);
        inserts.append({QStringLiteral("INSERT INTO KV05 (KV05_DT_FERIADO, KV05_ST_DESC) VALUES (?, ?)"), {d, nome}});
    }
    // A write failure is logged under the class name and returns ok=false with the "received, not
    // saved" text.
    if (const db::ExecResult w = dm.ExecBatch(inserts); !w)
        return stored(w.error);
    // The success result of the transfer is reused and gets its text here.
    r.texto = kFeriadosRecebidos;
    return r;
}

} // namespace q9::masterdata
