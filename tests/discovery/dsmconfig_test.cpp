/*
 * Checks the module setting table of TConfigTibbo: its order, how each kind of setting is read and
 * written, and its defaults. It also checks the numeric firmware version test, how TTibboBasic
 * writes a record into the table and reads it back, the cleaning of reply datagrams, and the
 * matching of addresses to local adapters by subnet mask.
 */
#include "discovery/dsmadapters.h"
#include "discovery/dsmconfig.h"
#include "discovery/dsmtransport.h"

#include <gtest/gtest.h>

using namespace q9::discovery;

TEST(TConfigTibbo, KeepsTheSettingOrderOfTheModuleProtocol)
{
    const char *expected[] = {"ON", "DN", "FE", "DH", "PN", "TP", "BU", "IB", "DL", "CT",
                              "RM", "CM", "DI", "DP", "GI", "NM", "ND", "PW", "SI", "FC",
                              "DT", "BR", "PR", "BB", "SE", "RC", "OP", "NB", "ML", "MD",
                              "SA", "F1", "S1", "U1", "E1", "P1", "IP", "SF"};
    // The count is checked first so the loop below cannot index past either array.
    ASSERT_EQ(std::size(expected), size_t(TConfigTibbo::kCount));
    for (int i = 0; i < TConfigTibbo::kCount; ++i)
        EXPECT_STREQ(TConfigTibbo::codes()[i], expected[i]) << i;
}

// Each case decodes a text as read from a module, then checks the stored number (for non-text
// settings only) and the text that would be written back.
TEST(TConfigTibbo, CodesEachKindOnReadAndWrite)
{
    struct Case { const char *code; const char *read; int value; const char *written; };
    // Some codes do not write back what they read. BR "1" is stored as 2 but written as "1", and
    // "0" or "12" fall to 0. ML "0" is written as "255". An empty NM is written as the standard
    // mask.
    const Case cases[] = {
        {"ON", "Ab/c d", 0, "Ab/c d"},
        {"NM", "", 0, "255.255.255.0"},
        {"DI", "", 0, "0.0.0.0"},
        {"GI", "203.0.113.9", 0, "203.0.113.9"},
        {"DH", "1", 1, "1"},
        {"DH", "2", 0, "0"},
        {"TP", "x", 1, "1"},   // any first character but "0"
        {"TP", "0", 0, "0"},
        {"TP", "", 0, "0"},
        {"DT", "x", 0, "0"},   // only "1"
        {"RM", "2", 2, "2"},
        {"RM", "3", 0, "0"},
        {"CM", "3", 3, "3"},
        {"PR", "4", 4, "4"},
        {"PR", "5", 0, "0"},
        {"SE", "0", 0, "0"},   // read back as it is written
        {"SE", "1", 1, "1"},
        {"SE", "2", 2, "2"},
        {"SE", "x", 0, "0"},
        {"BR", "1", 2, "1"},
        {"BR", "7", 8, "7"},
        {"BR", "11", 12, "11"},
        {"BR", "12", 0, "0"},
        {"BR", "0", 0, "0"},
        {"ML", "0", 0, "255"},
        {"ML", "200", 200, "200"},
        {"PN", "1001", 1001, "1001"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.code) + " <- \"" + c.read + "\"");
        // A fresh config for each case keeps an earlier decode from showing through.
        TConfigTibbo config;
        const int index = TConfigTibbo::indexOf(QLatin1String(c.code));
        ASSERT_GE(index, 0);
        config.decode(index, QLatin1String(c.read));
        if (!TConfigTibbo::isText(index)) {
            EXPECT_EQ(config.value(QLatin1String(c.code)), c.value);
        }
        EXPECT_EQ(config.encode(index), QLatin1String(c.written));
    }
}

TEST(TConfigTibbo, StartsWithEmptyAddressesAndTheStandardMask)
{
    const TConfigTibbo config;
    for (const char *code : {"IP", "DI", "GI"})
        EXPECT_EQ(config.text(QLatin1String(code)), QLatin1String("0.0.0.0")) << code;
    EXPECT_EQ(config.text(QStringLiteral("NM")), QLatin1String("255.255.255.0"));
    EXPECT_EQ(config.encode(TConfigTibbo::indexOf(QStringLiteral("ML"))), QLatin1String("255"));
}

TEST(DsmFirmware, ComparesVersionsAsNumbers)
{
    struct Case { const char *reply; bool secure; };
    const Case cases[] = {
        {"FW3.27", false}, {"FW3.28", true}, {"FW3.28.05", true}, {"FW3.3", false},
        {"FW3.100", true}, {"FW4.0", true},  {"FW2.99", false},   {"3.28", false},
        {"", false},       {"FWx.y", false},
    };
    for (const Case &c : cases)
        EXPECT_EQ(DsmFirmware::hasSecureSetting(QLatin1String(c.reply)), c.secure) << c.reply;
}

// The names are cut to 8 characters and the password to 6. BaudCode 8 is written as BR "7", the
// same shift that reading "7" back into 8 shows.
TEST(TTibboBasic, AppliesTheRecordAndTheFixedValues)
{
    TTibboBasic basic;
    basic.FirstName = QStringLiteral("Recepcao1");   // 9 characters
    basic.SecondName = QStringLiteral("Bloco B");
    basic.Password = QStringLiteral("1234567");      // 7 characters
    basic.PasswordEnabled = true;
    basic.Secure = true;
    basic.DHCP = true;
    basic.Port = 3001;
    basic.BaudCode = 8;

    TConfigTibbo config;
    basic.applyTo(config, QStringLiteral("203.0.113.20"));
    const auto written = [&](const char *code) {
        return config.encode(TConfigTibbo::indexOf(QLatin1String(code)));
    };
    EXPECT_EQ(written("ON"), QLatin1String("Recepcao"));
    EXPECT_EQ(written("DN"), QLatin1String("Bloco B"));
    EXPECT_EQ(written("PW"), QLatin1String("123456"));
    EXPECT_EQ(written("SF"), QLatin1String("1"));
    EXPECT_EQ(written("DI"), QLatin1String("203.0.113.20"));
    EXPECT_EQ(written("DH"), QLatin1String("1"));
    EXPECT_EQ(written("PN"), QLatin1String("3001"));
    EXPECT_EQ(written("BR"), QLatin1String("7"));
    // These settings take the same values whatever the record holds.
    const std::pair<const char *, const char *> fixed[] = {
        {"RC", "0"}, {"SE", "0"}, {"FC", "0"}, {"CT", "0"}, {"TP", "1"},
        {"BB", "1"}, {"GI", "0.0.0.1"}, {"SA", "1"}, {"MD", "1"}, {"RM", "0"}};
    for (const auto &[code, value] : fixed)
        EXPECT_EQ(written(code), QLatin1String(value)) << code;

    // Secure, PasswordEnabled and BaudCode survive the trip through the setting table.
    const TTibboBasic back = TTibboBasic::fromConfig(config);
    EXPECT_TRUE(back.Secure);
    EXPECT_TRUE(back.PasswordEnabled);
    EXPECT_EQ(back.BaudCode, 8);

    basic.PasswordEnabled = false;
    basic.Secure = false;
    basic.applyTo(config, QStringLiteral("203.0.113.20"));
    EXPECT_EQ(written("PW"), QString());
    EXPECT_EQ(written("DI"), QLatin1String("0.0.0.0"));
    EXPECT_EQ(written("SF"), QLatin1String("0"));
    EXPECT_FALSE(TTibboBasic::fromConfig(config).Secure);
}

// The first 50 bytes are taken before noise is dropped. Two leading "@" in a 62-byte datagram
// therefore leave 48 characters, not 50.
TEST(DsmTransport, CutsRepliesToFiftyBytesAndDropsNoiseBytes)
{
    struct Case { QByteArray datagram; QString text; };
    const Case cases[] = {
        {QByteArray("AM1/0/0/0/Na@me/B", 17), QStringLiteral("AM1/0/0/0/Name/B")},
        {QByteArray("A\x00\x06\x08\x10\x12\x14\x1d\x40\xb8\xbc\xbf\xc0\xf5\xfaZ", 16), QStringLiteral("AZ")},
        {QByteArray(60, 'x'), QString(50, u'x')},
        // noise inside the first 50 bytes leaves fewer characters, never more
        {QByteArray("@@") + QByteArray(60, 'y'), QString(48, u'y')},
        {QByteArray(), QString()},
    };
    for (const Case &c : cases)
        EXPECT_EQ(DsmTransport::cleanReply(c.datagram), c.text) << c.datagram.toHex().toStdString();
}

TEST(DsmAdapters, FindsTheSubnetOnEveryAdapterWithItsWholeMask)
{
    const QList<TBroadIP> adapters = {
        {QStringLiteral("203.0.113.5"), QStringLiteral("255.255.255.0"), QStringLiteral("203.0.113.255")},
        {QStringLiteral("198.51.100.70"), QStringLiteral("255.255.255.192"), QStringLiteral("198.51.100.127")},
    };
    struct Case { const char *ip; bool local; };
    const Case cases[] = {
        {"203.0.113.250", true},
        {"198.51.100.100", true},  // second adapter
        {"198.51.100.64", true},
        {"198.51.100.130", false}, // same three octets, outside the /26
        {"198.51.100.63", false},
        {"", false},
        {"not an ip", false},
    };
    for (const Case &c : cases)
        EXPECT_EQ(isOnLocalSubnet(QLatin1String(c.ip), adapters), c.local) << c.ip;

    EXPECT_EQ(adapterFor(QStringLiteral("198.51.100.100"), adapters)->IP, QLatin1String("198.51.100.70"));
    // An address on no local subnet falls back to the first adapter.
    EXPECT_EQ(adapterFor(QStringLiteral("198.51.100.200"), adapters)->IP, QLatin1String("203.0.113.5"));
    // The broadcast is the address with every host bit set: 70 with a /26 mask gives 127.
    EXPECT_EQ(broadcastFor(QStringLiteral("198.51.100.70"), QStringLiteral("255.255.255.192")).toString(),
              QLatin1String("198.51.100.127"));

    const QList<TBroadIP> chosen = adaptersForBroadcast(QStringLiteral("198.51.100.127"), adapters);
    ASSERT_EQ(chosen.size(), 1);
    EXPECT_EQ(chosen[0].IP, QLatin1String("198.51.100.70"));
    // A broadcast that matches no adapter still yields one entry, with an empty IP and that
    // broadcast.
    const QList<TBroadIP> foreign = adaptersForBroadcast(QStringLiteral("198.51.100.255"), adapters);
    ASSERT_EQ(foreign.size(), 1);
    EXPECT_TRUE(foreign[0].IP.isEmpty());
    EXPECT_EQ(foreign[0].Broadcast, QLatin1String("198.51.100.255"));
}
