#pragma once

#include "device/transfercopy.h"

#include <QObject>

namespace q9::device {
class DeviceRegistry;
class OperationPool;
class TransferWindowControl;
} // namespace q9::device
namespace q9::kernel {
class TKernel;
}

namespace q9::app {

// A drop of one device's data kind onto another: the copy runs on the
// target's operation worker; its result text comes back on the GUI thread.
class DeviceCopy : public QObject
{
    Q_OBJECT
public:
    DeviceCopy(device::DeviceRegistry &registry, kernel::TKernel &kernel, device::OperationPool &pool,
               QObject *parent = nullptr);
    void setTransferWindow(device::TransferWindowControl *window) { m_window = window; }

    // False when either device is gone.
    bool copia(device::TipoCopia kind, int sourceCode, int targetCode);

Q_SIGNALS:
    void statusText(const QString &text); // translated, for status panel 0
    void finished(int targetCode, bool ok);

private:
    device::DeviceRegistry &m_registry;
    kernel::TKernel &m_kernel;
    device::OperationPool &m_pool;
    device::TransferWindowControl *m_window = nullptr;
};

} // namespace q9::app
