/*
 * Shared steps for one device call. PedidoTransferencia addresses a transfer by device code and
 * thread index. ExecutaComando selects the device, runs the call inside the transfer frame, and
 * reduces the outcome to a success or failure text.
 */
#include "devicesetup/devicejob.h"

namespace q9::devicesetup {

operations::TransferRequest PedidoTransferencia(const device::TThreadData &device)
{
    operations::TransferRequest request;
    request.deviceCode = device.code;
    request.threadIndex = device.threadIndex;
    return request;
}

operations::TransferResult ExecutaComando(kernel::TKernel &kernel, const device::TThreadData &device,
                                          operations::TransferWindowControl *window,
                                          const std::function<bool()> &chamada, const QString &sucesso,
                                          const QString &falha)
{
    operations::TransferResult r;
    // When the selection fails, the transfer frame is never entered. The result keeps its defaults
    // plus the device's error code.
    if (!SelecionaEquipamento(kernel, device)) {
        r.erro = kernel.UltimoErro(device.threadIndex);
    } else {
        r = operations::ExecutaTransferencia(kernel, PedidoTransferencia(device), window,
                                             [&](const kernel::SFormato &) {
                                                 operations::TransferResult w;
                                                 // Only the call's boolean is used; on false the
                                                 // thread's last error code is taken right away.
                                                 w.ok = chamada();
                                                 if (!w.ok)
                                                     w.erro = kernel.UltimoErro(device.threadIndex);
                                                 return w;
                                             });
    }
    // `texto` is always replaced by one of the two given texts, and `detalhe` is cleared, whatever
    // the frame put in them.
    r.texto = r.ok ? sucesso : falha;
    r.detalhe.clear();
    return r;
}

} // namespace q9::devicesetup
