/*
 * Keeps a device's self-fired relay activations in KV13 and moves them between the database and
 * the device. TItemAciona is the editable row and converts to the kernel's SAcionamento.
 * AcionamentosStore reads, checks and writes the rows through the shared TdmMain. The send and
 * receive functions run inside operations::ExecutaTransferencia with a request built by
 * requestFor. Sending reads the rows inside the transfer callback, adds them one by one, then
 * sends once; receiving drains the device's whole list before it replaces the rows.
 */
#include "masterdata/acionamentos.h"

#include "core/errorlog.h"
#include "db/tdmmain.h"
#include "device/tthreaddata.h"
#include "kernel/tkernel.h"
#include "masterdata/accessentries.h"

namespace q9::masterdata {

namespace {

const QString kClasse = QStringLiteral("TfrmAcionamentos");

// Drops seconds and milliseconds, so stored times and the duplicate check work per minute:
// 07:30:45 becomes 07:30.
QTime minuteOf(const QTime &t)
{
    return QTime(t.hour(), t.minute());
}

operations::TransferRequest requestFor(const device::TThreadData &device)
{
    operations::TransferRequest request;
    request.deviceCode = device.code;
    request.threadIndex = device.threadIndex;
    request.setor = kernel::SetorAcionamentos;
    // Both transfers set pedeFormatacao; the SFormato passed to their callbacks is not read.
    request.pedeFormatacao = true;
    return request;
}

} // namespace

kernel::SAcionamento TItemAciona::registro() const
{
    kernel::SAcionamento a;
    a.Horario = minuteOf(Horario);
    a.Duracao = Segundos;
    a.Dias = Dias;
    return a;
}

db::ReadResult<QList<TItemAciona>> AcionamentosStore::Carrega(int deviceCode)
{
    // Ordered by time, then by key, so rows at the same minute come out in key order.
    const db::QueryResult q = m_dm.OpenQuery(
        QStringLiteral("SELECT KV13_AT_COD, KV13_HR_HORARIO, KV13_NR_TEMPO, KV13_NR_DIAS FROM KV13 "
                       "WHERE KV13_NR_EQUIP = ? ORDER BY KV13_HR_HORARIO, KV13_AT_COD"),
        {deviceCode});
    if (!q) {
        core::LogError(kClasse, QStringLiteral("Carrega"), q.error);
        return db::ReadResult<QList<TItemAciona>>::failure(q.error);
    }
    QList<TItemAciona> out;
    for (const QVariantList &row : q.rows)
        out.append({row.value(0).toInt(), row.value(1).toTime(), row.value(2).toInt(), DiasDeBits(row.value(3).toInt())});
    return db::ReadResult<QList<TItemAciona>>::row(out);
}

AcionamentosStore::Gravacao AcionamentosStore::Grava(int deviceCode, const TItemAciona &item)
{
    Gravacao g;
    // Refused before any query: the duration must be 1 to 255 and the time must be valid;
    // duplicado stays false on this refusal.
    if (item.Segundos < 1 || item.Segundos > 255 || !item.Horario.isValid()) {
        g.result = db::ExecResult::failure(QStringLiteral("activation out of range"));
        return g;
    }
    const QTime horario = minuteOf(item.Horario);
    // Looks for another row of the same device at the same minute with the same duration;
    // excluding item.Code lets an edited row match itself without being refused.
    const db::QueryResult same = m_dm.OpenQuery(
        QStringLiteral("SELECT KV13_AT_COD FROM KV13 WHERE KV13_HR_HORARIO = ? AND KV13_NR_TEMPO = ? AND "
                       "KV13_NR_EQUIP = ? AND KV13_AT_COD <> ?"),
        {horario, item.Segundos, deviceCode, item.Code});
    if (!same) {
        g.result = db::ExecResult::failure(same.error);
        return g;
    }
    // Only this refusal sets duplicado, so callers can tell it from a database error, which
    // returns the query's error unlogged.
    if (!same.isEmpty()) {
        g.duplicado = true;
        g.result = db::ExecResult::failure(kAcionamentoDuplicado);
        return g;
    }
    const int dias = BitsDeDias(item.Dias);
    // Code 0 inserts a new row; any other code updates that key and leaves its KV13_NR_EQUIP
    // unchanged.
    g.result = item.Code == 0
                   ? m_dm.ExecSQL(QStringLiteral("INSERT INTO KV13 (KV13_HR_HORARIO, KV13_NR_DIAS, KV13_NR_TEMPO, "
                                                 "KV13_NR_EQUIP) VALUES (?, ?, ?, ?)"),
                                  {horario, dias, item.Segundos, deviceCode})
                   : m_dm.ExecSQL(QStringLiteral("UPDATE KV13 SET KV13_HR_HORARIO = ?, KV13_NR_DIAS = ?, "
                                                 "KV13_NR_TEMPO = ? WHERE KV13_AT_COD = ?"),
                                  {horario, dias, item.Segundos, item.Code});
    return g;
}

db::ExecResult AcionamentosStore::Exclui(const QList<int> &codes)
{
    QList<db::SqlStatement> statements;
    // One delete per key, all sent in a single batch; a key not in KV13 deletes nothing.
    for (int code : codes)
        statements.append({QStringLiteral("DELETE FROM KV13 WHERE KV13_AT_COD = ?"), {code}});
    return m_dm.ExecBatch(statements);
}

db::ExecResult AcionamentosStore::Copia(int sourceCode, int targetCode)
{
    // The delete runs before the insert, so the target ends with only the source's rows; day mask,
    // duration and time are copied as stored.
    return m_dm.ExecBatch({
        {QStringLiteral("DELETE FROM KV13 WHERE KV13_NR_EQUIP = ?"), {targetCode}},
        {QStringLiteral("INSERT INTO KV13 (KV13_NR_EQUIP, KV13_NR_DIAS, KV13_NR_TEMPO, KV13_HR_HORARIO) "
                        "SELECT ?, KV13_NR_DIAS, KV13_NR_TEMPO, KV13_HR_HORARIO FROM KV13 WHERE KV13_NR_EQUIP = ?"),
         {targetCode, sourceCode}},
    });
}

db::ExecResult AcionamentosStore::Substitui(int deviceCode, const QList<kernel::SAcionamento> &items)
{
    // The delete comes first so the received list replaces the rows rather than adding to them; an
    // empty list leaves the device with no rows.
    QList<db::SqlStatement> statements{{QStringLiteral("DELETE FROM KV13 WHERE KV13_NR_EQUIP = ?"), {deviceCode}}};
    for (const kernel::SAcionamento &a : items)
        statements.append({QStringLiteral("INSERT INTO KV13 (KV13_HR_HORARIO, KV13_NR_DIAS, KV13_NR_TEMPO, "
                                          "KV13_NR_EQUIP) VALUES (?, ?, ?, ?)"),
                           {minuteOf(a.Horario), BitsDeDias(a.Dias), a.Duracao, deviceCode}});
    return m_dm.ExecBatch(statements);
}

operations::TransferResult EnviaAcionamentosAbertos(kernel::TKernel &kernel, int ti, const QList<TItemAciona> &items)
{
    operations::TransferResult r;
    // The failure text is set up front so every early return carries it; only the full path swaps
    // it for the success text.
    r.texto = kFalhaEnviarAcionamentos;
    for (const TItemAciona &a : items)
        if (!kernel.AdicionaAcionamento(ti, a.registro())) {
            r.erro = kernel.UltimoErro(ti);
            return r;
        }
    if (!kernel.EnviaAcionamentos(ti)) {
        r.erro = kernel.UltimoErro(ti);
        return r;
    }
    r.ok = true;
    r.texto = kAcionamentosEnviados;
    return r;
}

operations::TransferResult EnviaAcionamentos(kernel::TKernel &kernel, db::TdmMain &dm,
                                             const device::TThreadData &device,
                                             operations::TransferWindowControl *window)
{
    return operations::ExecutaTransferencia(kernel, requestFor(device), window, [&](const kernel::SFormato &) {
        // The rows are read inside the callback, so they are the ones current when the transfer
        // runs; a read failure returns the failure text with no kernel error.
        const db::ReadResult<QList<TItemAciona>> items = AcionamentosStore(dm).Carrega(device.code);
        if (!items) {
            operations::TransferResult r;
            r.texto = kFalhaEnviarAcionamentos;
            return r;
        }
        return EnviaAcionamentosAbertos(kernel, device.threadIndex, items.value);
    });
}

operations::TransferResult RecebeAcionamentos(kernel::TKernel &kernel, db::TdmMain &dm,
                                              const device::TThreadData &device,
                                              operations::TransferWindowControl *window)
{
    const int ti = device.threadIndex;
    return operations::ExecutaTransferencia(kernel, requestFor(device), window, [&](const kernel::SFormato &) {
        operations::TransferResult r;
        r.texto = kFalhaReceberAcionamentos;
        if (!kernel.RecebeAcionamentos(ti)) {
            r.erro = kernel.UltimoErro(ti);
            return r;
        }
        QList<kernel::SAcionamento> items;
        // Collects records until ProximoAcionamento returns false; the database is written only
        // after RecebeAcionamentos succeeded.
        for (kernel::SAcionamento a; kernel.ProximoAcionamento(ti, a);)
            items.append(a);
        // A write failure is logged, and the result carries only the failure text, with no kernel
        // error.
        if (const db::ExecResult w = AcionamentosStore(dm).Substitui(device.code, items); !w) {
            core::LogError(kClasse, QStringLiteral("RecebeAcionamentos"), w.error);
            return r;
        }
        r.ok = true;
        r.texto = kAcionamentosRecebidos;
        return r;
    });
}

} // namespace q9::masterdata
