/*
 * Queues a transfer for one device on the operation pool, working on a copy of the device's
 * registry record, and reports the result back.
 */
#include "masterdata/devicelistaccess.h"

#include "device/deviceregistry.h"
#include "operations/operationpool.h"

#include <memory>

namespace q9::masterdata {

bool ExecutaNoEquipamento(DeviceListAccess &access, int code, QObject *context, DeviceListWork work,
                          std::function<void(const operations::TransferResult &)> done)
{
    std::optional<device::TThreadData> rec = access.registry.snapshot(code);
    if (!rec)
        return false;
    struct Job
    {
        device::TThreadData device;
        operations::TransferResult result;
    };
    // The record copy and the result live in one shared Job, so the worker callback fills it and
    // the completion callback reads it.
    auto job = std::make_shared<Job>(Job{*rec, {}});
    device::DeviceRegistry *registry = &access.registry;
    access.pool.enqueue(
        operations::OperationPool::chave(code, rec->threadIndex),
        [job, work = std::move(work)](db::TdmMain &dm) { job->result = work(dm, job->device); }, context,
        [job, registry, code, done = std::move(done)] {
            if (job->result.ok)
                registry->reload(code);
            if (done)
                done(job->result);
        });
    return true;
}

} // namespace q9::masterdata
