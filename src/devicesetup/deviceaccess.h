#pragma once

#include "operations/deviceaccess.h"

namespace q9::devicesetup {

using DeviceAccess = operations::DeviceAccess;

} // namespace q9::devicesetup
