/*
 * Checks the database lookups for a device's own address and for another device using an address.
 * The database holds four devices that differ in address, connection and link type.
 */
#include "db/tdmmain.h"
#include "device/devicetesthelpers.h"
#include "device/dsmdevicelookup.h"
#include "support/testdatabase.h"

#include <gtest/gtest.h>

using q9::device::DsmDeviceLookup;

class DsmDeviceLookupTest : public q9::test::DatabaseTest
{
};

TEST_F(DsmDeviceLookupTest, FindsTheDeviceIpAndAnotherConnectedTcpIpDeviceOnIt)
{
    const int own = q9::test::insertBareDevice(dm(), "Portaria", 1, 1, 1, " 198.51.100.5 ");
    const int other = q9::test::insertBareDevice(dm(), "Doca d'Oeste", 1, 1, 2, "198.51.100.6");
    q9::test::insertBareDevice(dm(), "Desligado", 1, 1, 3, "198.51.100.7", 3000, true, false);
    q9::test::insertBareDevice(dm(), "Serial", 1, 0, 4, "198.51.100.8");
    ASSERT_GT(own, 0);
    ASSERT_GT(other, 0);

    const auto ip = DsmDeviceLookup::deviceIp(dm(), own);
    ASSERT_TRUE(ip.ok);
    EXPECT_EQ(ip.value, "198.51.100.5");

    struct Case { int code; const char *ip; bool found; const char *desc; };
    // Code 0 excludes no device. An address that carries quotes is compared as one whole value and
    // finds nothing.
    const Case cases[] = {
        {own, "198.51.100.6", true, "Doca d'Oeste"},
        {other, "198.51.100.6", false, ""},      // the device itself
        {0, "198.51.100.6", true, "Doca d'Oeste"},
        {own, "198.51.100.7", false, ""},        // not connected
        {own, "198.51.100.8", false, ""},        // not TCP/IP
        {own, "198.51.100.9' OR '1'='1", false, ""},
    };
    for (const Case &c : cases) {
        const auto user = DsmDeviceLookup::deviceUsingIp(dm(), c.code, c.ip);
        ASSERT_TRUE(user.ok) << user.error.toStdString();
        EXPECT_EQ(user.found, c.found) << c.ip;
        EXPECT_EQ(user.value, QString::fromUtf8(c.desc)) << c.ip;
    }
    // The device name goes into the message as stored, apostrophe included.
    EXPECT_EQ(DsmDeviceLookup::ipInUseText("Doca d'Oeste"),
              "O IP informado já esta uso em pelo equipamento: \"Doca d'Oeste\"!\r"
              "Você pode desconectar o equipamento com o botão direito.");
}
