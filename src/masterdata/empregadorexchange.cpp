/*
 * Moves the employer record between a device and the database. MontaEmpregador turns a TEmpresa
 * into the device record. EnviaEmpregador validates it, sends it inside ExecutaTransferencia, and
 * then stores it under the chosen employer's code. RecebeEmpregador reads the record from the
 * device and stores it, with the employer found by document. StoreEmpregador normalizes the fields
 * and writes the KV04 row, the device's place in KV21 and its KV07 link before one commit. Each of
 * its failures is logged under "StoreEmpregador".
 */
#include "masterdata/empregadorexchange.h"

#include "config/configexchange.h"
#include "core/errorlog.h"
#include "core/notifier.h"
#include "db/tdmmain.h"
#include "device/tthreaddata.h"
#include "kernel/tkernel.h"
#include "masterdata/documentrules.h"
#include "masterdata/employerservice.h"

namespace q9::masterdata {

namespace {

constexpr int kDocCpf = 49;  // '1'
constexpr int kDocCnpj = 50; // '2'

// Every error path of StoreEmpregador goes through here, so each refusal is both logged and
// returned.
db::ReadResult<int> failed(const QString &error)
{
    core::LogError(QStringLiteral("StoreEmpregador"), error);
    return db::ReadResult<int>::failure(error);
}

// The employer needs no memory format; the device is addressed by its number.
operations::TransferRequest pedidoEmpregador(const device::TThreadData &device)
{
    operations::TransferRequest request;
    request.deviceCode = device.code;
    request.threadIndex = device.threadIndex;
    request.leFormato = false;
    return request;
}

// Only separators and spaces go; unlike the CEI, the document is not padded.
QString documentDigits(const QString &doc)
{
    return SemSeparadores(doc).remove(QLatin1Char(' '));
}

} // namespace

kernel::SEmpregador MontaEmpregador(const TEmpresa &empresa, const QString &local)
{
    kernel::SEmpregador e;
    // Any TipoDoc other than PessoaJuridica is sent as the CPF code.
    e.TipoDocumento = empresa.TipoDoc == PessoaJuridica ? kDocCnpj : kDocCpf;
    e.Documento = empresa.Documento;
    e.Cei = empresa.Cei;
    e.RazaoSocial = empresa.Name;
    // The place is trimmed and cut to 100 characters, the same rule the KV21 write applies.
    e.Local = local.trimmed().left(100);
    return e;
}

db::ReadResult<int> StoreEmpregador(db::TdmMain &dm, const device::TThreadData &device,
                                    const kernel::SEmpregador &e, int empresaCode)
{
    const QString documento = documentDigits(e.Documento);
    const QString cei = PreencheZeros(documentDigits(e.Cei), 12);
    const QString nome = e.RazaoSocial.simplified().left(150);
    // Any document type other than kDocCnpj is stored as PessoaFisica.
    const int tipo = e.TipoDocumento == kDocCnpj ? PessoaJuridica : PessoaFisica;
    // A device may hold anything; what does not fit the columns is refused
    // before a half-written store.
    if (documento.size() > 18 || !SoDigitos(documento) || cei.size() > 12 || !SoDigitos(cei))
        return failed(QStringLiteral("employer document or CEI does not fit"));

    db::TransactionGuard tx(dm);
    // Without an active transaction nothing is written, so the three writes below are either
    // committed together or not at all.
    if (!tx.active())
        return failed(QStringLiteral("no transaction"));

    int code = empresaCode;
    // With no code from the caller, the employer is looked up by the cleaned document.
    if (code <= 0) {
        const db::ReadResult<QVariant> found = dm.QueryValue(
            QStringLiteral("SELECT KV04_AT_COD FROM KV04 WHERE KV04_ST_DOCUMENTO = ?"), {documento});
        if (!found)
            return failed(found.error);
        code = found.found ? found.value.toInt() : 0;
    }
    if (code <= 0) {
        const db::ReadResult<QVariant> max = dm.QueryValue(QStringLiteral("SELECT MAX(KV04_ST_NUMERO) FROM KV04"));
        if (!max)
            return failed(max.error);
        // The next number is MAX plus one. For example, "000041" gives 42, stored as "000042". An
        // empty table gives NULL, and a text that does not parse gives toInt's 0, so both start at
        // 1.
        const int next = (max.found && !max.value.isNull() ? max.value.toString().toInt() : 0) + 1;
        // Numbers are six digits, so 999999 is the last one that can be given.
        if (next > 999999)
            return failed(QStringLiteral("no free employer number"));
        const db::ReadResult<qint64> key = dm.InsertReturningKey(
            QStringLiteral("INSERT INTO KV04 (KV04_ST_NUMERO, KV04_ST_EMPRESA, KV04_ST_DOCUMENTO, KV04_ST_CEI, "
                           "KV04_NR_TIPODOC) VALUES (?, ?, ?, ?, ?)"),
            {PreencheZeros(QString::number(next), 6), nome, documento, cei, tipo}, QStringLiteral("KV04_AT_COD"));
        if (!key || key.value <= 0)
            return failed(key.error.isEmpty() ? QStringLiteral("no key for the employer") : key.error);
        code = int(key.value);
    } else {
        // An existing row keeps its number; the other columns are overwritten with the device's
        // data.
        const db::ExecResult w = dm.ExecSQL(
            QStringLiteral("UPDATE KV04 SET KV04_ST_EMPRESA = ?, KV04_ST_DOCUMENTO = ?, KV04_ST_CEI = ?, "
                           "KV04_NR_TIPODOC = ? WHERE KV04_AT_COD = ?"),
            {nome, documento, cei, tipo, code});
        if (!w)
            return failed(w.error);
    }
    // KV21 is keyed by the device's configKey, while the KV07 link below uses device.code.
    const db::ExecResult local = dm.ExecSQL(QStringLiteral("UPDATE KV21 SET KV21_ST_LOCAL = ? WHERE KV21_AT_COD = ?"),
                                            {e.Local.trimmed().left(100), device.configKey});
    if (!local)
        return failed(local.error);
    const db::ExecResult link = VinculaEmpresa(dm, device.code, code);
    if (!link)
        return failed(link.error);
    if (const db::ExecResult c = tx.commit(); !c)
        return failed(c.error);
    return db::ReadResult<int>::row(code);
}

// A missing row passes through as found=false and an error passes through unchanged; only a found
// value is trimmed.
db::ReadResult<QString> LocalDoEquipamento(db::TdmMain &dm, const device::TThreadData &device)
{
    const db::ReadResult<QString> r = dm.QueryText(
        QStringLiteral("SELECT KV21_ST_LOCAL FROM KV21 WHERE KV21_AT_COD = ?"), {device.configKey});
    if (!r)
        return r;
    return r.found ? db::ReadResult<QString>::row(r.value.trimmed()) : r;
}

// The three refusals (no employer, blank name, blank place) each show a box and return ok=false
// with that text, before any transfer starts.
operations::TransferResult EnviaEmpregador(kernel::TKernel &kernel, db::TdmMain &dm,
                                       const device::TThreadData &device, const TEmpresa *empresa,
                                       const QString &local, operations::TransferWindowControl *window)
{
    operations::TransferResult refused;
    if (!empresa) {
        core::fncMensagem(kSelecioneEmpresa, core::BoxKind::InfoOk);
        refused.texto = kSelecioneEmpresa;
        return refused;
    }
    const kernel::SEmpregador e = MontaEmpregador(*empresa, local);
    if (e.RazaoSocial.trimmed().isEmpty()) {
        core::fncMensagem(kDadosInconsistentes, core::BoxKind::WarningOk);
        refused.texto = kDadosInconsistentes;
        return refused;
    }
    if (e.Local.isEmpty()) {
        core::fncMensagem(kLocalInvalido, core::BoxKind::WarningOk);
        refused.texto = kLocalInvalido;
        return refused;
    }
    const operations::TransferRequest request = pedidoEmpregador(device);
    return operations::ExecutaTransferencia(kernel, request, window, [&](const kernel::SFormato &) {
        operations::TransferResult r;
        // A device failure fills the error code, text and description and returns before any
        // database write.
        if (!device::SelecionaEquipamento(kernel, device) || !kernel.EnviaEmpregador(device.threadIndex, e)) {
            r.erro = kernel.UltimoErro(device.threadIndex);
            r.texto = kFalhaEnviarEmpregador;
            r.detalhe = kernel::TKernel::DescricaoErro(r.erro);
            return r;
        }
        // The employer chosen is the one linked, even when another row
        // shares its document.
        const db::ReadResult<int> stored = StoreEmpregador(dm, device, e, empresa->Code);
        // The device already holds the data here, so a store failure yields ok=false with the
        // "sent, not saved" text.
        r.ok = stored.ok;
        r.texto = stored.ok ? kEmpregadorEnviado : config::kEnviadoNaoGravado;
        return r;
    });
}

// The record is stored with no employer code, so StoreEmpregador matches it by document or creates
// a new employer.
operations::TransferResult RecebeEmpregador(kernel::TKernel &kernel, db::TdmMain &dm,
                                        const device::TThreadData &device,
                                        operations::TransferWindowControl *window, kernel::SEmpregador *recebido)
{
    const operations::TransferRequest request = pedidoEmpregador(device);
    bool inconsistent = false;
    operations::TransferResult result =
        operations::ExecutaTransferencia(kernel, request, window, [&](const kernel::SFormato &) {
            operations::TransferResult r;
            kernel::SEmpregador e;
            if (!device::SelecionaEquipamento(kernel, device) || !kernel.RecebeEmpregador(device.threadIndex, e)) {
                r.erro = kernel.UltimoErro(device.threadIndex);
                // Unlike the send path, a receive failure sets no detalhe.
                r.texto = kFalhaReceberEmpregador;
                return r;
            }
            // `recebido` is filled before the consistency check, so the caller sees what the
            // device returned even when it is refused.
            if (recebido)
                *recebido = e;
            // Only a record whose name and place are both blank is refused, and nothing is stored.
            if (e.RazaoSocial.trimmed().isEmpty() && e.Local.trimmed().isEmpty()) {
                inconsistent = true;
                r.texto = kDadosInconsistentesReceber;
                return r;
            }
            const db::ReadResult<int> stored = StoreEmpregador(dm, device, e);
            r.ok = stored.ok;
            r.texto = stored.ok ? kEmpregadorRecebido : config::kRecebidoNaoGravado;
            return r;
        });
    // The warning waits until the operation is closed: a box must not hold the channel.
    if (inconsistent)
        core::fncMensagem(kDadosInconsistentesReceber, core::BoxKind::WarningOk);
    return result;
}

} // namespace q9::masterdata
