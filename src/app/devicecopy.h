#pragma once

#include "operations/transfercopy.h"

#include <QObject>

namespace q9::device {
class DeviceRegistry;
}
namespace q9::operations {
class OperationPool;
class TransferWindowControl;
}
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
    DeviceCopy(device::DeviceRegistry &registry, kernel::TKernel &kernel, operations::OperationPool &pool,
               QObject *parent = nullptr);
    void setTransferWindow(operations::TransferWindowControl *window) { m_window = window; }

    // False when either device is gone.
    bool copia(operations::TipoCopia kind, int sourceCode, int targetCode);
    // The copy step of the kinds whose rows belong to the master data.
    static operations::CopyWork trabalho(operations::TipoCopia kind);

Q_SIGNALS:
    void statusText(const QString &text); // translated, for status panel 0
    void finished(int targetCode, bool ok);

private:
    device::DeviceRegistry &m_registry;
    kernel::TKernel &m_kernel;
    operations::OperationPool &m_pool;
    operations::TransferWindowControl *m_window = nullptr;
};

} // namespace q9::app
