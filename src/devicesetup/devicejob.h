#pragma once

#include "db/tdmmain.h"
#include "devicesetup/deviceaccess.h"
#include "device/tthreaddata.h"
#include "kernel/tkernel.h"
#include "operations/operationpool.h"
#include "operations/transferframe.h"

#include <functional>
#include <memory>

namespace q9::devicesetup {

using device::SelecionaEquipamento;

// One device call inside the transfer frame, after the RS-485 selection:
// `texto` is `sucesso` or `falha` (untranslated), `erro` the device's code.
operations::TransferResult ExecutaComando(kernel::TKernel &kernel, const device::TThreadData &device,
                                          operations::TransferWindowControl *window,
                                          const std::function<bool()> &chamada, const QString &sucesso,
                                          const QString &falha);

operations::TransferRequest PedidoTransferencia(const device::TThreadData &device);

// Runs one device's work on an operation worker (in order with the device's
// other work) and hands its result to `done` on the GUI thread, unless
// `context` is gone by then.
template<typename R>
void NoTrabalhador(operations::OperationPool &pool, const device::TThreadData &device, QObject *context,
                   std::function<R(db::TdmMain &)> work, std::function<void(const R &)> done)
{
    auto result = std::make_shared<R>();
    pool.enqueue(
        operations::OperationPool::chave(device.code, device.threadIndex),
        [work = std::move(work), result](db::TdmMain &dm) { *result = work(dm); }, context,
        [done = std::move(done), result] { done(*result); });
}

} // namespace q9::devicesetup
