// The firmware upgrade window on the offscreen platform, against the
// emulator's boot loader on 127.0.0.1.
#include "bootloader.h"
#include "core/clock.h"
#include "core/notifier.h"
#include "devicememory.h"
#include "devicesetup/ui/tfrmfirmupgrade.h"
#include "simserver.h"
#include "support/filedialoganswer.h"
#include "support/loopback.h"
#include "support/testenv.h"
#include "synthfirmware.h"
#include "windowprobe.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMutex>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

using namespace q9;
using namespace q9::devicesetup;
using namespace q9::devicesetup::ui;
using q9::test::SynthFirmware;

namespace {

using q9::test::boxTexts;
using q9::test::child;

// Drives the firmware upgrade window as a user would, through its named child widgets, against a
// simulated device whose boot loader listens on the loopback address. The fixture starts the
// simulator with one model 3 device in boot loader mode reporting firmware 7010. It also writes a
// single 7300 image into the window's firmware folder, so the window lists exactly one firmware.
// Message boxes go to a scripted notifier installed for the fixture's lifetime, which records
// their texts and hands out queued answers. Outcomes are read back from the window (status label,
// buttons, progress bar, cursor) and from the simulated device's memory.
const QString kSucesso = QStringLiteral("Firmware atualizado com sucesso.\rRemova os \"jumpers\" e inicie o equipamento");

class FirmUpgradeWindow : public ::testing::Test
{
protected:
    // Order matters here: the notifier is installed before any window exists, and the device is
    // added before start(), so later calls to bootLoaderPort(m_dev) refer to a running boot
    // loader.
    void SetUp() override
    {
        core::Notifier::install(&m_notifier);
        q9::sim::SimDeviceConfig c;
        c.modelo = 3;
        c.bootLoader = true;
        c.hardware.firmware = QStringLiteral("7010");
        m_dev = m_server.addDevice(c);
        ASSERT_TRUE(m_server.start());
        ASSERT_TRUE(QDir().mkpath(m_folder.dir()));
        ASSERT_TRUE(SynthFirmware::make(3, QStringLiteral("7300"), 4000).save(m_folder.path(QStringLiteral("q9-7300.hex"))));
    }
    // Uninstalls the global notifier so it does not keep pointing at m_notifier once the fixture
    // is destroyed.
    void TearDown() override { core::Notifier::install(nullptr); }

    // Every window gets the fixture's folder, whatever services the caller passed, so lstFirmwares
    // always shows the single 7300 image.
    std::unique_ptr<TfrmFirmUpgrade> open(TfrmFirmUpgrade::Services s = {})
    {
        s.folder = m_folder;
        auto w = std::make_unique<TfrmFirmUpgrade>(std::move(s));
        w->show();
        return w;
    }

    // TCP to the boot loader (or `port`), the only firmware chosen.
    void chooseTcp(QWidget *w, quint16 port = 0)
    {
        child<QRadioButton>(w, "rbTcpIp")->setChecked(true);
        child<QLineEdit>(w, "edtIP")->setText(QStringLiteral("127.0.0.1"));
        // A port of 0 selects the device's own boot loader port; a nonzero port lets a test aim at
        // a port where nobody listens.
        child<QLineEdit>(w, "edtPorta")->setText(QString::number(port ? port : m_server.bootLoaderPort(m_dev)));
        child<QListWidget>(w, "lstFirmwares")->setCurrentRow(0);
    }

    QString status(QWidget *w) { return child<QLabel>(w, "status")->text(); }

    // Clicks "Atualizar..." and waits for the run to end; its outcome.
    std::optional<bool> atualizar(TfrmFirmUpgrade *w, const std::function<void()> &whileRunning = {})
    {
        // The spy is created before the click so that a finished signal emitted during click() is
        // still recorded; in that case the wait below is skipped.
        QSignalSpy finished(w, &TfrmFirmUpgrade::upgradeFinished);
        child<QPushButton>(w, "btnAtualizar")->click();
        // Runs right after the click while the upgrade is still in progress, which lets a test
        // inspect the busy state.
        if (whileRunning)
            whileRunning();
        // Returns nullopt after 30 s without a signal, so a hung run is told apart from a failed
        // one, which returns false.
        if (finished.isEmpty() && !finished.wait(30000))
            return std::nullopt;
        return finished.first().first().toBool();
    }

    QString firmware()
    {
        QString v;
        // Reads the version the simulated device reports, through the server's access to that
        // device's memory: 7010 before any upgrade, the image's version after a good one.
        m_server.withMemory(m_dev, [&v](q9::sim::DeviceMemory &m) { v = m.configuracao().Firmware; });
        return v;
    }

    q9::test::TestEnv m_env;
    FirmwareFolder m_folder;   // the user data directory's, inside the test's folder
    core::ScriptedNotifier m_notifier;
    // A fixed manual clock, so the simulator's time does not depend on when the test runs.
    q9::core::ManualClock m_clock{QDateTime(QDate(2024, 3, 14), QTime(8, 5))};
    q9::sim::SimServer m_server{m_clock};
    // Set in SetUp; it stays -1 only until the device is added.
    int m_dev = -1;
};

} // namespace

TEST_F(FirmUpgradeWindow, AtualizarNeedsAFirmwareAndALine)
{
    // One serial port is offered, so serial mode starts with that port chosen and only the
    // firmware choice is missing.
    TfrmFirmUpgrade::Services s;
    s.portasSeriais = QStringList{QStringLiteral("/dev/ttyS0")};
    auto w = open(s);
    auto *atualizar = child<QPushButton>(w.get(), "btnAtualizar");
    auto *firmwares = child<QListWidget>(w.get(), "lstFirmwares");
    ASSERT_EQ(firmwares->count(), 1);
    EXPECT_TRUE(child<QRadioButton>(w.get(), "rbSerial")->isChecked());
    EXPECT_FALSE(child<QLineEdit>(w.get(), "edtIP")->isEnabled());
    EXPECT_FALSE(atualizar->isEnabled()) << "no firmware chosen";
    firmwares->setCurrentRow(0);
    EXPECT_TRUE(atualizar->isEnabled()) << "serial with the first port";
    // Switching to TCP enables the IP field and disables Atualizar until that field has text.
    child<QRadioButton>(w.get(), "rbTcpIp")->setChecked(true);
    EXPECT_FALSE(atualizar->isEnabled()) << "TCP without an IP";
    EXPECT_TRUE(child<QLineEdit>(w.get(), "edtIP")->isEnabled());
    child<QLineEdit>(w.get(), "edtIP")->setText(QStringLiteral("127.0.0.1"));
    EXPECT_TRUE(atualizar->isEnabled());
}

TEST_F(FirmUpgradeWindow, SuccessfulUpgradeShowsTheBoxAndFreesTheWindow)
{
    auto w = open();
    chooseTcp(w.get());
    // These checks run during the upgrade: the status shows the first step, both buttons are
    // locked, and Escape must not close the window while flash is being written.
    const auto outcome = atualizar(w.get(), [&] {
        EXPECT_EQ(status(w.get()), QStringLiteral("Sincronizando Processador..."));
        EXPECT_FALSE(child<QPushButton>(w.get(), "btnAtualizar")->isEnabled());
        EXPECT_FALSE(child<QPushButton>(w.get(), "btnProcurar")->isEnabled());
        EXPECT_TRUE(child<QProgressBar>(w.get(), "progress")->isVisible());
        QTest::keyClick(w.get(), Qt::Key_Escape);
        EXPECT_TRUE(w->isVisible()) << "not closed while the device is being written";
    });
    ASSERT_EQ(outcome, std::optional<bool>(true));
    EXPECT_EQ(status(w.get()), QStringLiteral("Concluído"));
    // Exactly one box is shown, the success message, and the device itself now reports the image's
    // version, 7300.
    EXPECT_EQ(boxTexts(m_notifier), QStringList{kSucesso});
    EXPECT_EQ(firmware(), QStringLiteral("7300"));
    EXPECT_TRUE(child<QPushButton>(w.get(), "btnAtualizar")->isEnabled());
    EXPECT_FALSE(child<QProgressBar>(w.get(), "progress")->isVisible());
    // The busy cursor set for the run is removed once the run ends.
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

TEST_F(FirmUpgradeWindow, FailedUpgradeShowsNoSuccessAndLeavesTheWindowUsable)
{
    struct Case {
        const char *name;
        std::function<void(q9::sim::BootLoader &)> fault;
        bool unreachable;
    };
    // One case makes the boot loader refuse the third data record; the other aims at a free
    // loopback port where no connect is answered.
    const Case cases[] = {
        {"an X on a data record", [](q9::sim::BootLoader &b) { b.refuseData(3); }, false},
        {"nobody answers the TCP connect", {}, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Boxes are cleared for each case. The refusal fault stays set on the device afterwards,
        // but the second case never reaches that device.
        m_notifier.clear();
        if (c.fault)
            m_server.withBootLoader(m_dev, c.fault);
        TfrmFirmUpgrade::Services s;
        // The reachability probe is a plain TCP connect, so the unreachable case fails at the
        // connect.
        s.probeKind = kernel::transport::LinkProbe::Kind::TcpConnect;
        auto w = open(s);
        chooseTcp(w.get(), c.unreachable ? q9::test::freeLoopbackPort() : 0);
        ASSERT_EQ(atualizar(w.get()), std::optional<bool>(false));
        EXPECT_EQ(status(w.get()), QStringLiteral("Falha na atualização"));
        // A failure shows no box at all, only the status text, and the device keeps 7010.
        EXPECT_TRUE(boxTexts(m_notifier).isEmpty());
        EXPECT_EQ(firmware(), QStringLiteral("7010"));
        EXPECT_TRUE(child<QPushButton>(w.get(), "btnAtualizar")->isEnabled());
        EXPECT_TRUE(child<QPushButton>(w.get(), "btnProcurar")->isEnabled());
        EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    }
}

TEST_F(FirmUpgradeWindow, ProcurarBringsAFileInAndReplacesOnlyWhenConfirmed)
{
    auto w = open();
    // This file has the same name as the one already in the folder but different content (version
    // 7400, 64 bytes), so importing it must ask before replacing.
    const QString outside = m_env.path(QStringLiteral("q9-7300.hex"));
    ASSERT_TRUE(SynthFirmware::make(3, QStringLiteral("7400"), 64).save(outside));
    const QString inside = m_folder.path(QStringLiteral("q9-7300.hex"));
    const auto content = [](const QString &path) {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    };
    const QByteArray before = content(inside);
    // No comes first, so the original file is still in place when Yes is tried; Yes then
    // overwrites it with the outside content.
    for (const core::BoxButton answer : {core::BoxButton::No, core::BoxButton::Yes}) {
        m_notifier.clear();
        m_notifier.queueAnswer(answer);
        q9::test::FileDialogSeen seen;
        // The next file dialog is answered with the outside path, and the helper records its title
        // and that it opened.
        q9::test::answerNextFileDialog(seen, outside);
        child<QPushButton>(w.get(), "btnProcurar")->click();
        ASSERT_TRUE(seen.opened);
        EXPECT_EQ(seen.title, QStringLiteral("Selecionando Firmware para upload"));
        EXPECT_EQ(boxTexts(m_notifier),
                  QStringList{QStringLiteral("O arquivo já existe em seu banco.\rDeseja substituir por este?")});
        EXPECT_EQ(content(inside), answer == core::BoxButton::Yes ? content(outside) : before);
    }
    // Replacing keeps a single entry, because the name did not change.
    EXPECT_EQ(child<QListWidget>(w.get(), "lstFirmwares")->count(), 1);
}

TEST_F(FirmUpgradeWindow, ClosingAfterTheDeviceSearchPutsTheModuleBack)
{
    struct Case {
        bool configured;
        QString status;
        QStringList boxes;
    };
    const Case cases[] = {
        {true, QStringLiteral("Conversor Configurado."), {}},
        {false, QStringLiteral("Configurando conversor..."),
         {QStringLiteral("Não foi possível configurar seu conversor.\rConfigure manualmente no equipamento.")}},
    };
    for (const Case &c : cases) {
        m_notifier.clear();
        QMutex mutex;
        QStringList calls;
        TfrmFirmUpgrade::Services s;
        s.procurarEquipamento = [] { return discovery::TAddFields{QStringLiteral("127.0.0.9"), {}, 1001}; };
        s.senhaConversor = [] { return QStringLiteral("segredo"); };
        // The call list is written under the mutex and read under it at the end, so a call made on
        // another thread cannot race the check.
        s.configuraConversor = [&](const QString &ip, const QString &password) {
            QMutexLocker lock(&mutex);
            calls << ip + QLatin1Char('/') + password;
            return c.configured;
        };
        auto w = open(s);
        child<QRadioButton>(w.get(), "rbTcpIp")->setChecked(true);
        child<QPushButton>(w.get(), "btnProcuraEquipamento")->click();
        EXPECT_EQ(child<QLineEdit>(w.get(), "edtIP")->text(), QStringLiteral("127.0.0.9"));
        EXPECT_EQ(child<QLineEdit>(w.get(), "edtPorta")->text(), QStringLiteral("1001"));
        // Closing after a search triggers the converter configuration with the found IP and the
        // converter password. The window hides asynchronously, hence the wait of up to 10 s.
        w->close();
        ASSERT_TRUE(QTest::qWaitFor([&] { return !w->isVisible(); }, 10000));
        // A true result gives the configured status and no box; a false one leaves the configuring
        // status and shows one box asking for manual setup.
        EXPECT_EQ(status(w.get()), c.status);
        EXPECT_EQ(boxTexts(m_notifier), c.boxes);
        QMutexLocker lock(&mutex);
        EXPECT_EQ(calls, QStringList{QStringLiteral("127.0.0.9/segredo")});
    }
}

int main(int argc, char **argv)
{
    // The application object must exist before any widget is created and before gtest parses its
    // flags.
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
