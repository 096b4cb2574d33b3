#pragma once

#include <QByteArrayView>
#include <cstdint>

namespace q9::kernel::protocol {

// CRC-32 (IEEE 802.3, reflected, polynomial 0xEDB88320), the same value as
// zlib's crc32(); "123456789" gives 0xCBF43926.
quint32 crc32(QByteArrayView data, quint32 previous = 0);

} // namespace q9::kernel::protocol
