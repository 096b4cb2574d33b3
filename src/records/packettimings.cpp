/*
 * Gives each phase a fixed lowercase label; PhaseCount, or any value outside the enum, yields an
 * empty string.
 */
#include "records/packettimings.h"

namespace q9::records {

const char *PacketTimings::name(Phase phase)
{
    switch (phase) {
    case Reads: return "reads";
    case Updates: return "updates";
    case Files: return "files";
    case Device: return "device";
    case Format: return "format";
    case Insert: return "insert";
    case PhaseCount: break;
    }
    return "";
}

} // namespace q9::records
