/*
 * Computes the CRC-32 byte by byte through a 256-entry table that makeTable fills at compile time.
 */
#include "kernel/protocol/crc32.h"

#include <array>

namespace q9::kernel::protocol {

namespace {

constexpr std::array<quint32, 256> makeTable()
{
    std::array<quint32, 256> table{};
    for (quint32 i = 0; i < 256; ++i) {
        quint32 c = i;
        for (int k = 0; k < 8; ++k)
            c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
        table[i] = c;
    }
    return table;
}

constexpr auto kTable = makeTable();

} // namespace

quint32 crc32(QByteArrayView data, quint32 previous)
{
    // Inverting previous undoes the final inversion of an earlier result, so crc32(b, crc32(a))
    // equals the CRC of a followed by b.
    quint32 c = previous ^ 0xFFFFFFFFu;
    for (char ch : data)
        c = kTable[(c ^ static_cast<quint8>(ch)) & 0xFF] ^ (c >> 8);
    return c ^ 0xFFFFFFFFu;
}

} // namespace q9::kernel::protocol
