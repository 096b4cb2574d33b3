#pragma once

#include "db/sqlresult.h"

#include <QString>

namespace q9::db {
class TdmMain;
}

namespace q9::device {

// The device table as the module dialog needs it.
class DsmDeviceLookup
{
public:
    // The device's IP without blanks, to preselect its module.
    static db::ReadResult<QString> deviceIp(db::TdmMain &dm, int deviceCode);
    // The description of another connected TCP/IP device that uses `ip`
    // (found = false when none does); `deviceCode` 0 when there is no own device.
    static db::ReadResult<QString> deviceUsingIp(db::TdmMain &dm, int deviceCode, const QString &ip);
    // "O IP informado já esta uso em pelo equipamento: "%s"!\r…"
    static QString ipInUseText(const QString &description);
};

} // namespace q9::device
