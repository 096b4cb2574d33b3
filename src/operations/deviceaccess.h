#pragma once

namespace q9::db {
class TdmMain;
}
namespace q9::device {
class DeviceRegistry;
}
namespace q9::kernel {
class TKernel;
}
namespace q9::operations {

class OperationPool;
class TransferWindowControl;

// What the device windows work with: the records, the library, the workers,
// the GUI thread's data module and the transfer window (null: none shown).
struct DeviceAccess
{
    device::DeviceRegistry &registry;
    kernel::TKernel &kernel;
    OperationPool &pool;
    db::TdmMain &dm;
    TransferWindowControl *window = nullptr;
};

} // namespace q9::operations
