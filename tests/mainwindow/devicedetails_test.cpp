/*
 * Checks the texts and image numbers that DeviceDetails derives from a TThreadData: the host line,
 * the communication-type image and the record text for each communication type, the work-mode
 * name, the last-collection text, the missing-channel message, the drag sources and the group
 * names. Each test builds a fresh TThreadData(1), sets only the fields the function under test
 * reads, and compares the result with fixed texts. The last test first loads a translation file
 * through TVQ9Idioma and installs it. The texts are then filled from translated patterns that hold
 * more or fewer placeholders than there are values.
 */
#include "app/devicedetails.h"
#include "device/tthreaddata.h"
#include "i18n/i18ntestdata.h"
#include "i18n/tvq9idioma.h"
#include "support/testenv.h"

#include <gtest/gtest.h>

using namespace q9::app;
using namespace q9::kernel;
using q9::operations::TipoCopia;
using q9::device::TThreadData;

TEST(DeviceDetails, HostImageAndRecordsByCommunicationType)
{
    // One row per communication type: the type and record count in, then the expected host text,
    // image number and records text.
    struct Case
    {
        int commType;
        int recordCount;
        const char *host;
        int image;
        const char *records;
    } cases[] = {
        {ComSerial, 0, "/dev/ttyS0:57600 bps", 25, "000000 Registros"},
        {ComTcpIp, 1234, "IP:198.51.100.7:3000", 24, "001234 Registros"},
        {ComUsb, 0, "USB", 26, "Sem registros"},
        {ComUsb, 1, "USB", 26, "Existem registros"},
        {ComModem, 7, "Fone: 5511999", 27, "000007 Registros"},
        {ComSerial485, 0, "/dev/ttyS0:57600 bps", 25, "000000 Registros"},
        {ComGprs, 0, "Porta: 3001", 66, "000000 Registros"},
    };
    for (const Case &c : cases) {
        // A new TThreadData for every case, so no field set for one type leaks into the next.
        TThreadData d(1);
        d.commType = c.commType;
        d.recordCount = c.recordCount;
        // Every connection field is set in every case, so the expected host text shows which
        // fields each type reads. Serial and RS485 use port and speed, with speed 2 shown as
        // "57600 bps". TCP uses ip and tcpPort, GPRS uses only the port, modem uses the phone, and
        // USB uses none of them.
        d.port = QStringLiteral("/dev/ttyS0");
        d.speed = 2;
        d.ip = QStringLiteral("198.51.100.7");
        // GPRS gets its own port, 3001, so its expected "Porta: 3001" proves it reads tcpPort.
        d.tcpPort = c.commType == ComGprs ? 3001 : 3000;
        d.phone = QStringLiteral("5511999");
        // Streaming the type labels a failure with the case that produced it.
        EXPECT_EQ(DeviceDetails::host(d), QString::fromUtf8(c.host)) << c.commType;
        EXPECT_EQ(DeviceDetails::imagemTipoComunicacao(c.commType), c.image) << c.commType;
        // Records are a six-digit zero-padded count, so 1234 gives "001234 Registros". USB only
        // says whether any exist: 0 gives "Sem registros" and 1 gives "Existem registros".
        EXPECT_EQ(DeviceDetails::registros(d), QString::fromUtf8(c.records)) << c.commType;
    }
}

TEST(DeviceDetails, WorkModeAndLastCollection)
{
    // Modo values 0 to 3 map to these names by index.
    const char *modes[] = {"Offline", "Online", "OnOff", "OnOff Ctrl Acesso"};
    TThreadData d(1);
    for (int m = 0; m < 4; ++m) {
        d.configuration.Modo = m;
        EXPECT_EQ(DeviceDetails::modo(d), QString::fromUtf8(modes[m]));
    }
    // A zero running total yields no value at all. 42 yields "000042 registros", with a lowercase
    // r, unlike registros().
    d.runningTotal = 0;
    EXPECT_FALSE(DeviceDetails::ultimaColeta(d).has_value());
    d.runningTotal = 42;
    EXPECT_EQ(DeviceDetails::ultimaColeta(d).value_or(QString()), QStringLiteral("000042 registros"));
}

TEST(DeviceDetails, AnActiveDeviceWithoutAChannelSaysSo)
{
    // The message appears only for an active device whose threadIndex is -1. An inactive device
    // with -1, or an active one with index 0, gets nothing.
    struct Case
    {
        bool active;
        int threadIndex;
        bool said;
    } cases[] = {{true, -1, true}, {true, 0, false}, {false, -1, false}};
    for (const Case &c : cases) {
        TThreadData d(1);
        d.active = c.active;
        d.threadIndex = c.threadIndex;
        // value_or turns "no message" into an empty string, so one comparison covers both
        // outcomes.
        EXPECT_EQ(DeviceDetails::semCanal(d).value_or(QString()),
                  c.said ? QStringLiteral("Falha ao criar o canal de comunicação") : QString())
            << c.active << ' ' << c.threadIndex;
    }
}

TEST(DeviceDetails, DragSourcesByModelModeAndSpecificFunctions)
{
    struct Case
    {
        int model;
        bool advanced;
        bool specificFunctions;
        // Source kinds are compared as ints in the order fontesArraste returns them.
        QList<int> kinds;
    } cases[] = {
        {ModeloVornII, true, false, {0, 1, 2, 3, 4, 5}},
        {ModeloVornII, false, false, {2, 3, 4, 5}},
        {ModeloVornII, false, true, {2, 4, 5}},
        {ModeloAfd, true, false, {0, 7}},
        {ModeloSenvia, true, false, {0, 5, 6}},
        {ModeloConcentrador, true, false, {0, 1, 4}},
        {ModeloPravo, false, false, {5, 6}},
    };
    for (const Case &c : cases) {
        TThreadData d(1);
        d.configuration.Modelo = c.model;
        d.configuration.FuncsEspec = c.specificFunctions;
        QList<int> kinds;
        for (const DragSource &s : DeviceDetails::fontesArraste(d, c.advanced))
            kinds << int(s.kind);
        EXPECT_EQ(kinds, c.kinds) << c.model << " advanced " << c.advanced;
    }
    // AFD in normal mode returns a single source, and the whole DragSource (kind, caption, image)
    // is compared, not just its kind.
    TThreadData d(1);
    d.configuration.Modelo = ModeloAfd;
    const QList<DragSource> afd = DeviceDetails::fontesArraste(d, false);
    ASSERT_EQ(afd.size(), 1);
    EXPECT_EQ(afd.first(), (DragSource{TipoCopia::ListaUsuarios, QStringLiteral("Lista de usuários"), 29}));
}

TEST(DeviceDetails, GroupsInCommunicationTypeOrder)
{
    // Group names come in communication-type order, so grupo(ComSerial485) is the fifth one. The
    // unknown type 9 gives an empty name.
    EXPECT_EQ(DeviceDetails::grupos(), (QStringList{QStringLiteral("Serial RS232"), QStringLiteral("TcpIp/Zigbee"),
                                                    QStringLiteral("USB"), QStringLiteral("Modem"),
                                                    QStringLiteral("Serial RS485"), QStringLiteral("GPRS")}));
    EXPECT_EQ(DeviceDetails::grupo(ComSerial485), QStringLiteral("Serial RS485"));
    EXPECT_TRUE(DeviceDetails::grupo(9).isEmpty());
}

// A translation is outside input: one holding "%n" or more placeholders than
// the text has values must show, not crash.
TEST(DeviceDetails, FillInTextsSurviveHostileTranslations)
{
    q9::test::TestEnv env;
    const QString file = env.path(QStringLiteral("eng.xml"));
    // Each pair maps a source text to a translation with "%n" and with extra or missing %s and %d.
    ASSERT_TRUE(q9::test::writeLanguageFile(file, {{QStringLiteral("IP:%s:%d"), QStringLiteral("%n IP:%s:%d:%s")},
                                                   {QStringLiteral("Porta: %d"), QStringLiteral("Port %n %d %d")},
                                                   {QStringLiteral("%s Registros"), QStringLiteral("%s records %s%n")}}));
    q9::i18n::TVQ9Idioma idioma(QStringLiteral(VQ9_LANGENGINE_PATH));
    ASSERT_TRUE(idioma.LoadLanguage(file));
    idioma.install();

    TThreadData d(1);
    d.ip = QStringLiteral("198.51.100.7");
    d.tcpPort = 3000;
    d.recordCount = 12;
    d.commType = ComTcpIp;
    // The translation's placeholders are filled left to right with the values (ip, then port). The
    // leftover "%n" and the unmatched trailing "%s" stay as literal text.
    EXPECT_EQ(DeviceDetails::host(d), QStringLiteral("%n IP:198.51.100.7:3000:%s"));
    // Only the first "%s" receives the padded count 000012. The second "%s" and the "%n" remain
    // literal.
    EXPECT_EQ(DeviceDetails::registros(d), QStringLiteral("000012 records %s%n"));
    d.commType = ComGprs;
    // GPRS supplies one value, so the first "%d" becomes 3000 and the second stays as written.
    EXPECT_EQ(DeviceDetails::host(d), QStringLiteral("Port %n 3000 %d"));
}
