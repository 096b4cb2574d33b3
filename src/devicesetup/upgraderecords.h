#pragma once

#include <QByteArrayList>

namespace q9::devicesetup {

class FirmwareImage;

// The records the boot loader takes, in the order it takes them: the opening
// commands, the page erases, the image, the end-of-file record and the closing
// commands that install it.
struct UpgradeRecords
{
    static QByteArrayList opening();
    // ":020000030C" + page byte (0x00, 0x10, ... 0xE0) + checksum.
    static QByteArrayList erase();
    static QByteArray endOfFile();
    static QByteArrayList closing();
    static QByteArrayList sequence(const FirmwareImage &image);
};

} // namespace q9::devicesetup
