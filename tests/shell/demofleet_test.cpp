/*
 * Tests the demo fleet. The parsing cases check how the emulator's listing lines are read and
 * which ones are refused. The lookup cases check how the emulator binary is found: first from an
 * environment variable, then beside the program, then in the build tree. The start cases check
 * each way start can fail. A full run starts the emulator and registers seven devices. It confirms
 * each device on an operation-pool worker, then checks that stopping the fleet leaves the emulator
 * reaped. A second start must register the same codes and restore lost output links. It must also
 * follow the devices to their new ports.
 */
#include "app/demofleet.h"
#include "app/unixsignalwatcher.h"
#include "core/notifier.h"
#include "db/databasestartup.h"
#include "db/tdmmain.h"
#include "device/deviceregistry.h"
#include "operations/operationpool.h"
#include "kernel/tkernel.h"
#include "support/testdatabase.h"

#include <QFile>
#include <QTemporaryDir>
#include <csignal>
#include <pthread.h>
#include <future>
#include <gtest/gtest.h>

using q9::app::DemoDevice;
using q9::app::DemoFleet;

namespace {

TEST(DemoFleetListing, ReadsTcpAndSerialLinesAndRejectsOthers)
{
    // A listing line is a name (spaces allowed), "model" n, "number" n, then either host:port or
    // "serial" and a path.
    const auto tcp = DemoFleet::parseLine(QStringLiteral("Relogio Recepcao model 1 number 1 127.0.0.1:38921"));
    ASSERT_TRUE(tcp.has_value());
    EXPECT_EQ(tcp->name, QStringLiteral("Relogio Recepcao"));
    EXPECT_EQ(tcp->modelo, 1);
    EXPECT_EQ(tcp->numero, 1);
    EXPECT_EQ(tcp->host, QStringLiteral("127.0.0.1"));
    EXPECT_EQ(tcp->port, 38921);
    EXPECT_FALSE(tcp->serial());

    const auto line = DemoFleet::parseLine(QStringLiteral("Linha 485 B model 4 number 3 serial /dev/pts/7"));
    ASSERT_TRUE(line.has_value());
    EXPECT_EQ(line->name, QStringLiteral("Linha 485 B"));
    EXPECT_EQ(line->numero, 3);
    EXPECT_EQ(line->serialPath, QStringLiteral("/dev/pts/7"));

    // The demo never talks to anything but the loopback network.
    for (const char *bad : {"x model 1 number 1 198.51.100.4:3000", "x model 1 number 1 127.0.0.1:0",
                            "x model 1 number 1 127.0.0.1:70000", "q9sim: bad scenario", "model 1 number 1 127.0.0.1:5"})
        EXPECT_FALSE(DemoFleet::parseLine(QString::fromLatin1(bad)).has_value()) << bad;
}

TEST(DemoFleetEmulator, FoundByEnvironmentThenBesideTheProgramThenInTheBuildTree)
{
    QTemporaryDir dir;
    const QString root = dir.path() + QLatin1Char('/');
    // makeExe creates an empty file the owner can execute, making its parent directories first.
    const auto makeExe = [&](const QString &relative) {
        QDir().mkpath(QFileInfo(root + relative).absolutePath());
        QFile f(root + relative);
        f.open(QIODevice::WriteOnly);
        f.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    };
    // The variable is saved so it can be restored; isNull tells an unset variable from one set to
    // an empty value.
    const QByteArray old = qgetenv("VELMARQ9_Q9SIM");
    qunsetenv("VELMARQ9_Q9SIM");
    const QString exeDir = root + QStringLiteral("build/src/app");
    QDir().mkpath(exeDir);
    // With no emulator anywhere, the result is an empty string.
    EXPECT_EQ(DemoFleet::findQ9sim(exeDir), QString());
    makeExe(QStringLiteral("build/tools/q9sim/q9sim"));
    // The build-tree location is found from the program directory: exeDir is build/src/app, and
    // the emulator is at build/tools/q9sim/q9sim.
    EXPECT_EQ(DemoFleet::findQ9sim(exeDir), root + QStringLiteral("build/tools/q9sim/q9sim"));
    makeExe(QStringLiteral("build/src/app/q9sim"));
    // A binary beside the program wins over the build tree.
    EXPECT_EQ(DemoFleet::findQ9sim(exeDir), root + QStringLiteral("build/src/app/q9sim"));
    makeExe(QStringLiteral("elsewhere/q9sim"));
    qputenv("VELMARQ9_Q9SIM", (root + QStringLiteral("elsewhere/q9sim")).toUtf8());
    // The environment variable wins over both.
    EXPECT_EQ(DemoFleet::findQ9sim(exeDir), root + QStringLiteral("elsewhere/q9sim"));
    // This runs even after failed expectations, because EXPECT does not return.
    if (old.isNull())
        qunsetenv("VELMARQ9_Q9SIM");
    else
        qputenv("VELMARQ9_Q9SIM", old);
}

TEST(DemoFleetStart, FailsWithAReasonAndLeavesNoProcess)
{
    QTemporaryDir dir;
    const QString refused = dir.path() + QStringLiteral("/refused.ini");
    {
        // The emulator refuses addresses outside the loopback network and exits.
        QFile f(refused);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // This scenario asks the emulator to listen on a non-loopback address.
        f.write("[Fora]\nlisten=198.51.100.4:3000\nmodel=1\n");
    }
    struct Case { QString q9sim; QString scenario; QString reason; };
    const Case cases[] = {
        {QString(), QStringLiteral(VQ9_FLEET_DEMO), QStringLiteral("device emulator not found")},
        {QStringLiteral(Q9SIM_BIN), dir.path() + QStringLiteral("/none.ini"), QStringLiteral("fleet file not readable")},
        {QStringLiteral(Q9SIM_BIN), refused, QStringLiteral("device emulator gave no fleet listing")},
    };
    for (const Case &c : cases) {
        DemoFleet fleet(c.q9sim, c.scenario);
        QString error;
        // Each failure must leave an error that starts with the case's reason, no running process,
        // and no devices.
        EXPECT_FALSE(fleet.start(&error, 10000)) << c.reason.toStdString();
        EXPECT_TRUE(error.startsWith(c.reason)) << error.toStdString();
        EXPECT_FALSE(fleet.running());
        EXPECT_TRUE(fleet.devices().isEmpty());
    }
}

class DemoFleetTest : public q9::test::DatabaseTest
{
protected:
    void SetUp() override
    {
        DatabaseTest::SetUp();
        // The notifier is installed before the skip check so TearDown's uninstall always has a
        // matching install.
        q9::core::Notifier::install(&m_notifier);
        // As the program's database start-up leaves it.
        if (!IsSkipped()) {
            // This creates the read-only default output configuration that linkedToDefaultOutput
            // joins against.
            ASSERT_TRUE(q9::db::DatabaseStartup::EnsureDefaultOutputConfiguration(dm()).ok);
        }
    }
    void TearDown() override
    {
        q9::core::Notifier::install(nullptr);
        DatabaseTest::TearDown();
    }

    // Receives each device's configuration on an operation worker, as the program does.
    void confirmAll(q9::device::DeviceRegistry &registry, q9::operations::OperationPool &pool,
                    q9::kernel::TKernel &kernel, const QList<int> &codes)
    {
        for (const int code : codes) {
            // The registry snapshot supplies the thread index. Together with the code it forms the
            // pool key, so each device is handled on its own worker slot.
            const auto record = registry.snapshot(code);
            ASSERT_TRUE(record.has_value());
            std::promise<q9::config::ConfigOutcome> done;
            auto outcome = done.get_future();
            pool.enqueue(q9::operations::OperationPool::chave(code, record->threadIndex),
                         [&](q9::db::TdmMain &workerDm) {
                             // The promise carries Confirma's result from the worker's own data
                             // module back to this thread.
                             done.set_value(DemoFleet::Confirma(kernel, workerDm, *record));
                         });
            // The 30-second limit makes a stuck worker fail the test instead of hanging it.
            ASSERT_EQ(outcome.wait_for(std::chrono::seconds(30)), std::future_status::ready);
            const auto result = outcome.get();
            EXPECT_TRUE(result.succeeded()) << code << ' ' << result.texto.toStdString();
        }
    }

    q9::db::QueryResult devices()
    {
        return dm().OpenQuery(QStringLiteral("SELECT KV01_AT_COD, KV01_ST_DESC, KV01_NR_MODELO, KV01_BL_CONFIRMADO, "
                                             "KV01_NR_TCPPORT, KV01_ST_PORTA FROM KV01 ORDER BY KV01_AT_COD"));
    }

    static QList<int> sorted(QList<int> codes)
    {
        std::sort(codes.begin(), codes.end());
        return codes;
    }

    // Devices linked to the read-only default output configuration, by code.
    QList<int> linkedToDefaultOutput()
    {
        // KV14 links devices to layouts; only links to read-only KV17 layouts are counted.
        const auto rows = dm().OpenQuery(QStringLiteral("SELECT KV14_NR_EQUIP FROM KV14, KV17 WHERE "
                                                        "KV14_NR_LAYOUT = KV17_AT_COD AND KV17_BL_READONLY = 1 "
                                                        "ORDER BY KV14_NR_EQUIP"));
        QList<int> codes;
        for (int r = 0; r < rows.rowCount(); ++r)
            codes << int(rows.integer(r, QStringLiteral("KV14_NR_EQUIP")));
        return codes;
    }

    q9::core::ScriptedNotifier m_notifier;
};

TEST_F(DemoFleetTest, EachDeviceIsRegisteredOnceConfirmedAndTheEmulatorStopsWithTheFleet)
{
    if (IsSkipped())
        return;
    q9::kernel::TKernel kernel;
    q9::device::DeviceRegistry registry(dm(), kernel);
    // Each of the two workers gets its own data module from the factory.
    q9::operations::OperationPool pool([this] { return database().newDataModule(); }, 2);
    const QString scenario = QStringLiteral(VQ9_FLEET_DEMO);

    QList<int> first;
    qint64 pid = 0;
    {
        DemoFleet fleet(QStringLiteral(Q9SIM_BIN), scenario);
        QString error;
        // The program blocks SIGTERM in its threads (it reads it from a
        // signalfd); the emulator it starts must not inherit that.
        sigset_t old;
        // The current signal mask is saved so it can be restored after the watcher goes away.
        pthread_sigmask(SIG_SETMASK, nullptr, &old);
        bool started = false;
        {
            // While the watcher lives, SIGTERM is blocked in this thread, so the emulator is
            // started under the same mask the program would pass on to it.
            q9::app::UnixSignalWatcher watcher({SIGTERM});
            started = fleet.start(&error);
        }
        pthread_sigmask(SIG_SETMASK, &old, nullptr);
        ASSERT_TRUE(started) << error.toStdString();
        // The process id is kept so it can be checked after the fleet is destroyed.
        pid = fleet.processId();
        const auto registered = fleet.Registra(dm());
        ASSERT_TRUE(registered.ok) << registered.error.toStdString();
        first = registered.value;
        // The demo scenario has seven devices.
        ASSERT_EQ(first.size(), 7);
        EXPECT_EQ(linkedToDefaultOutput(), sorted(first));
        // The registry must load the new devices before confirmAll can take snapshots of them.
        ASSERT_TRUE(registry.CarregaEquipamentos());
        confirmAll(registry, pool, kernel, first);

        const auto rows = devices();
        ASSERT_TRUE(rows.ok);
        ASSERT_EQ(rows.rows.size(), 7);
        QList<int> models;
        for (int r = 0; r < rows.rows.size(); ++r) {
            models << int(rows.integer(r, QStringLiteral("KV01_NR_MODELO")));
            EXPECT_EQ(rows.integer(r, QStringLiteral("KV01_BL_CONFIRMADO")), 1)
                << rows.text(r, QStringLiteral("KV01_ST_DESC")).toStdString();
        }
        std::sort(models.begin(), models.end());
        EXPECT_EQ(models, (QList<int>{1, 2, 3, 4, 6, 7, 8}));
        // Registered with the modes the devices run in: no question pops up in the demo.
        EXPECT_TRUE(m_notifier.boxes().empty()) << m_notifier.boxes().front().text.toStdString();
        // stop returns false when the emulator had to be killed.
        EXPECT_TRUE(fleet.stop()) << "the emulator had to be killed";
    }
    // The emulator is gone and reaped.
    ASSERT_GT(pid, 0);
    // Signal 0 only checks that the process exists. ESRCH shows it is gone and was reaped, because
    // an unreaped child would still be found.
    EXPECT_EQ(::kill(pid_t(pid), 0), -1);
    EXPECT_EQ(errno, ESRCH);

    // A second demo start finds its devices on new ports and registers nothing new.
    // Its database lost the output links (an earlier run made none): they come back.
    ASSERT_TRUE(dm().ExecSQL(QStringLiteral("DELETE FROM KV14")).ok);
    DemoFleet again(QStringLiteral(Q9SIM_BIN), scenario);
    ASSERT_TRUE(again.start());
    const auto second = again.Registra(dm());
    ASSERT_TRUE(second.ok) << second.error.toStdString();
    // The same codes come back in the same order, so no device was registered twice.
    EXPECT_EQ(second.value, first);
    const auto rows = devices();
    ASSERT_EQ(rows.rows.size(), 7);
    EXPECT_EQ(linkedToDefaultOutput(), sorted(first)) << "every device writes Registros.txt";
    const QList<DemoDevice> now = again.devices();
    for (int i = 0; i < now.size(); ++i) {
        // The device's position in the first registration is used as its row in the code-ordered
        // query.
        const int r = int(first.indexOf(second.value[i]));
        // Serial devices are matched by their path and TCP devices by their new port.
        if (now[i].serial())
            EXPECT_EQ(rows.text(r, QStringLiteral("KV01_ST_PORTA")), now[i].serialPath);
        else
            EXPECT_EQ(rows.integer(r, QStringLiteral("KV01_NR_TCPPORT")), now[i].port);
    }
    ASSERT_TRUE(registry.CarregaEquipamentos());
    m_notifier.clear();
    confirmAll(registry, pool, kernel, second.value);
    // Confirmed devices are not asked again (the AFD device's on/off mode was stored as offline).
    EXPECT_TRUE(m_notifier.boxes().empty()) << m_notifier.boxes().front().text.toStdString();

    // The channels follow the moved devices: an unconfirmed device is received on its new port.
    ASSERT_TRUE(dm().ExecSQL(QStringLiteral("UPDATE KV01 SET KV01_BL_CONFIRMADO = 0")).ok);
    ASSERT_TRUE(registry.CarregaEquipamentos());
    // This picks the first TCP device whose model is not 3. Its index in now gives its code in
    // second.value.
    const int tcp = second.value[int(std::find_if(now.cbegin(), now.cend(), [](const DemoDevice &d) {
                                         return !d.serial() && d.modelo != 3;
                                     }) - now.cbegin())];
    confirmAll(registry, pool, kernel, {tcp});
    // The device was reached on its moved port and is confirmed again.
    EXPECT_EQ(dm().OpenQuery(QStringLiteral("SELECT KV01_BL_CONFIRMADO FROM KV01 WHERE KV01_AT_COD = ?"), {tcp})
                  .integer(0, QStringLiteral("KV01_BL_CONFIRMADO")),
              1);
}

} // namespace
