/*
 * Reads and rewrites a device's memory format through the kernel, each inside one transfer
 * operation. Both entry points first select the device, then run ExecutaTransferencia with a
 * callback that talks to the device by its threadIndex and stores the returned format through
 * grava. RecebeFormatoAtual only reads the record count and format. FormataEquipamento checks the
 * fit, counts records, sends the new layout, reads it back and stores it, and its estado records
 * the step where it stopped; texto turns that estado into the user's message.
 */
#include "devicesetup/formatacao.h"

#include "config/configexchange.h"
#include "core/errorlog.h"
#include "devicesetup/devicejob.h"

namespace q9::devicesetup {

namespace {
const QString kClasse = QStringLiteral("TfrmWizFormat");

// Works on a copy, so the caller's const device is left as it is; a failure is logged under
// kClasse with the device code and returned as false.
bool grava(db::TdmMain &dm, const device::TThreadData &device, const kernel::SFormato &formato)
{
    device::TThreadData copia = device;
    const db::ExecResult r = copia.GravaFormato(dm, formato);
    if (!r.ok)
        core::LogError(kClasse, r.error, QStringLiteral("Equipamento %1").arg(device.code));
    return r.ok;
}
} // namespace

FormatoAtual RecebeFormatoAtual(kernel::TKernel &kernel, db::TdmMain &dm, const device::TThreadData &device,
                                operations::TransferWindowControl *window)
{
    FormatoAtual atual;
    if (!SelecionaEquipamento(kernel, device))
        return atual;
    operations::ExecutaTransferencia(kernel, PedidoTransferencia(device), window, [&](const kernel::SFormato &) {
        operations::TransferResult r;
        const int ti = device.threadIndex;
        // The && chain stops at the first failure, so atual.ok is true only when count, format and
        // storage all succeeded; if the callback never runs, ok stays false.
        r.ok = kernel.QuantidadeRegistros(ti, atual.registros) && kernel.RecebeFormato(ti, atual.formato)
               && grava(dm, device, atual.formato);
        atual.ok = r.ok;
        return r;
    });
    return atual;
}

QString ResultadoFormatacao::texto() const
{
    switch (estado) {
    case Formatado: return kFormatacaoExecutada;
    case ExcedeLimite: return kExcedeLimite;
    case ContagemFalhou: return kSemComunicacao;
    case ComRegistros: return kExistemRegistros;
    case Recusado: return kFalhaEnviarFormatacao;
    case NaoConfirmado: return kFalhaReceberFormatacao;
    // NaoGravado falls through to the shared sent-but-not-stored text.
    case NaoGravado: break;
    }
    return config::kEnviadoNaoGravado;
}

ResultadoFormatacao FormataEquipamento(kernel::TKernel &kernel, db::TdmMain &dm, const device::TThreadData &device,
                                       const TamanhosSetores &tamanhos, operations::TransferWindowControl *window)
{
    ResultadoFormatacao out;
    // Checked before touching the device, so a layout that does not fit sends nothing.
    if (FormatLayout::livre(tamanhos) < 0) {
        out.estado = ResultadoFormatacao::ExcedeLimite;
        return out;
    }
    const kernel::SFormato novo = FormatLayout::monta(tamanhos, device.configuration.Modelo);
    if (!SelecionaEquipamento(kernel, device)) {
        out.estado = ResultadoFormatacao::ContagemFalhou;
        return out;
    }
    // Preset so that an operation ending without running the callback reports a failed count.
    out.estado = ResultadoFormatacao::ContagemFalhou;
    operations::ExecutaTransferencia(kernel, PedidoTransferencia(device), window, [&](const kernel::SFormato &) {
        const int ti = device.threadIndex;
        operations::TransferResult r;
        if (!kernel.QuantidadeRegistros(ti, out.registros)) {
            out.estado = ResultadoFormatacao::ContagemFalhou;
            return r;
        }
        // Formatting with records present would erase them, so any count above zero stops before
        // anything is sent.
        if (out.registros > 0) {
            out.estado = ResultadoFormatacao::ComRegistros;
            return r;
        }
        if (!kernel.FormataEquipamento(ti, novo)) {
            out.estado = ResultadoFormatacao::Recusado;
            return r;
        }
        if (!kernel.RecebeFormato(ti, out.formato)) {
            out.estado = ResultadoFormatacao::NaoConfirmado;
            return r;
        }
        // The operation succeeds only when the format was stored; NaoGravado still counts as
        // formatado().
        out.estado = grava(dm, device, out.formato) ? ResultadoFormatacao::Formatado : ResultadoFormatacao::NaoGravado;
        r.ok = out.estado == ResultadoFormatacao::Formatado;
        return r;
    });
    return out;
}

} // namespace q9::devicesetup
