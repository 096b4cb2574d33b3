/*
 * Routes the kernel's progress events to per-device display targets. The device list is a function
 * called afresh on each event, so it pairs device codes with channel indexes as they stand then.
 * Targets sit in a hash of guarded pointers keyed by device code, so a destroyed target reads back
 * as null. OnProgresso arrives queued on this object's thread and hands the numbers to the first
 * live target on the event's channel.
 */
#include "operations/progressmanager.h"

#include "core/errorlog.h"
#include "device/deviceregistry.h"
#include "kernel/tkernel.h"

#include <exception>

namespace q9::operations {

TProgressManager::TProgressManager(kernel::TKernel &kernel, device::DeviceRegistry &registry, QObject *parent)
    : TProgressManager(kernel,
                       [&registry] {
                           QList<QPair<int, int>> list;
                           for (int code : registry.codes()) {
                               if (const device::TThreadData *rec = registry.record(code))
                                   list.append({code, rec->threadIndex});
                           }
                           return list;
                       },
                       parent)
{
}

TProgressManager::TProgressManager(kernel::TKernel &kernel, DeviceList devices, QObject *parent)
    : QObject(parent), m_devices(std::move(devices))
{
    connect(&kernel, &kernel::TKernel::OnProgresso, this, &TProgressManager::OnProgresso,
            Qt::QueuedConnection);
}

void TProgressManager::setTarget(int deviceCode, ProgressTarget *target)
{
    if (!target) {
        clearTarget(deviceCode);
        return;
    }
    m_targets.insert(deviceCode, target);
}

void TProgressManager::clearTarget(int deviceCode)
{
    m_targets.remove(deviceCode);
}

ProgressTarget *TProgressManager::target(int deviceCode) const
{
    // Null both when no target was set and when the set target has since been destroyed.
    return m_targets.value(deviceCode).data();
}

void TProgressManager::OnProgresso(int threadIndex, int byte, int byteMax, int buffer, int bufferMax)
{
    if (threadIndex < 0 || m_targets.isEmpty())
        return;
    try {
        for (const auto &[code, ti] : m_devices()) {
            if (ti != threadIndex)
                continue;
            ProgressTarget *t = target(code);
            if (!t)
                continue;
            // bufferMax goes in as the pack count and buffer as the current pack, in Progresso's
            // parameter order.
            t->Progresso(byte, byteMax, bufferMax, buffer);
            return;
        }
    } catch (const std::exception &e) {
        // A display fault must never end a transfer.
        core::LogError(QStringLiteral("TProgressManager"), QString::fromUtf8(e.what()));
    } catch (...) {
        core::LogError(QStringLiteral("TProgressManager"), QStringLiteral("unknown exception"));
    }
}

} // namespace q9::operations
