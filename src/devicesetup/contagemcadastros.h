#pragma once

#include "db/sqlresult.h"
#include "devicesetup/formatlayout.h"

namespace q9::db {
class TdmMain;
}
namespace q9::device {
class TThreadData;
}

namespace q9::devicesetup {

// Automatic sizing: what the database holds for each sector of a device,
// limited as FormatLayout::limita does. The longest scale is counted from its
// first and last day in the program, so every engine counts it alike.
db::ReadResult<ContagemSetores> ContaCadastros(db::TdmMain &dm, const device::TThreadData &device);

} // namespace q9::devicesetup
