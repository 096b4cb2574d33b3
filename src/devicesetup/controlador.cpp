/*
 * Sends and receives one concentrator controller's settings and security codes, and stores a
 * controller's description. Each transfer is two device calls, made inside the transfer frame
 * after the RS-485 selection. falhaEquipamento builds a failure that carries the device's last
 * error code. grava turns a failed database write into a logged failure with a "not stored" text.
 * Each transfer works on a copy of the device record, because its Grava methods are called on a
 * non-const object.
 */
#include "devicesetup/controlador.h"

#include "config/configexchange.h"
#include "core/errorlog.h"
#include "db/tdmmain.h"
#include "devicesetup/devicejob.h"

namespace q9::devicesetup {

namespace {

// The class name under which this file logs its failures.
const QString kClasse = QStringLiteral("TfrmControlador");

// A failure result carrying the kernel's last error for that thread and the given text. `ok` is
// left at the result's default.
operations::TransferResult falhaEquipamento(kernel::TKernel &kernel, int threadIndex, const QString &texto)
{
    operations::TransferResult r;
    r.erro = kernel.UltimoErro(threadIndex);
    r.texto = texto;
    return r;
}

// True when stored; a failure is logged and the text says the device has it.
bool grava(const db::ExecResult &r, operations::TransferResult &out, const QString &naoGravado)
{
    if (r.ok)
        return true;
    core::LogError(kClasse, r.error);
    out.ok = false;
    out.texto = naoGravado;
    return false;
}

} // namespace

operations::TransferResult EnviaControladorEquipamento(kernel::TKernel &kernel, db::TdmMain &dm,
                                                       const device::TThreadData &device, int index,
                                                       const kernel::SControlador &controlador,
                                                       const ListaCodigos &codigos,
                                                       operations::TransferWindowControl *window)
{
    // The index (0-7) and the selection are checked before the transfer frame runs. Either failure
    // returns at once with the send-settings failure text.
    if (index < 0 || index >= 8 || !SelecionaEquipamento(kernel, device))
        return falhaEquipamento(kernel, device.threadIndex, kFalhaEnviarConfiguracoes);
    device::TThreadData copia = device;
    return operations::ExecutaTransferencia(kernel, PedidoTransferencia(device), window, [&](const kernel::SFormato &) {
        const int ti = device.threadIndex;
        // The device numbers controllers from 1 and the database from 0, so index 0 travels as
        // controller 1.
        if (!kernel.EnviaControlador(ti, index + 1, controlador))
            return falhaEquipamento(kernel, ti, kFalhaEnviarConfiguracoes);
        operations::TransferResult r;
        // The settings are stored as soon as the device took them, before the codes are sent. A
        // later failure with the codes therefore leaves the database matching the device.
        if (!grava(copia.GravaControlador(dm, index, controlador), r, config::kEnviadoNaoGravado))
            return r;
        if (!kernel.EnviaInterface(ti, index + 1, codigos.paraEnvio()))
            return falhaEquipamento(kernel, ti, kFalhaEnviarCodigos);
        if (!grava(copia.GravaFacility(dm, index, codigos.codigos()), r, config::kEnviadoNaoGravado))
            return r;
        r.ok = true;
        r.texto = kInformacoesEnviadas;
        return r;
    });
}

operations::TransferResult RecebeControladorEquipamento(kernel::TKernel &kernel, db::TdmMain &dm,
                                                        const device::TThreadData &device, int index,
                                                        kernel::SControlador &controlador, ListaCodigos &codigos,
                                                        operations::TransferWindowControl *window)
{
    if (index < 0 || index >= 8 || !SelecionaEquipamento(kernel, device))
        return falhaEquipamento(kernel, device.threadIndex, kFalhaReceberConfiguracoes);
    device::TThreadData copia = device;
    return operations::ExecutaTransferencia(kernel, PedidoTransferencia(device), window, [&](const kernel::SFormato &) {
        const int ti = device.threadIndex;
        kernel::SControlador recebido;
        if (!kernel.RecebeControlador(ti, index + 1, recebido))
            return falhaEquipamento(kernel, ti, kFalhaReceberConfiguracoes);
        kernel::SCodigosSeguranca recebidos;
        if (!kernel.RecebeInterface(ti, index + 1, recebidos))
            return falhaEquipamento(kernel, ti, kFalhaReceberCodigos);
        const ListaCodigos lista = ListaCodigos::deRecebidos(recebidos);
        operations::TransferResult r;
        // Both halves or neither: one transaction.
        db::TransactionGuard tx(dm);
        // Each write runs only if the one before it succeeded, and the commit comes last. A guard
        // that did not start a transaction forces a failure before anything is written.
        if (!grava(tx.active() ? copia.GravaControlador(dm, index, recebido)
                               : db::ExecResult::failure(QStringLiteral("no transaction")),
                   r, config::kRecebidoNaoGravado)
            || !grava(copia.GravaFacility(dm, index, lista.codigos()), r, config::kRecebidoNaoGravado)
            || !grava(tx.commit(), r, config::kRecebidoNaoGravado))
            return r;
        // The caller's outputs change only after the commit. After any failure they keep their
        // previous values.
        controlador = recebido;
        codigos = lista;
        r.ok = true;
        r.texto = kInformacoesRecebidas;
        return r;
    });
}

db::ExecResult GravaDescricaoControlador(db::TdmMain &dm, int deviceCode, int index, const QString &descricao)
{
    // The description is cut to kDescricaoControlador (20) characters. The row is found by device
    // code and the 0-based index.
    const db::ExecResult r =
        dm.ExecSQL(QStringLiteral("UPDATE KV27 SET KV27_ST_DESC = ? WHERE KV27_NR_EQUIP = ? AND KV27_NR_INDEX = ?"),
                   {descricao.left(kDescricaoControlador), deviceCode, index});
    if (!r.ok)
        core::LogError(kClasse, r.error);
    return r;
}

} // namespace q9::devicesetup
