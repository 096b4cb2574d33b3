#pragma once

#include "operations/deviceaccess.h"
#include "operations/transferframe.h"

#include <QObject>
#include <functional>

namespace q9::device {
class TThreadData;
}

namespace q9::masterdata {

// The list windows of a device work with what the device windows do.
using DeviceListAccess = operations::DeviceAccess;

using DeviceListWork = std::function<operations::TransferResult(db::TdmMain &dm, device::TThreadData &device)>;

// Runs a transfer on the device's worker with a snapshot of its record;
// `done` gets the result on the GUI thread unless `context` is gone by then.
// After a success the registry reads the device again. False when the device
// is gone.
bool ExecutaNoEquipamento(DeviceListAccess &access, int code, QObject *context, DeviceListWork work,
                          std::function<void(const operations::TransferResult &)> done);

} // namespace q9::masterdata
