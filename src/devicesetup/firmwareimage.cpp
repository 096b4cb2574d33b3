/*
 * Reads an Intel HEX file into a flat image of the flash below kFlashEnd, then cuts that image
 * back into aligned data records. load opens the file and hands its bytes to parse. parse walks
 * the lines in order, keeps the current base address from extended segment or linear address
 * records, and fills m_bytes while marking each written address in m_given. Any fault stops the
 * walk at once and returns a FirmwareLoad with no image, the reason and the 1-based line number.
 * dataRecords later reads both arrays to emit one record per 16-byte block that the file touched.
 */
#include "devicesetup/firmwareimage.h"

#include "kernel/protocol/intelhexrecord.h"

#include <QFile>

namespace q9::devicesetup {

using kernel::protocol::IntelHexRecord;

namespace {

// Maps a record parser fault to the text put in the error; None has no text and yields an empty
// string.
QString faultText(IntelHexRecord::Fault fault)
{
    switch (fault) {
    case IntelHexRecord::Fault::NoColon: return QStringLiteral("not a record");
    case IntelHexRecord::Fault::NotHex: return QStringLiteral("not pairs of hex digits");
    case IntelHexRecord::Fault::LengthMismatch: return QStringLiteral("byte count does not match the line");
    case IntelHexRecord::Fault::BadChecksum: return QStringLiteral("wrong checksum");
    case IntelHexRecord::Fault::None: break;
    }
    return {};
}

} // namespace

FirmwareLoad FirmwareImage::load(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {std::nullopt, QStringLiteral("cannot read %1: %2").arg(path, file.errorString()), 0};
    return parse(file.readAll());
}

FirmwareLoad FirmwareImage::parse(const QByteArray &content)
{
    FirmwareImage image;
    // Every byte starts as 0xFF, the erased-flash value, so gaps in the file need no extra
    // handling; m_given starts all clear and records which addresses the file supplied.
    image.m_bytes = QByteArray(kFlashEnd, char(0xFF));
    image.m_given = QBitArray(kFlashEnd);
    const auto fail = [](int line, const QString &why) { return FirmwareLoad{std::nullopt, why, line}; };

    quint32 base = 0;
    bool segmented = false;
    bool ended = false;
    bool anyData = false;
    int lineNumber = 0;
    int lastRecordLine = 0;
    // Splitting on LF and chopping one trailing CR accepts both LF and CRLF files; blank lines are
    // skipped but still counted, so reported line numbers match the file.
    for (QByteArray line : content.split('\n')) {
        ++lineNumber;
        if (line.endsWith('\r'))
            line.chop(1);
        if (line.trimmed().isEmpty())
            continue;
        // Remembered so the end-of-file and no-data failures point at the last non-blank line
        // rather than at a trailing blank one.
        lastRecordLine = lineNumber;
        if (ended)
            return fail(lineNumber, QStringLiteral("record after the end-of-file record"));
        IntelHexRecord::Fault fault;
        const auto record = IntelHexRecord::parse(line, &fault);
        if (!record)
            return fail(lineNumber, faultText(fault));
        switch (record->type) {
        case IntelHexRecord::Data:
            for (int i = 0; i < record->data.size(); ++i) {
                // A segment address wraps inside its 64 KiB; a linear one does not.
                const quint32 offset = segmented ? quint16(record->address + i) : quint32(record->address) + i;
                // Example: a segment record of 0x1000 gives base 0x10000; with address 0xFFFF and
                // i = 1 the offset wraps to 0, so at = 0x10000, which lies past kFlashEnd and
                // fails.
                const quint32 at = base + offset;
                if (at >= quint32(kFlashEnd))
                    return fail(lineNumber, QStringLiteral("data at 0x%1 outside the erased pages").arg(at, 0, 16));
                // A byte given twice is refused even when both values agree, so overlapping
                // records never overwrite each other.
                if (image.m_given.testBit(int(at)))
                    return fail(lineNumber, QStringLiteral("address 0x%1 given twice").arg(at, 0, 16));
                image.m_given.setBit(int(at));
                image.m_bytes[int(at)] = record->data.at(i);
            }
            // Zero-length data records are accepted but do not count as data for the final check.
            anyData = anyData || !record->data.isEmpty();
            break;
        case IntelHexRecord::EndOfFile:
            if (!record->data.isEmpty())
                return fail(lineNumber, QStringLiteral("end-of-file record with data"));
            ended = true;
            break;
        case IntelHexRecord::ExtendedSegmentAddress:
        case IntelHexRecord::ExtendedLinearAddress: {
            if (record->data.size() != 2)
                return fail(lineNumber, QStringLiteral("address record without two bytes"));
            // Big-endian 16-bit value; a segment base is it times 16 and a linear base it times
            // 65536, e.g. segment 0x0F00 gives base 0xF000 and linear 0x0000 keeps base 0.
            const quint32 value = quint32(quint8(record->data[0])) << 8 | quint8(record->data[1]);
            // The latest address record decides both the base and whether data offsets wrap at 64
            // KiB.
            segmented = record->type == IntelHexRecord::ExtendedSegmentAddress;
            base = segmented ? value << 4 : value << 16;
            break;
        }
        // Any other record type ends the load, naming its type number.
        default:
            return fail(lineNumber, QStringLiteral("record type %1 not taken").arg(record->type));
        }
    }
    if (!ended)
        return fail(lastRecordLine, QStringLiteral("no end-of-file record"));
    if (!anyData)
        return fail(lastRecordLine, QStringLiteral("no data"));
    return {std::move(image), {}, 0};
}

QList<QByteArray> FirmwareImage::dataRecords() const
{
    QList<QByteArray> records;
    // Blocks start at 0 and step by 16; the inner loop stops at the first given byte, and the
    // block start fits quint16 because kFlashEnd is below 65536.
    for (int block = 0; block < kFlashEnd; block += kRecordBytes) {
        bool given = false;
        for (int i = block; i < block + kRecordBytes && !given; ++i)
            given = m_given.testBit(i);
        // Example: a file giving only 0x21 yields one record at 0x20 holding that byte and fifteen
        // bytes of 0xFF.
        if (given)
            records << IntelHexRecord{quint16(block), IntelHexRecord::Data, m_bytes.mid(block, kRecordBytes)}.text();
    }
    return records;
}

} // namespace q9::devicesetup
