// Firmware files: any content is either refused with a reason or becomes an
// image whose re-cut records, read back as a file, give the same image.
#include "devicesetup/firmwareimage.h"
#include "kernel/protocol/intelhexrecord.h"

#include <cstdlib>

using namespace q9::devicesetup;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size > 65536)
        return 0;
    const QByteArray content(reinterpret_cast<const char *>(data), qsizetype(size));
    const FirmwareLoad load = FirmwareImage::parse(content);
    if (!load.image) {
        if (load.error.isEmpty())
            std::abort();
        return 0;
    }
    if (load.image->bytes().size() != FirmwareImage::kFlashEnd)
        std::abort();
    const QList<QByteArray> records = load.image->dataRecords();
    if (records.isEmpty())
        std::abort();
    QByteArray again;
    for (const QByteArray &r : records) {
        const auto parsed = q9::kernel::protocol::IntelHexRecord::parse(r);
        if (!parsed || parsed->data.size() != FirmwareImage::kRecordBytes || parsed->address % FirmwareImage::kRecordBytes)
            std::abort();
        again += r + "\n";
    }
    const FirmwareLoad reread = FirmwareImage::parse(again + ":00000001FF\n");
    if (!reread.image || reread.image->bytes() != load.image->bytes())
        std::abort();
    return 0;
}
