/*
 * Tests the scenario loader and the simulator's text command interpreter. Each scenario file is
 * written into a temporary test environment and loaded into a list of SimDeviceConfig, one per INI
 * section or JSON "devices" entry, in file order. Every failing load must also leave a non-empty
 * error text. The command test builds a SimServer on a manual clock with one device and compares
 * the exact reply string for each command line.
 */
#include "core/clock.h"
#include "scenario.h"
#include "simcommand.h"
#include "simserver.h"
#include "support/testenv.h"

#include <QFile>
#include <gtest/gtest.h>

using namespace q9::sim;

namespace {

// Returns the full path of the written file, which is what Scenario::load takes.
QString write(const q9::test::TestEnv &env, const QString &name, const QByteArray &text)
{
    QFile f(env.path(name));
    f.open(QIODevice::WriteOnly);
    f.write(text);
    return f.fileName();
}

} // namespace

TEST(Scenario, ReadsIniAndJsonFleets)
{
    q9::test::TestEnv env;
    // The four sections cover four device kinds: a TCP listener, a listener on another loopback
    // address, a member of serial line l1 with no listen key, and a gprs device.
    const QString ini = write(env, QStringLiteral("fleet.ini"),
                              "[afd]\nlisten=127.0.0.1:3001\nmodel=3\nnumber=1\nrecords=250\n"
                              "[rs485a]\nlisten=127.0.0.2:3002\nmodel=1\nnumber=2\n"
                              "[tty]\nserial=true\nline=l1\nmodel=7\nnumber=5\n"
                              "[up]\ngprs=127.0.0.1:4100\nnumber=7\n");
    QList<SimDeviceConfig> devices;
    QString error;
    ASSERT_TRUE(Scenario::load(ini, &devices, &error)) << error.toStdString();
    ASSERT_EQ(devices.size(), 4);
    EXPECT_EQ(devices[0].name, QStringLiteral("afd"));
    // The section name becomes the device name, and the listen value is split into host and port.
    EXPECT_EQ(devices[0].port, 3001);
    EXPECT_EQ(devices[0].modelo, 3);
    EXPECT_EQ(devices[0].registros, 250);
    EXPECT_EQ(devices[1].host, QStringLiteral("127.0.0.2"));
    EXPECT_TRUE(devices[2].serial);
    EXPECT_EQ(devices[2].line, QStringLiteral("l1"));
    EXPECT_TRUE(devices[3].gprs);   // calls the program on that port
    // For a gprs device the port field holds the port it calls out to, not one it listens on.
    EXPECT_EQ(devices[3].port, 4100);

    const QString json = write(env, QStringLiteral("fleet.json"),
                               R"({"devices":[{"name":"c","listen":"127.0.0.1:0","model":7,"number":3,"records":10}]})");
    // Loading into a list that already holds the INI devices leaves exactly one device, so load
    // replaces the list's content rather than appending.
    ASSERT_TRUE(Scenario::load(json, &devices, &error)) << error.toStdString();
    ASSERT_EQ(devices.size(), 1);
    EXPECT_EQ(devices[0].modelo, 7);
    EXPECT_EQ(devices[0].numero, 3);
}

TEST(Scenario, ReadsHardwareFacts)
{
    q9::test::TestEnv env;
    // Section "plain" shows the defaults; section "vorn" sets every hardware key the loader reads.
    const QString ini = write(env, QStringLiteral("hw.ini"),
                              "[plain]\nlisten=127.0.0.1:3001\n"
                              "[vorn]\nlisten=127.0.0.1:3003\nfirmware=7100\nexpansion=true\nbiometric=3\n"
                              "turnstile=true\ntarvik=true\nbootloader=true\n");
    QList<SimDeviceConfig> devices;
    QString error;
    ASSERT_TRUE(Scenario::load(ini, &devices, &error)) << error.toStdString();
    ASSERT_EQ(devices.size(), 2);
    EXPECT_EQ(devices[0].hardware.biometria, -1); // no reader unless given
    EXPECT_FALSE(devices[0].hardware.expansao);
    const SimHardware &hw = devices[1].hardware;
    EXPECT_EQ(hw.firmware, QStringLiteral("7100"));
    EXPECT_TRUE(hw.expansao && hw.catraca && hw.tarvik);
    EXPECT_EQ(hw.biometria, 3);
    EXPECT_FALSE(devices[0].bootLoader);
    EXPECT_TRUE(devices[1].bootLoader);

    const QString json = write(env, QStringLiteral("hw.json"),
                               R"({"devices":[{"name":"c","listen":"127.0.0.1:0","model":7,)"
                               R"("firmware":"7200","expansion":true,"biometric":1,"bootloader":true}]})");
    ASSERT_TRUE(Scenario::load(json, &devices, &error)) << error.toStdString();
    ASSERT_EQ(devices.size(), 1);
    EXPECT_EQ(devices[0].hardware.firmware, QStringLiteral("7200"));
    EXPECT_TRUE(devices[0].hardware.expansao);
    EXPECT_EQ(devices[0].hardware.biometria, 1);
    EXPECT_FALSE(devices[0].hardware.catraca);
    EXPECT_TRUE(devices[0].bootLoader);

    // Biometric values 3 and 1 are accepted above, while 4 makes the whole load fail.
    const QString bad = write(env, QStringLiteral("badhw.ini"), "[a]\nlisten=127.0.0.1:3000\nbiometric=4\n");
    EXPECT_FALSE(Scenario::load(bad, &devices, &error));
    EXPECT_FALSE(error.isEmpty());
}

TEST(Scenario, RefusesAddressesOutsideLoopbackAndBadValues)
{
    q9::test::TestEnv env;
    struct Case { const char *text; };
    // Each text must fail on its own: public, wildcard, host-name and IPv6 listen addresses, a
    // port above 65535, a missing port, model 9, number 0, mode 4, a section with neither listen
    // nor gprs, a gprs address off loopback, a gprs port of 0, gprs combined with bootloader, and
    // an empty file.
    const Case cases[] = {
        {"[a]\nlisten=203.0.113.10:3000\n"},
        {"[a]\nlisten=0.0.0.0:3000\n"},
        {"[a]\nlisten=localhost:3000\n"},
        {"[a]\nlisten=::1:3000\n"},
        {"[a]\nlisten=127.0.0.1:70000\n"},
        {"[a]\nlisten=127.0.0.1\n"},
        {"[a]\nlisten=127.0.0.1:3000\nmodel=9\n"},
        {"[a]\nlisten=127.0.0.1:3000\nnumber=0\n"},
        {"[a]\nlisten=127.0.0.1:3000\nmode=4\n"},
        {"[a]\nmodel=1\n"},
        {"[a]\ngprs=203.0.113.10:4100\n"},
        {"[a]\ngprs=127.0.0.1:0\n"},
        {"[a]\ngprs=127.0.0.1:4100\nbootloader=true\n"},
        {""},
    };
    int i = 0;
    for (const Case &c : cases) {
        QList<SimDeviceConfig> devices;
        QString error;
        const QString path = write(env, QStringLiteral("bad%1.ini").arg(i++), c.text);
        EXPECT_FALSE(Scenario::load(path, &devices, &error)) << c.text;
        EXPECT_FALSE(error.isEmpty()) << c.text;
    }
    EXPECT_TRUE(SimServer::isAllowedHost(QStringLiteral("127.255.0.1")));
    EXPECT_FALSE(SimServer::isAllowedHost(QStringLiteral("128.0.0.1")));
}

TEST(SimCommand, DrivesTheDevicesOfAServer)
{
    q9::core::ManualClock clock;
    SimServer server(clock);
    SimDeviceConfig c;
    c.name = QStringLiteral("relogio");
    c.registros = 3;
    // This is the only device, so it gets id 0 and can be named either "relogio" or 0; "records 1"
    // then names nobody.
    server.addDevice(c);

    struct Case { const char *line; QString reply; };
    // Opcodes accept a 0x prefix: 0x0204 fits in 16 bits, while 0x10000 does not and is refused.
    // The punch on device 0 raises the count from 3 to 4. Errors begin with "erro:" and then name
    // the bad token.
    const Case cases[] = {
        {"records relogio", QStringLiteral("3")},
        {"punch 0 1234", QStringLiteral("ok")},
        {"records 0", QStringLiteral("4")},
        {"fault relogio refuse 0x0204 1 25", QStringLiteral("ok")},
        {"fault relogio drop 0 1 0 2", QStringLiteral("ok")},
        {"fault relogio explode", QStringLiteral("erro: falha desconhecida: explode")},
        {"fault relogio delay 0x10000", QStringLiteral("erro: opcode inválido")},
        {"status relogio 0 2", QStringLiteral("ok")},
        {"status relogio x 2", QStringLiteral("erro: número inválido: x")},
        {"clear relogio", QStringLiteral("ok")},
        {"records outro", QStringLiteral("erro: equipamento desconhecido: outro")},
        {"records 1", QStringLiteral("erro: equipamento desconhecido: 1")},
        {"launch relogio", QStringLiteral("erro: comando desconhecido: launch")},
        {"", QStringLiteral("erro: comando vazio")},
    };
    for (const Case &k : cases)
        EXPECT_EQ(SimCommand::execute(server, QString::fromUtf8(k.line)), k.reply) << k.line;
}
