/*
 * Tests the dialog rules that need no network. It checks new-address checks, the list image of
 * each module, when OK is enabled, building the module record from the form, the message for each
 * write result, and DHCP detection from lease files on disk.
 */
#include "discovery/dsmmanagerrules.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace q9::discovery;

TEST(DsmManagerRules, RefusesInvalidCurrentAndTakenAddresses)
{
    const QStringList others = {"198.51.100.20", "198.51.100.21"};
    struct Case { const char *typed; const char *refusal; };
    const Case cases[] = {
        {"198.51.100.30", ""},
        {" 198.51.100.30 ", ""},
        {"198.51.100.300", "O IP digitado é inválido"},
        {"modulo", "O IP digitado é inválido"},
        {"", "O IP digitado é inválido"},
        {"198.51.100.10", "Não é permitido usar o IP atual"},
        {"198.51.100.21", "IP está sendo usado por outro equipamento."},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(DsmManagerRules::checkNewIp(QString::fromUtf8(c.typed), "198.51.100.10", others),
                  QString::fromUtf8(c.refusal)) << c.typed;
    }
}

// Image 1 needs the same subnet and an address seen only once in the list. Item 2 gets 0 although
// its Duplicate flag is false, so the repeat is found by scanning the list.
TEST(DsmManagerRules, OnlyAUniqueDirectModuleGetsTheDirectImage)
{
    const auto item = [](int index, const char *ip, bool sameSubnet, bool duplicate) {
        TBroadCastItem i;
        i.Index = index;
        i.IP = ip;
        i.SameSubnet = sameSubnet;
        i.Duplicate = duplicate;
        return i;
    };
    const QList<TBroadCastItem> listed = {item(0, "198.51.100.1", true, false),
                                          item(1, "198.51.100.2", false, false),
                                          item(2, "198.51.100.3", true, false),
                                          item(3, "198.51.100.3", true, false)};
    EXPECT_EQ(DsmManagerRules::image(listed[0], listed), 1);
    EXPECT_EQ(DsmManagerRules::image(listed[1], listed), 0);
    EXPECT_EQ(DsmManagerRules::image(listed[2], listed), 0); // its address shows twice
    // With empty names the caption is the address, " - " and a lone "/".
    EXPECT_EQ(DsmManagerRules::caption(listed[0]), "198.51.100.1 - /");
}

// The port text is checked only once CustomPort is set, and must lie in 1 to 65535.
TEST(DsmManagerRules, OkNeedsADirectModuleAndAValidPort)
{
    DsmForm form;
    EXPECT_TRUE(DsmManagerRules::okEnabled(true, true, form));
    EXPECT_FALSE(DsmManagerRules::okEnabled(false, true, form));
    EXPECT_FALSE(DsmManagerRules::okEnabled(true, false, form));
    form.CustomPort = true;
    for (const char *port : {"", "0", "65536", "99999"}) {
        form.Port = port;
        EXPECT_FALSE(DsmManagerRules::okEnabled(true, true, form)) << port;
    }
    form.Port = "65535";
    EXPECT_TRUE(DsmManagerRules::okEnabled(true, true, form));
}

// The first name is cut to 8 characters. BaudCode is 8 unless Upgrade is set, which gives 4. A
// non-empty NewPassword turns the password on.
TEST(DsmManagerRules, BuildsTheRecordFromTheForm)
{
    DsmForm form;
    form.FirstName = "Portaria1";
    form.SecondName = "Sul";
    form.DHCP = true;
    form.Port = "4001";
    TTibboBasic b = DsmManagerRules::basic(form);
    EXPECT_EQ(b.FirstName, "Portaria");
    EXPECT_FALSE(b.PasswordEnabled);
    EXPECT_EQ(b.Port, 3000); // the port edit counts only with "Configurar porta"
    EXPECT_EQ(b.BaudCode, 8);
    EXPECT_TRUE(b.DHCP);

    form.CustomPort = true;
    form.Upgrade = true;
    form.NewPassword = "abc";
    b = DsmManagerRules::basic(form);
    EXPECT_EQ(b.Port, 4001);
    EXPECT_EQ(b.BaudCode, 4);
    EXPECT_TRUE(b.PasswordEnabled);
    EXPECT_EQ(b.Password, "abc");
}

// Refusal and connection failure show warnings and keep the dialog open. The firmware notice and
// Done close it, and Done has no text to show.
TEST(DsmManagerRules, TellsEachWriteResult)
{
    using q9::core::BoxKind;
    struct Case { GravaBasicoResult result; const char *text; BoxKind kind; bool accept; };
    const Case cases[] = {
        {GravaBasicoResult::PasswordRefused,
         "Não foi possível configurar o conversor!\rVerifique se a senha está correta", BoxKind::WarningOk, false},
        {GravaBasicoResult::Failed, "Falha na conexão!", BoxKind::WarningOk, false},
        {GravaBasicoResult::NeedsFirmwareUpdate, "O firmware do Tibbo precisa ser atualizado!", BoxKind::InfoOk, true},
        {GravaBasicoResult::Done, "", BoxKind::InfoOk, true},
    };
    for (const Case &c : cases) {
        const auto o = DsmManagerRules::outcome(c.result);
        EXPECT_EQ(o.text, QString::fromUtf8(c.text));
        EXPECT_EQ(o.kind, c.kind);
        EXPECT_EQ(o.accept, c.accept);
    }
}

// Only a lease file with content counts. An empty dhclient lease and an unrelated state file give
// false. A missing directory is skipped while the others are still searched.
TEST(DsmManagerRules, SeesDhcpByItsLeaseFiles)
{
    QTemporaryDir root;
    const QString dhclient = root.filePath("dhcp");
    const QString networkd = root.filePath("leases");
    QDir().mkpath(dhclient);
    QDir().mkpath(networkd);
    const auto write = [](const QString &path, const QByteArray &data) {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(data);
    };
    write(dhclient + "/NetworkManager.state", "[main]\n");
    write(dhclient + "/dhclient.eth0.leases", "");
    EXPECT_FALSE(DsmManagerRules::localUsesDhcp({dhclient, networkd}));
    write(networkd + "/2", "ADDRESS=198.51.100.9\n");
    EXPECT_TRUE(DsmManagerRules::localUsesDhcp({dhclient, networkd}));
    EXPECT_TRUE(DsmManagerRules::localUsesDhcp({dhclient + "/missing", networkd}));
    write(dhclient + "/dhclient.eth0.leases", "lease {}\n");
    EXPECT_TRUE(DsmManagerRules::localUsesDhcp({dhclient}));
}
