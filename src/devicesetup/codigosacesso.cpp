/*
 * Reads, sends and receives the security codes of an IP access device through kernel interface
 * kInterfaceIp, storing each result in the device record at index 0. LeCodigosAcesso retries
 * selection and reception without a transfer window or operation. EnviaCodigosAcesso and
 * RecebeCodigosAcesso run through ExecutaComando and then turn a device success into a failure,
 * with a new message, when the database write fails.
 */
#include "devicesetup/codigosacesso.h"

#include "config/configexchange.h"
#include "core/errorlog.h"
#include "devicesetup/controlador.h"
#include "devicesetup/devicejob.h"

namespace q9::devicesetup {

namespace {

// False (logged) when the database kept the old codes.
bool grava(db::TdmMain &dm, const device::TThreadData &device, const ListaCodigos &codigos)
{
    // Writing through a local copy leaves the caller's const device untouched.
    device::TThreadData copia = device;
    const db::ExecResult r = copia.GravaFacility(dm, 0, codigos.codigos());
    if (!r.ok)
        core::LogError(QStringLiteral("TfrmPravo"), r.error);
    return r.ok;
}

} // namespace

QString NomeModeloAcesso(int modelo)
{
    // Any model other than ModeloSenvia is named Pravo.
    return modelo == kernel::ModeloSenvia ? QStringLiteral("Senvia") : QStringLiteral("Pravo");
}

std::optional<ListaCodigos> LeCodigosAcesso(kernel::TKernel &kernel, db::TdmMain &dm, const device::TThreadData &device)
{
    // Each attempt selects the device again; the first successful reception ends the loop.
    for (int tentativa = 0; tentativa < kTentativasLeitura; ++tentativa) {
        kernel::SCodigosSeguranca recebidos;
        if (SelecionaEquipamento(kernel, device) && kernel.RecebeInterface(device.threadIndex, kInterfaceIp, recebidos)) {
            const ListaCodigos lista = ListaCodigos::deRecebidos(recebidos);
            // The write result is ignored here, so the codes read are returned even when the
            // database kept the old ones.
            grava(dm, device, lista);
            return lista;
        }
    }
    return std::nullopt;
}

operations::TransferResult EnviaCodigosAcesso(kernel::TKernel &kernel, db::TdmMain &dm,
                                              const device::TThreadData &device, const ListaCodigos &codigos,
                                              operations::TransferWindowControl *window)
{
    operations::TransferResult r = ExecutaComando(
        kernel, device, window,
        [&] { return kernel.EnviaInterface(device.threadIndex, kInterfaceIp, codigos.paraEnvio()); },
        kInformacoesEnviadas, kFalhaEnviarCodigosLeitora);
    // The database is written only after a successful send; a failed send leaves the record alone.
    if (r.ok && !grava(dm, device, codigos)) {
        r.ok = false;
        // The device already holds the new codes, but the database does not.
        r.texto = config::kEnviadoNaoGravado;
    }
    return r;
}

operations::TransferResult RecebeCodigosAcesso(kernel::TKernel &kernel, db::TdmMain &dm,
                                               const device::TThreadData &device, ListaCodigos &codigos,
                                               operations::TransferWindowControl *window)
{
    kernel::SCodigosSeguranca recebidos;
    operations::TransferResult r = ExecutaComando(
        kernel, device, window, [&] { return kernel.RecebeInterface(device.threadIndex, kInterfaceIp, recebidos); },
        kInformacoesRecebidas, kFalhaReceberCodigos);
    // On a failed reception `codigos` keeps the caller's values.
    if (!r.ok)
        return r;
    // Replaced before the write, so the caller sees the received codes even when saving fails.
    codigos = ListaCodigos::deRecebidos(recebidos);
    if (!grava(dm, device, codigos)) {
        r.ok = false;
        r.texto = config::kRecebidoNaoGravado;
    }
    return r;
}

} // namespace q9::devicesetup
