// Firmware upgrades against the emulator's boot loader, over 127.0.0.1 and a
// pseudo-terminal: what reaches the flash, what the device reports after, and
// every way a run can fail.
#include "bootloader.h"
#include "core/clock.h"
#include "devicememory.h"
#include "devicesetup/tvornq9upgrade.h"
#include "simserver.h"
#include "support/loopback.h"
#include "support/testenv.h"
#include "synthfirmware.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace q9::devicesetup;
using q9::sim::BootLoader;
using q9::test::SynthFirmware;

namespace {

// Runs complete firmware upgrades from a hex file against the simulator's boot loader, over TCP on
// loopback and over a pseudo-terminal. It then checks the simulated device: its flash bytes, its
// erase count, the data records it accepted and the version it reports afterwards. The fixture
// adds boot loader devices that report 7010 and writes synthetic images to a temporary directory.
// Each run drives one TVornQ9Upgrade job and waits on its finished signal. Faults are injected
// through withBootLoader before a run, and the same accessor reads the boot loader's state after
// it; each test adds its devices before starting the server.
class FirmwareOnSim : public ::testing::Test
{
protected:
    int addDevice(int model, bool serial = false)
    {
        q9::sim::SimDeviceConfig c;
        c.modelo = model;
        c.serial = serial;
        c.bootLoader = true;
        c.hardware.firmware = QStringLiteral("7010");
        return m_server.addDevice(c);
    }

    QString save(const SynthFirmware &f, const QString &name = QStringLiteral("fw.hex"))
    {
        // Uses EXPECT rather than ASSERT because the helper returns a value; if the save fails the
        // path is still returned, and the run then meets a missing file.
        const QString path = m_dir.filePath(name);
        EXPECT_TRUE(f.save(path));
        return path;
    }

    TVornQ9Upgrade::Settings overTcp(int dev, const QString &file)
    {
        TVornQ9Upgrade::Settings s;
        s.mode = TSerialTcpComp::Tcp;
        s.host = QStringLiteral(" 127.0.0.1 ");   // blanks are dropped
        s.tcpPort = QString::number(m_server.bootLoaderPort(dev));
        s.file = file;
        return s;
    }

    // Runs one upgrade to its end; the progress positions it reported go to `positions`.
    bool run(const TVornQ9Upgrade::Settings &s, QList<int> *positions = nullptr, int *maximum = nullptr)
    {
        TVornQ9Upgrade job(s);
        // Every position is appended in order, while only the last maximum is kept.
        QObject::connect(&job, &TVornQ9Upgrade::progresso, &job, [&](int max, int pos) {
            if (positions)
                positions->append(pos);
            if (maximum)
                *maximum = max;
        });
        QSignalSpy finished(&job, &TVornQ9Upgrade::finished);
        // Executa returns before the run ends; the outcome arrives through finished, which is
        // awaited for up to 60 s.
        job.Executa();
        EXPECT_TRUE(finished.wait(60000));
        EXPECT_EQ(finished.size(), 1);
        // Success needs exactly one finished signal carrying true and the job's own sucesso()
        // agreeing with it.
        return !finished.isEmpty() && finished.first().first().toBool() && job.sucesso();
    }

    QByteArray flash(int dev)
    {
        QByteArray f;
        m_server.withBootLoader(dev, [&f](BootLoader &b) { f = b.flash(); });
        return f;
    }
    int erases(int dev)
    {
        // Stays -1 if the callback did not run, so that case cannot be mistaken for zero erases.
        int n = -1;
        m_server.withBootLoader(dev, [&n](BootLoader &b) { n = b.erases(); });
        return n;
    }
    QString firmware(int dev)
    {
        QString v;
        m_server.withMemory(dev, [&v](q9::sim::DeviceMemory &m) { v = m.configuracao().Firmware; });
        return v;
    }

    q9::test::TestEnv m_env;
    QTemporaryDir m_dir;
    q9::core::ManualClock m_clock{QDateTime(QDate(2024, 3, 14), QTime(8, 5))};
    q9::sim::SimServer m_server{m_clock};
};

void expectProgrammed(const QByteArray &flash, const SynthFirmware &image)
{
    // Compares the whole flash: the first 0xF000 bytes with the image's flash, and the remaining
    // 0x1000 with kOldProgram.
    ASSERT_EQ(flash.size(), BootLoader::kFlashSize);
    EXPECT_TRUE(flash.first(0xF000) == image.flash) << "the programmed area differs from the image";
    // The boot loader's own page is never touched.
    EXPECT_EQ(flash.sliced(0xF000), QByteArray(0x1000, BootLoader::kOldProgram));
}

} // namespace

TEST_F(FirmwareOnSim, ImageOverTcpIsProgrammedAndTheDeviceReportsItsVersion)
{
    const int dev = addDevice(3);
    ASSERT_TRUE(m_server.start());
    const SynthFirmware image = SynthFirmware::make(3, QStringLiteral("7300"), 3000);
    QList<int> positions;
    int maximum = 0;
    ASSERT_TRUE(run(overTcp(dev, save(image)), &positions, &maximum));
    expectProgrammed(flash(dev), image);
    EXPECT_EQ(firmware(dev), QStringLiteral("7300"));
    // Progress counts echoed records: 7 opening, 15 erases, 189 data (3000 bytes
    // in 188 blocks and the signature's block), the end record and 6 closing.
    EXPECT_EQ(maximum, 7 + 15 + 189 + 1 + 6);
    ASSERT_FALSE(positions.isEmpty());
    // Positions run from 0 to maximum, one for each echoed record plus the starting 0, so there
    // are maximum + 1 of them; here that is 218 and 219.
    EXPECT_EQ(positions.first(), 0);
    EXPECT_EQ(positions.last(), maximum);
    EXPECT_EQ(positions.size(), maximum + 1);
}

TEST_F(FirmwareOnSim, ImageOverAPseudoTerminalIsProgrammed)
{
    const int dev = addDevice(1, true);
    ASSERT_TRUE(m_server.start());
    // A model 1 serial device, whose pseudo-terminal path is given as the serial port.
    const SynthFirmware image = SynthFirmware::make(1, QStringLiteral("7100"), 5000, 7);
    TVornQ9Upgrade::Settings s;
    s.mode = TSerialTcpComp::Serial;
    s.serialPort = m_server.bootLoaderPath(dev);
    s.file = save(image);
    ASSERT_FALSE(s.serialPort.isEmpty());
    ASSERT_TRUE(run(s));
    expectProgrammed(flash(dev), image);
    EXPECT_EQ(firmware(dev), QStringLiteral("7100"));
}

TEST_F(FirmwareOnSim, BrokenFileIsRefusedBeforeTheDeviceIsTouched)
{
    const int dev = addDevice(3);
    ASSERT_TRUE(m_server.start());
    const QByteArray good = SynthFirmware::make(3, QStringLiteral("7300"), 64).hex;
    struct Case {
        const char *name;
        QByteArray content;
    };
    QByteArray badChecksum = good;
    // The offset lands 12 characters past the line break: 2 for CR LF, 9 for ':20000000', then the
    // second data digit. The line keeps its length, and only its checksum stops matching.
    const qsizetype digit = badChecksum.indexOf("\r\n:20000000") + 12;   // a data digit changed, checksum kept
    badChecksum[digit] = badChecksum[digit] == '0' ? '1' : '0';
    // Each case breaks one rule of the file. All of them, and the missing file afterwards, must
    // fail before any erase, leaving the flash all kOldProgram and the version at 7010.
    const Case cases[] = {
        {"bad checksum", badChecksum},
        {"no end record", good.left(good.indexOf(":00000001FF"))},
        {"end record not last", good + SynthFirmware::line(0x0100, 0, "x")},
        {"data in the boot loader's page", SynthFirmware::line(0xF000, 0, "x") + good},
        {"start address record", SynthFirmware::line(0, 0x05, QByteArray(4, 0)) + good},
    };
    for (const Case &c : cases) {
        const QString path = m_dir.filePath(QStringLiteral("broken.hex"));
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(c.content);
        f.close();
        EXPECT_FALSE(run(overTcp(dev, path))) << c.name;
    }
    EXPECT_EQ(erases(dev), 0);
    EXPECT_EQ(flash(dev), QByteArray(BootLoader::kFlashSize, BootLoader::kOldProgram));
    EXPECT_EQ(firmware(dev), QStringLiteral("7010"));
    // And a missing file is no upgrade either.
    EXPECT_FALSE(run(overTcp(dev, m_dir.filePath(QStringLiteral("gone.hex")))));
    EXPECT_EQ(erases(dev), 0);
}

TEST_F(FirmwareOnSim, LineDroppedMidImageFailsAndASecondRunCompletes)
{
    const int dev = addDevice(3);
    ASSERT_TRUE(m_server.start());
    const SynthFirmware image = SynthFirmware::make(3, QStringLiteral("7300"), 20000, 3);
    // The boot loader drops the line after 1000 data records of the 20000-byte image.
    m_server.withBootLoader(dev, [](BootLoader &b) { b.disconnectAfterData(1000); });
    const QString path = save(image);
    EXPECT_FALSE(run(overTcp(dev, path)));
    EXPECT_EQ(firmware(dev), QStringLiteral("7010"));
    int written = 0;
    m_server.withBootLoader(dev, [&written](BootLoader &b) { written = b.dataRecords(); });
    EXPECT_EQ(written, 1000);

    // A second full run on the same device succeeds, so a half-written flash is recovered by
    // running the upgrade again.
    ASSERT_TRUE(run(overTcp(dev, path)));
    expectProgrammed(flash(dev), image);
    EXPECT_EQ(firmware(dev), QStringLiteral("7300"));
}

TEST_F(FirmwareOnSim, RefusedRecordsFailTheUpgrade)
{
    const int dev = addDevice(3);
    ASSERT_TRUE(m_server.start());
    // An "X" on one data record: nothing after it may count as done.
    m_server.withBootLoader(dev, [](BootLoader &b) { b.refuseData(5); });
    EXPECT_FALSE(run(overTcp(dev, save(SynthFirmware::make(3, QStringLiteral("7300"), 1000)))));
    int written = 0;
    m_server.withBootLoader(dev, [&written](BootLoader &b) { written = b.dataRecords(); });
    // Refusing the fifth record leaves four counted; the refused record and everything after it
    // are not counted.
    EXPECT_EQ(written, 4);
    EXPECT_EQ(firmware(dev), QStringLiteral("7010"));

    // An image for another model: the boot loader refuses its end record.
    EXPECT_FALSE(run(overTcp(dev, save(SynthFirmware::make(1, QStringLiteral("7300"), 1000), QStringLiteral("m1.hex")))));
    EXPECT_EQ(firmware(dev), QStringLiteral("7010"));
}

TEST_F(FirmwareOnSim, UnreachableHostFailsWithoutAHandshake)
{
    addDevice(3);
    ASSERT_TRUE(m_server.start());
    TVornQ9Upgrade::Settings s;
    s.host = QStringLiteral("127.0.0.1");
    s.tcpPort = QString::number(q9::test::freeLoopbackPort());
    s.file = save(SynthFirmware::make(3, QStringLiteral("7300"), 64));
    // Without ICMP the reachability check is a TCP connect, which nobody answers here.
    TVornQ9Upgrade job(s);
    job.setProbeKind(q9::kernel::transport::LinkProbe::Kind::TcpConnect);
    QSignalSpy finished(&job, &TVornQ9Upgrade::finished);
    job.Executa();
    // With a 5 s limit, the unanswered connect has to end the run promptly, and with false.
    ASSERT_TRUE(finished.wait(5000));
    EXPECT_FALSE(finished.first().first().toBool());
}
