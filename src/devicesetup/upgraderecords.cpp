/*
 * Builds the ordered Intel HEX text records for a firmware upgrade. sequence joins the fixed
 * opening records, the fifteen generated erase records, the image's own data records, one
 * end-of-file record and the fixed closing records.
 */
#include "devicesetup/upgraderecords.h"

#include "devicesetup/firmwareimage.h"
#include "kernel/protocol/intelhexrecord.h"

namespace q9::devicesetup {

using kernel::protocol::IntelHexRecord;

QByteArrayList UpgradeRecords::opening()
{
    return {":0100000216E7", ":020000050000F9", ":020000050001F8", ":020000050002F7",
            ":020000050003F6", ":020000050700F2", ":030000030600FFF5"};
}

QByteArrayList UpgradeRecords::erase()
{
    QByteArrayList records;
    // k runs 0 to 14 inclusive, so exactly fifteen erase records are made.
    for (int k = 0; k <= 14; ++k) {
        // k*16 is printed as two upper-case hex digits: k=0 gives 0, padded to 00, and k=14 gives
        // 224, printed as E0.
        const QByteArray body = "020000030C" + QByteArray::number(k * 16, 16).rightJustified(2, '0').toUpper();
        // The checksum is computed over the body without the leading colon, which is then
        // prefixed.
        records << ':' + body + IntelHexRecord::ChecksumHex(body);
    }
    return records;
}

QByteArray UpgradeRecords::endOfFile()
{
    return ":00000001FF";
}

QByteArrayList UpgradeRecords::closing()
{
    return {":020000050702F0", ":020000050701F1", ":020000030400F7",
            ":030000030601FCF7", ":020000030602F3", ":020000030501F5"};
}

QByteArrayList UpgradeRecords::sequence(const FirmwareImage &image)
{
    return opening() + erase() + image.dataRecords() + QByteArrayList{endOfFile()} + closing();
}

} // namespace q9::devicesetup
