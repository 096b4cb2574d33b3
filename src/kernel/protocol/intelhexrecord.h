#pragma once

#include <QByteArray>
#include <QString>
#include <optional>

namespace q9::kernel::protocol {

// One Intel HEX record (":" count address type data checksum), as firmware
// files hold them and as a boot loader takes them over its line. Shared by the
// program's upgrade and the emulator's boot loader so both agree on the bytes.
struct IntelHexRecord
{
    enum Type : quint8 {
        Data = 0x00,
        EndOfFile = 0x01,
        ExtendedSegmentAddress = 0x02,
        StartSegmentAddress = 0x03,
        ExtendedLinearAddress = 0x04,
        StartLinearAddress = 0x05,
    };

    quint16 address = 0;
    quint8 type = Data;
    QByteArray data;

    // Why a text is not a record; None when it is one.
    enum class Fault { None, NoColon, NotHex, LengthMismatch, BadChecksum };

    // Parses one record without its line end. Upper- and lower-case digits are taken.
    static std::optional<IntelHexRecord> parse(QByteArrayView text, Fault *fault = nullptr);
    // The record in upper-case hexadecimal, checksum included, no line end.
    QByteArray text() const;

    // The two hex digits that complete `body` (the characters after ":"):
    // (256 - sum of its bytes mod 256) mod 256.
    static QByteArray ChecksumHex(QByteArrayView body);
    // Total length of a record text whose byte-count digits are `countDigits`,
    // or -1 when they are not hex.
    static int recordLength(QByteArrayView countDigits);
};

} // namespace q9::kernel::protocol
