#pragma once

#include <QBitArray>
#include <QByteArray>
#include <QList>
#include <QString>
#include <optional>

namespace q9::devicesetup {

struct FirmwareLoad;

// A firmware image read from an Intel HEX file. The whole file is checked
// before anything reaches a device: the boot loader erases the flash first, so
// a file found broken halfway would leave the device without a program.
class FirmwareImage
{
public:
    // The upgrade erases pages 0x00-0xE0 of 4 KiB; the top page holds the boot
    // loader itself, so data may only lie below this address.
    static constexpr int kFlashEnd = 0xF000;
    static constexpr int kRecordBytes = 16;

    static FirmwareLoad load(const QString &path);
    static FirmwareLoad parse(const QByteArray &content);

    // kFlashEnd bytes, 0xFF (erased flash) where the file gives none.
    const QByteArray &bytes() const { return m_bytes; }
    // The image re-cut by absolute address into aligned 16-byte data records,
    // one per block that holds any of the file's bytes; gaps are sent as 0xFF.
    QList<QByteArray> dataRecords() const;

private:
    QByteArray m_bytes;
    QBitArray m_given;
};

// A file read as a firmware image, or why it is not one.
struct FirmwareLoad
{
    std::optional<FirmwareImage> image;
    QString error;   // for the error log: what is wrong, and on which line
    int line = 0;
};

} // namespace q9::devicesetup
