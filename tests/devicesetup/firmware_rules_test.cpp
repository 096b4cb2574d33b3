// Firmware images: the file checked whole, the records the boot loader gets,
// the upgrade window's rules and the firmware folder.
#include "core/translate.h"
#include "devicesetup/firmupgraderules.h"
#include "devicesetup/firmwarefolder.h"
#include "devicesetup/firmwareimage.h"
#include "devicesetup/upgraderecords.h"
#include "kernel/protocol/intelhexrecord.h"

#include <QDir>
#include <QFile>
#include <QLocale>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace q9::devicesetup;
using q9::kernel::protocol::IntelHexRecord;

namespace {

// Checks the parts of a firmware upgrade that need no device: parsing and validating an Intel HEX
// file into an image, and recutting its data into aligned 16-byte records. It also covers the
// fixed records around that data, the rules that enable the Atualizar button and format the
// progress text, and importing files into the firmware folder. hexFile joins record lines with CR
// LF and ends the last line too, which gives the file layout the parser reads. The table-driven
// tests feed literal records and compare them with literal expected output, whose checksums follow
// the Intel HEX rule.
QByteArray hexFile(const QByteArrayList &lines)
{
    return lines.join("\r\n") + "\r\n";
}

} // namespace

TEST(FirmwareRecords, FixedRecordsCarryTheirChecksums)
{
    // The checksum is the two's complement of the byte sum: 02+00+00+03+0C+00 is 0x11, and 0x100 -
    // 0x11 is 0xEF.
    EXPECT_EQ(IntelHexRecord::ChecksumHex("020000030C00"), "EF");
    const QByteArrayList erase = UpgradeRecords::erase();
    // There are fifteen erase records, whose address byte steps by 0x10 from 0C00 to 0CE0, each
    // carrying its own checksum.
    ASSERT_EQ(erase.size(), 15);
    EXPECT_EQ(erase.at(0), ":020000030C00EF");
    EXPECT_EQ(erase.at(1), ":020000030C10DF");
    EXPECT_EQ(erase.at(14), ":020000030CE00F");
    // Every fixed record parses as a record with a right checksum.
    for (const QByteArray &r : UpgradeRecords::opening() + UpgradeRecords::closing() + erase)
        EXPECT_TRUE(IntelHexRecord::parse(r).has_value()) << r.constData();
}

TEST(FirmwareRecords, ImageIsRecutIntoAlignedSixteenByteRecords)
{
    struct Case {
        const char *name;
        QByteArrayList lines;
        QByteArrayList records;
    };
    // Data is placed by absolute address and cut at 16-byte boundaries, with unfilled bytes set to
    // FF. So 16 bytes at 0x0108 span the blocks at 0x0100 and 0x0110. A type 02 segment of 0x0100
    // shifts the data by 0x0100 * 16 = 0x1000, which is where the four bytes land.
    const Case cases[] = {
        {"a 32-byte line becomes two records",
         {":20010000000102030405060708090A0B0C0D0E0F101112131415161718191A1B1C1D1E1FEF", ":00000001FF"},
         {":10010000000102030405060708090A0B0C0D0E0F77", ":10011000101112131415161718191A1B1C1D1E1F67"}},
        {"an unaligned line is cut by absolute address, gaps as erased flash",
         {":10010800ABABABABABABABABABABABABABABABAB37", ":00000001FF"},
         {":10010000FFFFFFFFFFFFFFFFABABABABABABABAB9F", ":10011000ABABABABABABABABFFFFFFFFFFFFFFFF8F"}},
        {"a segment address moves the data",
         {":020000020100FB", ":0400000001020304F2", ":00000001FF"},
         {":1010000001020304FFFFFFFFFFFFFFFFFFFFFFFFE2"}},
        {"lower-case digits and a zero linear address are taken",
         {":020000040000FA", ":0400000001020304f2", ":00000001ff"},
         {":1000000001020304FFFFFFFFFFFFFFFFFFFFFFFFF2"}},
    };
    for (const Case &c : cases) {
        const FirmwareLoad load = FirmwareImage::parse(hexFile(c.lines));
        ASSERT_TRUE(load.image) << c.name << ": " << load.error.toStdString();
        EXPECT_EQ(load.image->dataRecords(), c.records) << c.name;
    }
}

TEST(FirmwareRecords, SequenceIsOpeningEraseDataEndAndClosing)
{
    const FirmwareLoad load = FirmwareImage::parse(hexFile({":01000000AB54", ":00000001FF"}));
    ASSERT_TRUE(load.image);
    const QByteArrayList s = UpgradeRecords::sequence(*load.image);
    // One data byte gives one padded block, so the sequence holds 7 opening, 15 erase, 1 data, 1
    // end and 6 closing records, 30 in all. The erase records start at index 7, and the data block
    // sits at index 22.
    ASSERT_EQ(s.size(), 7 + 15 + 1 + 1 + 6);
    EXPECT_EQ(s.first(), ":0100000216E7");
    EXPECT_EQ(s.at(7), ":020000030C00EF");
    EXPECT_EQ(s.at(22), ":10000000ABFFFFFFFFFFFFFFFFFFFFFFFFFFFFFF54");
    EXPECT_EQ(s.at(23), ":00000001FF");
    EXPECT_EQ(s.last(), ":020000030501F5");
}

TEST(FirmwareImage, BrokenFilesAreRefusedWithTheirLine)
{
    struct Case {
        const char *name;
        QByteArray content;
        int line;
    };
    const Case cases[] = {
        {"wrong checksum", hexFile({":01000000AB55", ":00000001FF"}), 1},
        {"odd number of digits", hexFile({":01000000AB5", ":00000001FF"}), 1},
        {"not hex", hexFile({":01000000AG54", ":00000001FF"}), 1},
        {"byte count longer than the line", hexFile({":02000000AB53", ":00000001FF"}), 1},
        {"a line that is no record", hexFile({":01000000AB54", "garbage", ":00000001FF"}), 2},
        {"start address record", hexFile({":01000000AB54", ":0400000300000000F9", ":00000001FF"}), 2},
        {"no end record", hexFile({":01000000AB54"}), 1},
        {"a record after the end", hexFile({":00000001FF", ":01000000AB54"}), 2},
        {"two end records", hexFile({":01000000AB54", ":00000001FF", ":00000001FF"}), 3},
        {"data in the boot loader's page", hexFile({":02EFFF00AAAABC", ":00000001FF"}), 1},
        {"data above 64 KiB", hexFile({":020000040001F9", ":01000000AB54", ":00000001FF"}), 2},
        {"an address given twice", hexFile({":01000000AB54", ":01000000AB54", ":00000001FF"}), 2},
        {"no data at all", hexFile({":00000001FF"}), 1},
        {"empty file", QByteArray(), 0},
    };
    for (const Case &c : cases) {
        const FirmwareLoad load = FirmwareImage::parse(c.content);
        EXPECT_FALSE(load.image) << c.name;
        EXPECT_FALSE(load.error.isEmpty()) << c.name;
        EXPECT_EQ(load.line, c.line) << c.name;
    }
    // The last byte below the boot loader's page is still the program's.
    EXPECT_TRUE(FirmwareImage::parse(hexFile({":02EFFE00AAAABD", ":00000001FF"})).image);
}

TEST(FirmUpgradeRules, AtualizarNeedsFirmwareAndALine)
{
    struct Case {
        bool serial;
        const char *firmware, *port, *ip;
        bool enabled;
    };
    // Serial mode needs a firmware and a port, TCP mode a firmware and any IP text; the other
    // mode's field is ignored.
    const Case cases[] = {
        {true, "v.hex", "/dev/ttyS0", "", true},
        {true, "v.hex", "", "127.0.0.1", false},
        {true, "", "/dev/ttyS0", "", false},
        {false, "v.hex", "", "127.0.0.1", true},
        {false, "v.hex", "", "...", true},   // a mask's bare dots count as text
        {false, "v.hex", "/dev/ttyS0", "", false},
    };
    for (const Case &c : cases)
        EXPECT_EQ(FirmUpgradeRules::atualizarEnabled(c.serial, QString::fromLatin1(c.firmware), QString::fromLatin1(c.port),
                                                     QString::fromLatin1(c.ip)),
                  c.enabled)
            << c.serial << ' ' << c.firmware << ' ' << c.port << ' ' << c.ip;
}

TEST(FirmUpgradeRules, ProgressTextOnlyEveryTenthRecord)
{
    // The C locale fixes the decimal point, and the translator wraps the text in angle brackets,
    // which shows which part went through translation.
    QLocale::setDefault(QLocale::c());
    q9::core::installTranslator([](const QString &t) -> QString { return QStringLiteral("<") + t + QStringLiteral(">"); });
    // Position 100 of 300 gives 33.33% and 200 gives 66.67%, with two decimals; 101 is not a
    // multiple of ten, so it yields no text.
    EXPECT_EQ(FirmUpgradeRules::progressText(300, 100), QStringLiteral("33.33% <da gravação de memória concluído>"));
    EXPECT_EQ(FirmUpgradeRules::progressText(300, 200), QStringLiteral("66.67% <da gravação de memória concluído>"));
    EXPECT_TRUE(FirmUpgradeRules::progressText(300, 101).isEmpty());
    EXPECT_TRUE(FirmUpgradeRules::progressText(0, 10).startsWith(QStringLiteral("0.00% ")));
    EXPECT_TRUE(FirmUpgradeRules::progressText(5, 10).startsWith(QStringLiteral("0.00% ")));
    // Puts back an empty translator function, so later tests get untranslated text.
    q9::core::installTranslator(q9::core::TranslateFunction{});
}

TEST(FirmwareFolder, ImportReplacesOnlyWhenAskedAndNeverLosesTheOldFile)
{
    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    const FirmwareFolder folder(root.filePath(QStringLiteral("MeusFirmwares")));
    // A directory named like a hex file is a source that exists but cannot be read as a file.
    QDir().mkpath(root.filePath(QStringLiteral("src/dir.hex")));   // a source that cannot be read
    const auto write = [](const QString &path, const QByteArray &content) {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(content);
    };
    const auto read = [](const QString &path) {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
    };
    write(root.filePath(QStringLiteral("src/v.hex")), "new");
    int asked = 0;
    // Both answers count the questions, so the test can prove when the folder asks.
    const auto yes = [&asked] { ++asked; return true; };
    const auto no = [&asked] { ++asked; return false; };

    EXPECT_EQ(folder.import(root.filePath(QStringLiteral("src/v.hex")), yes), FirmwareFolder::Import::Copied);
    EXPECT_EQ(asked, 0);   // nothing to replace: no question
    EXPECT_EQ(folder.names(), QStringList{QStringLiteral("v.hex")});

    // Overwriting the folder's copy makes a replacement visible: No keeps "old", Yes brings "new".
    write(folder.path(QStringLiteral("v.hex")), "old");
    EXPECT_EQ(folder.import(root.filePath(QStringLiteral("src/v.hex")), no), FirmwareFolder::Import::Declined);
    EXPECT_EQ(read(folder.path(QStringLiteral("v.hex"))), "old");
    EXPECT_EQ(folder.import(root.filePath(QStringLiteral("src/v.hex")), yes), FirmwareFolder::Import::Copied);
    EXPECT_EQ(read(folder.path(QStringLiteral("v.hex"))), "new");
    EXPECT_EQ(asked, 2);

    // Choosing the folder's own file asks nothing and changes nothing.
    EXPECT_EQ(folder.import(folder.path(QStringLiteral("v.hex")), yes), FirmwareFolder::Import::AlreadyThere);

    // A replacement that cannot be read leaves the old file whole.
    write(folder.path(QStringLiteral("dir.hex")), "kept");
    // The folder already holds dir.hex, so the question is asked (asked becomes 3). Reading the
    // source then fails, and the kept file is left untouched.
    EXPECT_EQ(folder.import(root.filePath(QStringLiteral("src/dir.hex")), yes), FirmwareFolder::Import::Failed);
    EXPECT_EQ(read(folder.path(QStringLiteral("dir.hex"))), "kept");
    EXPECT_EQ(asked, 3);
}
