/*
 * Copies one data kind from a source device onto a target device without blocking the GUI thread.
 * copia() snapshots both registry records on the GUI thread and moves the copies into shared
 * state. It then queues a job under the target's key, which runs CopiaDadosEquipamento with the
 * step trabalho() picks. The completion reloads the target's record when the copy succeeded, then
 * emits the result text and finished.
 */
#include "app/devicecopy.h"

#include "app/droppolicy.h"
#include "device/deviceregistry.h"
#include "masterdata/accesscopy.h"
#include "masterdata/funcoes.h"
#include "operations/operationpool.h"

#include <memory>

namespace q9::app {

DeviceCopy::DeviceCopy(device::DeviceRegistry &registry, kernel::TKernel &kernel,
                       operations::OperationPool &pool, QObject *parent)
    : QObject(parent), m_registry(registry), m_kernel(kernel), m_pool(pool)
{
}

operations::CopyWork DeviceCopy::trabalho(operations::TipoCopia kind)
{
    // Funções goes through masterdata::Funcoes::copia; every other kind gets its step from
    // masterdata::TrabalhoDeCopia.
    if (kind == operations::TipoCopia::Funcoes)
        return [](kernel::TKernel &k, db::TdmMain &dm, const device::TThreadData &source, device::TThreadData &target) {
            return masterdata::Funcoes::copia(k, dm, source, target);
        };
    return masterdata::TrabalhoDeCopia(kind);
}

bool DeviceCopy::copia(operations::TipoCopia kind, int sourceCode, int targetCode)
{
    std::optional<device::TThreadData> source = m_registry.snapshot(sourceCode);
    std::optional<device::TThreadData> target = m_registry.snapshot(targetCode);
    // Either device missing: nothing is queued and no signal is emitted.
    if (!source || !target)
        return false;
    struct Shared
    {
        device::TThreadData source;
        device::TThreadData target;
        operations::CopyOutcome outcome;
    };
    // The worker uses these copies and never the registry's records; the completion reads the
    // outcome it stored.
    auto shared = std::make_shared<Shared>(Shared{*source, *target, {}});
    kernel::TKernel *kernel = &m_kernel;
    operations::TransferWindowControl *window = m_window;
    m_pool.enqueue(
        operations::OperationPool::chave(targetCode, target->threadIndex),
        [shared, kind, kernel, window](db::TdmMain &dm) {
            shared->outcome = operations::CopiaDadosEquipamento(*kernel, dm, kind, shared->source,
                                                            shared->target, window, trabalho(kind));
        },
        this,
        [this, shared, kind, targetCode] {
            // The copy changed the target's rows: the registry reads them again.
            if (shared->outcome.ok)
                m_registry.reload(targetCode);
            // The text comes from DropPolicy::resultado for both success and failure.
            Q_EMIT statusText(DropPolicy::resultado(kind, shared->outcome));
            Q_EMIT finished(targetCode, shared->outcome.ok);
        });
    return true;
}

} // namespace q9::app
