/*
 * Converts between Intel HEX text and IntelHexRecord. parse decodes the hex pairs, checks the
 * count byte against the size and then the checksum, and splits out address, type and data; text
 * builds the same layout back. Both go through decodePairs and checksumOf, so they agree on the
 * bytes.
 */
#include "kernel/protocol/intelhexrecord.h"

namespace q9::kernel::protocol {

namespace {

int hexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

// Decodes pairs of hex digits; std::nullopt on any other character or an odd count.
std::optional<QByteArray> decodePairs(QByteArrayView hex)
{
    if (hex.size() % 2 != 0)
        return std::nullopt;
    QByteArray out(hex.size() / 2, Qt::Uninitialized);
    for (qsizetype i = 0; i < out.size(); ++i) {
        const int hi = hexValue(hex[2 * i]);
        const int lo = hexValue(hex[2 * i + 1]);
        if (hi < 0 || lo < 0)
            return std::nullopt;
        out[i] = char(hi << 4 | lo);
    }
    return out;
}

quint8 checksumOf(const QByteArray &bytes)
{
    unsigned sum = 0;
    for (char b : bytes)
        sum += quint8(b);
    // Example: bytes summing to 300 leave 44, giving 212 (D4); a sum divisible by 256 gives 0, not
    // 256, through the outer modulo.
    return quint8((256 - sum % 256) % 256);
}

} // namespace

std::optional<IntelHexRecord> IntelHexRecord::parse(QByteArrayView text, Fault *fault)
{
    const auto fail = [fault](Fault f) -> std::optional<IntelHexRecord> {
        if (fault)
            *fault = f;
        return std::nullopt;
    };
    if (text.isEmpty() || text.front() != ':')
        return fail(Fault::NoColon);
    const auto bytes = decodePairs(text.sliced(1));
    if (!bytes)
        return fail(Fault::NotHex);
    // count, address (2), type, data, checksum
    if (bytes->size() < 5 || bytes->size() != 5 + quint8(bytes->at(0)))
        return fail(Fault::LengthMismatch);
    // Any bytes whose total, checksum included, is a multiple of 256 pass.
    if (checksumOf(bytes->first(bytes->size() - 1)) != quint8(bytes->back()))
        return fail(Fault::BadChecksum);
    IntelHexRecord r;
    r.address = quint16(quint8(bytes->at(1)) << 8 | quint8(bytes->at(2)));
    r.type = quint8(bytes->at(3));
    r.data = bytes->sliced(4, quint8(bytes->at(0)));
    if (fault)
        *fault = Fault::None;
    return r;
}

QByteArray IntelHexRecord::text() const
{
    QByteArray body;
    body.append(char(data.size()));
    body.append(char(address >> 8));
    body.append(char(address & 0xFF));
    body.append(char(type));
    body.append(data);
    body.append(char(checksumOf(body)));
    return ':' + body.toHex().toUpper();
}

QByteArray IntelHexRecord::ChecksumHex(QByteArrayView body)
{
    const auto bytes = decodePairs(body);
    // Bad hex in body yields the checksum of no bytes, "00", rather than a failure.
    return QByteArray(1, char(checksumOf(bytes.value_or(QByteArray())))).toHex().toUpper();
}

int IntelHexRecord::recordLength(QByteArrayView countDigits)
{
    const auto count = decodePairs(countDigits.first(2));
    // countDigits needs at least two characters. The 11 covers ':' and the digits of count,
    // address, type and checksum; a count of "10" (16 bytes) gives 43.
    return count ? 11 + 2 * quint8(count->at(0)) : -1;
}

} // namespace q9::kernel::protocol
