// AFD line parser: any bytes, read as one Windows-1252 line and as a device's
// compact record, must never crash, and whatever parses writes back at its
// record length and reads back the same.
#include "core/cp1252codec.h"
#include "records/afdevento.h"

#include <cstdlib>

using namespace q9::records::afd;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size > 4096)
        return 0;
    const QString line = q9::core::Cp1252Codec::decode(reinterpret_cast<const char *>(data),
                                                      qsizetype(size));
    for (int type = 2; type <= 5; ++type) {
        auto record = TEvento::create(type);
        QString error;
        if (record->FromLine(line, &error)) {
            record->EventDateTime(&error);
            const QString out = record->ToLine();
            if (out.size() != record->RecordLength())
                std::abort();
            auto again = TEvento::create(type);
            if (!again->FromLine(out) || again->ToLine() != out)
                std::abort();
        } else if (error.isEmpty()) {
            std::abort();
        }
        auto fromBytes = TEvento::create(type);
        if (fromBytes->FromDeviceBytes(data, qsizetype(size))) {
            fromBytes->EventDateTime();
            fromBytes->ToLine();
        }
    }
    return 0;
}
