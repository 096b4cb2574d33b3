/*
 * Exercises TVornQ9Dsm against the DsmTest fixture's module emulator, checking both the exact
 * command texts each operation sends, through sent() and sentLog(), and the emulated modules'
 * state afterwards. Each test adds modules, calls start(), discovers them, and clears the log
 * right before the step it checks, so earlier traffic never enters an expectation. The helpers
 * rebuild the read and write passes of a settings transfer, so those tests compare whole command
 * sequences in order.
 */
#include "discovery/dsmsession.h"
#include "discovery/tvornq9dsmeasy.h"
#include "discovery/dsmfixture.h"

#include <QTest>
#include <QThread>

#include <algorithm>

using namespace q9::discovery;
using q9::dsmsim::DsmModule;
using q9::test::DsmTest;
using q9::test::dsmModule;

namespace {

// The settings codes in the order the passes send them; readPass and writePass depend on this
// order because sent() is compared as one list. There are 38 codes, and "SF" is last.
const QStringList kCodes = {"ON", "DN", "FE", "DH", "PN", "TP", "BU", "IB", "DL", "CT",
                            "RM", "CM", "DI", "DP", "GI", "NM", "ND", "PW", "SI", "FC",
                            "DT", "BR", "PR", "BB", "SE", "RC", "OP", "NB", "ML", "MD",
                            "SA", "F1", "S1", "U1", "E1", "P1", "IP", "SF"};

// Expected read pass: "L", "V", one "G" request per code, then "O"; "SF" is asked only of a secure
// module, so a non-secure pass is 2 + 37 + 1 = 40 texts and a secure one 41.
QStringList readPass(bool secure)
{
    QStringList s{"L", "V"};
    for (const QString &code : kCodes) {
        if (code != QLatin1String("SF") || secure)
            s << "G" + code;
    }
    return s << "O";
}

// The write pass of `settings` as the module must receive it.
QStringList writePass(const QMap<QString, QString> &settings, bool secure)
{
    // Opens with "L", "I", "V", never writes "FE", and sends a "V" in the "SF" slot whether or not
    // the module is secure; only a secure one then gets "SSF". A non-secure pass is 3 + 36
    // settings + "V" + "E" = 41 texts, a secure one 42.
    QStringList s{"L", "I", "V"};
    for (const QString &code : kCodes) {
        if (code == QLatin1String("FE"))
            continue;
        if (code == QLatin1String("SF")) {
            s << "V";
            if (!secure)
                continue;
        }
        s << "S" + code + settings.value(code);
    }
    return s << "E";
}

// Orders by IP and then MAC, so tests index modules by address whatever order the replies came in;
// the sorted copy is returned.
QList<TBroadCastItem> byIp(QList<TBroadCastItem> items)
{
    std::sort(items.begin(), items.end(),
              [](const auto &a, const auto &b) { return a.IP < b.IP || (a.IP == b.IP && a.MAC < b.MAC); });
    return items;
}

// Returns the item's own Index field, not its list position, or -1 when no item has that MAC; it
// tells apart two modules sharing an IP, where indexOfIp cannot.
int indexOfMac(const TVornQ9Dsm &dsm, const QString &mac)
{
    for (const TBroadCastItem &item : dsm.items()) {
        if (item.MAC == mac)
            return item.Index;
    }
    return -1;
}

} // namespace

TEST_F(DsmTest, Discovery_ListsEveryModuleWithNamesAndHowItIsReached)
{
    add(dsmModule("127.0.0.11", "00-AA-11"));
    DsmModule far = dsmModule("127.0.1.12", "00-AA-12");
    far.name1 = "Doca";
    far.name2 = "Sul/2";
    add(far);
    start();

    TVornQ9Dsm dsm(options());
    QList<TBroadCastItem> heard;
    ASSERT_TRUE(dsm.Descobre(300, [&](const TBroadCastItem &item) { heard << item; }));

    // One "X" broadcast per adapter; the fixture's options hold a single adapter.
    EXPECT_EQ(sent(), QStringList{"X"});
    ASSERT_EQ(heard.size(), 2);
    const auto items = byIp(dsm.items());
    EXPECT_EQ(items[0].IP, "127.0.0.11");
    EXPECT_EQ(items[0].MAC, "00-AA-11");
    EXPECT_EQ(items[0].Name1, "Portaria");
    EXPECT_EQ(items[0].Name2, "Norte");
    EXPECT_TRUE(items[0].SameSubnet);
    EXPECT_TRUE(items[0].direct());
    EXPECT_EQ(items[1].IP, "127.0.1.12");
    EXPECT_EQ(items[1].Name1, "Doca");
    EXPECT_EQ(items[1].Name2, "Sul/2"); // the sixth field keeps its slashes
    // The 127.0.1.x module is reported outside the subnet and not direct, so later commands to it
    // go through selection by MAC.
    EXPECT_FALSE(items[1].SameSubnet);
    EXPECT_FALSE(items[1].direct());
    EXPECT_EQ(dsm.items()[dsm.indexOfIp("127.0.1.12")].MAC, "00-AA-12");
    EXPECT_EQ(dsm.indexOfIp("127.0.0.99"), -1);
}

TEST_F(DsmTest, Discovery_ModulesSharingAnIpAreReachedOnlyBySelection)
{
    // Both modules answer from one address, so neither can be addressed directly and both are
    // flagged Duplicate.
    add(dsmModule("127.0.0.21", "00-BB-01"));
    add(dsmModule("127.0.0.21", "00-BB-02"));
    start();
    auto dsm = discover();
    ASSERT_EQ(dsm->items().size(), 2);
    for (const TBroadCastItem &item : dsm->items()) {
        EXPECT_TRUE(item.Duplicate);
        EXPECT_FALSE(item.direct());
    }

    // The blink goes by broadcast: "W" with the MAC selects one module, "B" acts on it, the bare
    // "W" releases it, so only module 1 blinks.
    ASSERT_TRUE(dsm->PiscaLed(indexOfMac(*dsm, "00-BB-02")));
    const QList<q9::dsmsim::DsmLogEntry> expected = {
        {"broadcast", "W00-BB-02"}, {"broadcast", "B"}, {"broadcast", "W"}};
    EXPECT_EQ(sentLog(), expected);
    EXPECT_EQ(m_emulator.module(0).blinks, 0);
    EXPECT_EQ(m_emulator.module(1).blinks, 1);
}

TEST_F(DsmTest, Discovery_ModuleHeardOnTwoAdaptersIsOneDirectModule)
{
    add(dsmModule("127.0.0.31", "00-CC-01"));
    start();
    DsmOptions opts = options();
    // A second adapter makes the module answer twice; the replies merge into one item that stays
    // direct rather than Duplicate.
    opts.adapters << TBroadIP{"127.0.0.2", "255.255.255.0", m_emulator.broadcastAddress()};
    TVornQ9Dsm dsm(opts);
    ASSERT_TRUE(dsm.Descobre(300));
    EXPECT_EQ(sent(), (QStringList{"X", "X"}));
    ASSERT_EQ(dsm.items().size(), 1);
    EXPECT_TRUE(dsm.items()[0].direct());
}

TEST_F(DsmTest, Discovery_ReplyIsCutAtFiftyBytesAndLosesNoiseBytes)
{
    // Three noise bytes and a 36-character second name make the reply longer than the 50-byte cut;
    // the first-name expectation also shows the "@" removed.
    DsmModule m = dsmModule("127.0.0.32", "M1");
    m.junk = QByteArray("\x00\x40\x06", 3);
    m.name1 = "Rec@pcao";
    m.name2 = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";
    add(m);
    start();
    auto dsm = discover();
    ASSERT_EQ(dsm->items().size(), 1);
    EXPECT_EQ(dsm->items()[0].MAC, "M1");
    EXPECT_EQ(dsm->items()[0].Name1, "Recpcao");
    // "A" + 3 noise bytes + "M1/0/0/0/Rec@pcao/" leave 28 of the 50 bytes to the second name.
    EXPECT_EQ(dsm->items()[0].Name2, "0123456789ABCDEFGHIJKLMNOPQR");
}

TEST_F(DsmTest, DirectCommand_IsSentAgainForEachOfItsThreeWaits)
{
    add(dsmModule("127.0.0.41", "00-DD-01"));
    start();
    auto dsm = discover();
    ASSERT_EQ(dsm->items().size(), 1);
    // No loss needs one send; two lost replies need all three sends; three lost replies use up the
    // waits and fail without a fourth send.
    struct Case { int dropped; bool ok; int sends; };
    for (const Case c : {Case{0, true, 1}, Case{2, true, 3}, Case{3, false, 3}}) {
        SCOPED_TRACE(c.dropped);
        m_emulator.update(0, [&](DsmModule &m) { m.dropReplies = c.dropped; });
        m_emulator.clearLog();
        EXPECT_EQ(dsm->PiscaLed(0), c.ok);
        const QList<q9::dsmsim::DsmLogEntry> sends(c.sends, {"127.0.0.41", "B"});
        EXPECT_EQ(sentLog(), sends);
    }
}

TEST_F(DsmTest, Selection_WrapsTheCommandInSelectAndRelease)
{
    add(dsmModule("127.0.1.42", "00-DD-02"));
    add(dsmModule("127.0.0.43", "00-DD-03"));
    start();
    auto dsm = discover();
    // This module is off the subnet, so EnviaComando must select it by MAC before the command.
    const int far = dsm->indexOfIp("127.0.1.42");
    ASSERT_GE(far, 0);

    QString data;
    ASSERT_TRUE(dsm->EnviaComando(far, "GON", &data));
    EXPECT_EQ(data, "Portaria");
    EXPECT_EQ(sent(), (QStringList{"W00-DD-02", "GON", "W"}));

    // No answer to the selection: the command itself is never sent.
    m_emulator.update(0, [](DsmModule &m) { m.dropReplies = 1; });
    m_emulator.clearLog();
    EXPECT_FALSE(dsm->EnviaComando(far, "GON", &data));
    EXPECT_EQ(sent(), QStringList{"W00-DD-02"});

    // The connection query goes through selection even to a direct module.
    m_emulator.clearLog();
    EXPECT_EQ(dsm->ConsultaConexao(dsm->indexOfIp("127.0.0.43")), "127.0.0.1:1001");
    EXPECT_EQ(sent(), (QStringList{"W00-DD-03", "U|92", "W"}));
}

TEST_F(DsmTest, Autentica_TriesWithoutPasswordFirst)
{
    DsmModule m = dsmModule("127.0.0.44", "00-DD-04");
    m.password = "4321";
    add(m);
    start();
    auto dsm = discover();
    // Autentica always tries a bare "L" first; only when that is refused and a password was given
    // does it send "L" + password, so an empty password ends after one refused "L".
    struct Case { const char *password; bool ok; QStringList sent; };
    const Case cases[] = {
        {"", false, {"L"}},
        {"9999", false, {"L", "L9999"}},
        {"4321", true, {"L", "L4321"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.password);
        m_emulator.clearLog();
        EXPECT_EQ(dsm->Autentica(0, c.password), c.ok);
        EXPECT_EQ(dsm->passwordRefused(), !c.ok);
        EXPECT_EQ(sent(), c.sent);
    }
}

TEST_F(DsmTest, LeBasico_AsksForSecureModeOnlyAbove327)
{
    // Firmware 3.27 and 3.28 fall on either side of the secure-mode cut: only 3.28 is asked for
    // "SF".
    add(dsmModule("127.0.0.51", "00-EE-01", "3.27"));
    add(dsmModule("127.0.0.52", "00-EE-02", "3.28"));
    m_emulator.update(1, [](DsmModule &m) { m.settings["DI"] = "203.0.113.7"; });
    start();
    auto dsm = discover();
    struct Case { const char *ip; bool secure; };
    for (const Case c : {Case{"127.0.0.51", false}, Case{"127.0.0.52", true}}) {
        SCOPED_TRACE(c.ip);
        m_emulator.clearLog();
        QList<int> done;
        // The total stays 39 in both cases although the non-secure pass skips one request, and the
        // callback comes 40 times, from 0 to 39.
        dsm->setProgress([&](int total, int d) { EXPECT_EQ(total, 39); done << d; });
        TTibboBasic basic;
        ASSERT_TRUE(dsm->LeBasico(dsm->indexOfIp(c.ip), "", basic));
        EXPECT_EQ(sent(), readPass(c.secure));
        ASSERT_EQ(done.size(), 40);
        EXPECT_EQ(done.front(), 0);
        EXPECT_EQ(done.back(), 39);
        EXPECT_EQ(basic.FirstName, "Portaria");
        EXPECT_EQ(basic.SecondName, "Norte");
        EXPECT_FALSE(basic.PasswordEnabled);
        EXPECT_TRUE(basic.DHCP);
        EXPECT_EQ(basic.Port, 1001);
        EXPECT_EQ(basic.BaudCode, 8);
        EXPECT_EQ(basic.Secure, c.secure);
    }
}

TEST_F(DsmTest, GravaConfigTibbo_WritesBackWhatItReadUnchanged)
{
    add(dsmModule("127.0.0.53", "00-EE-03", "3.28"));
    start();
    const QMap<QString, QString> before = m_emulator.module(0).settings;
    auto dsm = discover();
    TConfigTibbo config;
    ASSERT_TRUE(dsm->LeConfigTibbo(0, "", config));
    m_emulator.clearLog();
    ASSERT_TRUE(dsm->GravaConfigTibbo(0, "", config));
    EXPECT_EQ(sent(), writePass(before, true));
    EXPECT_EQ(m_emulator.module(0).settings, before);
    EXPECT_EQ(m_emulator.module(0).restarts, 1);
}

TEST_F(DsmTest, SettingsPass_ToleratesFiveFailuresAndNeverWritesWhatItCouldNotRead)
{
    DsmModule m = dsmModule("127.0.0.54", "00-EE-04");
    // Five read requests are refused; the read still succeeds, and the later write leaves out
    // exactly those codes instead of writing values it never received.
    m.reject = QStringList{"GIP", "GNM", "GDI", "GGI", "GPN"};
    add(m);
    start();
    const QMap<QString, QString> before = m_emulator.module(0).settings;
    auto dsm = discover();
    TConfigTibbo config;
    ASSERT_TRUE(dsm->LeConfigTibbo(0, "", config));
    m_emulator.update(0, [](DsmModule &mm) { mm.reject.clear(); });
    m_emulator.clearLog();
    ASSERT_TRUE(dsm->GravaConfigTibbo(0, "", config));
    for (const QString &text : sent()) {
        for (const char *unread : {"SIP", "SNM", "SDI", "SGI", "SPN"})
            EXPECT_FALSE(text.startsWith(QLatin1String(unread))) << text.toStdString();
    }
    EXPECT_EQ(m_emulator.module(0).settings, before);

    // The sixth failure ends the pass before "O".
    m_emulator.update(0, [](DsmModule &mm) { mm.reject = QStringList{"GIP", "GNM", "GDI", "GGI", "GPN", "GSF"}; });
    m_emulator.clearLog();
    // "GSF" is the last request of the pass, so the sixth refusal stops it right there and "O" is
    // never sent.
    EXPECT_FALSE(dsm->LeConfigTibbo(0, "", config));
    EXPECT_EQ(sent().last(), "GSF") << sent().join(u' ').toStdString();
}

TEST_F(DsmTest, GravaBasico_WritesTheRecordAndTheFixedValues)
{
    add(dsmModule("127.0.0.55", "00-EE-05", "3.27"));
    add(dsmModule("127.0.0.56", "00-EE-06", "3.28"));
    start();
    auto dsm = discover();

    TTibboBasic basic;
    basic.FirstName = "Novo";
    basic.SecondName = "Setor 9";
    basic.Password = "123";
    basic.PasswordEnabled = true;
    // Secure is set for both modules, yet "SF" is written only to the 3.28 one.
    basic.Secure = true;
    basic.DHCP = false;
    basic.Port = 3000;
    basic.BaudCode = 4;
    struct Case { const char *ip; int module; bool secure; };
    for (const Case c : {Case{"127.0.0.55", 0, false}, Case{"127.0.0.56", 1, true}}) {
        SCOPED_TRACE(c.ip);
        QMap<QString, QString> expected = m_emulator.module(c.module).settings;
        const std::pair<const char *, const char *> values[] = {
            {"ON", "Novo"}, {"DN", "Setor 9"}, {"PW", "123"}, {"DI", "127.0.0.1"}, {"DH", "0"},
            {"PN", "3000"}, {"BR", "3"},  {"RC", "0"}, {"SE", "0"}, {"FC", "0"}, {"CT", "0"},
            {"TP", "1"},    {"BB", "1"},  {"GI", "0.0.0.1"}, {"SA", "1"}, {"MD", "1"}, {"RM", "0"}};
        for (const auto &[code, value] : values)
            expected[code] = value;
        if (c.secure)
            expected["SF"] = "1";

        m_emulator.clearLog();
        EXPECT_EQ(dsm->GravaBasico(dsm->indexOfIp(c.ip), "", basic), GravaBasicoResult::Done);
        // GravaBasico reads every setting first and writes back the merged set, so codes outside
        // the record keep their values.
        EXPECT_EQ(sent(), readPass(c.secure) + writePass(expected, c.secure));
        EXPECT_EQ(m_emulator.module(c.module).settings, expected);
        EXPECT_EQ(m_emulator.module(c.module).password, "123");
    }
}

TEST_F(DsmTest, GravaBasico_TellsRefusedPasswordFailureAndOldFirmwareApart)
{
    struct Case
    {
        const char *name;
        std::function<void(DsmModule &)> fault;
        GravaBasicoResult result;
    };
    // The first six settings of the write pass; refusing all six fails it, refusing five (mid(1)
    // drops "SON") is tolerated.
    const QStringList sixSettings = {"SON", "SDN", "SDH", "SPN", "STP", "SBU"};
    // A refused "I" reads as firmware lacking it and asks for an update; an unanswered "I" is an
    // ordinary failure.
    const Case cases[] = {
        {"wrong password", [](DsmModule &m) { m.password = "4321"; }, GravaBasicoResult::PasswordRefused},
        {"silent module", [](DsmModule &m) { m.silent = true; }, GravaBasicoResult::Failed},
        {"I refused", [](DsmModule &m) { m.reject = {"I"}; }, GravaBasicoResult::NeedsFirmwareUpdate},
        {"I unanswered", [](DsmModule &m) { m.ignore = {"I"}; }, GravaBasicoResult::Failed},
        {"six settings refused", [&](DsmModule &m) { m.reject = sixSettings; }, GravaBasicoResult::Failed},
        {"five settings refused", [&](DsmModule &m) { m.reject = sixSettings.mid(1); }, GravaBasicoResult::Done},
        {"all accepted", [](DsmModule &) {}, GravaBasicoResult::Done},
    };
    for (int n = 0; n < int(std::size(cases)); ++n)
        add(dsmModule(QStringLiteral("127.0.0.%1").arg(60 + n), QStringLiteral("00-FF-%1").arg(n)));
    start();
    auto dsm = discover();
    ASSERT_EQ(dsm->items().size(), int(std::size(cases)));
    int module = -1;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ++module;
        m_emulator.update(module, c.fault);
        const QMap<QString, QString> before = m_emulator.module(module).settings;
        TTibboBasic basic;
        basic.FirstName = "Outro";
        EXPECT_EQ(dsm->GravaBasico(dsm->indexOfIp(m_emulator.module(module).ip), "", basic), c.result);
        // Any result but Done must leave the first name unchanged and never restart the module.
        if (c.result != GravaBasicoResult::Done) {
            EXPECT_EQ(m_emulator.module(module).settings.value("ON"), before.value("ON"));
            EXPECT_EQ(m_emulator.module(module).restarts, 0);
        }
    }
}

TEST_F(DsmTest, MudaIp_MovesTheModuleWhenThePasswordIsRight)
{
    DsmModule m = dsmModule("127.0.0.71", "00-AB-01");
    m.password = "77";
    add(m);
    start();
    auto dsm = discover();

    // A text that is not a valid IPv4 address is refused before anything is sent.
    EXPECT_FALSE(dsm->MudaIp(0, "300.1.1.1", "77"));
    EXPECT_TRUE(sent().isEmpty());

    EXPECT_FALSE(dsm->MudaIp(0, "127.0.0.78", "11"));
    EXPECT_TRUE(dsm->passwordRefused());
    EXPECT_TRUE(dsm->MudaIp(0, "127.0.0.78", "77"));
    // Each attempt is one send carrying MAC, password and new address, the refused one included.
    EXPECT_EQ(sent(), (QStringList{"A00-AB-01/11/127.0.0.78", "A00-AB-01/77/127.0.0.78"}));
    EXPECT_EQ(m_emulator.module(0).ip, "127.0.0.78");

    ASSERT_TRUE(dsm->Descobre(300));
    ASSERT_EQ(dsm->items().size(), 1);
    EXPECT_EQ(dsm->items()[0].IP, "127.0.0.78");
}

TEST_F(DsmTest, RestauraBaud_WritesTheStandardBaudAndRestarts)
{
    add(dsmModule("127.0.0.72", "00-AB-02"));
    add(dsmModule("127.0.1.73", "00-AB-03"));
    start();
    auto dsm = discover();

    ASSERT_TRUE(dsm->RestauraBaud(dsm->indexOfIp("127.0.0.72"), ""));
    // A direct module takes login, baud and the closing "E" as three plain commands.
    EXPECT_EQ(sent(), (QStringList{"L", "SBR7", "E"}));
    m_emulator.clearLog();
    ASSERT_TRUE(dsm->RestauraBaud(dsm->indexOfIp("127.0.1.73"), ""));
    // An off-subnet module gets each of the three commands wrapped in its own select and release.
    EXPECT_EQ(sent(),
              (QStringList{"W00-AB-03", "L", "W", "W00-AB-03", "SBR7", "W", "W00-AB-03", "E"}));
    for (int i : {0, 1}) {
        EXPECT_EQ(m_emulator.module(i).settings.value("BR"), "7");
        EXPECT_EQ(m_emulator.module(i).restarts, 1);
    }
}

TEST_F(DsmTest, Configura_FindsTheModuleByIpAndRestoresItsBaud)
{
    DsmModule m = dsmModule("127.0.0.74", "00-AB-04");
    m.password = "55";
    m.settings["PW"] = "55";
    m.settings["BR"] = "3";
    add(m);
    start();

    EXPECT_FALSE(TVornQ9DsmEasy(options(), 300).Configura("127.0.0.99", "55"));
    EXPECT_EQ(sent(), QStringList{"X"});

    m_emulator.clearLog();
    EXPECT_TRUE(TVornQ9DsmEasy(options(), 300).Configura("127.0.0.74", "55"));
    // The bare "L" is refused first, then "L55" logs in; the commands after that are not pinned
    // down here.
    EXPECT_EQ(sent().mid(0, 3), (QStringList{"X", "L", "L55"}));
    EXPECT_EQ(m_emulator.module(0).settings.value("BR"), "7");
    EXPECT_EQ(m_emulator.module(0).restarts, 1);
}

TEST_F(DsmTest, Transport_SendsNothingTheGuardRefuses)
{
    add(dsmModule("127.0.0.75", "00-AB-05"));
    start();
    DsmOptions opts = options();
    // A single adapter whose broadcast address is the only destination discovery asks the guard
    // about.
    opts.adapters = {{"198.51.100.70", "255.255.255.0", "198.51.100.255"}};
    QStringList asked;
    opts.destinationGuard = [&](const QHostAddress &to) {
        asked << to.toString();
        return false;
    };
    TVornQ9Dsm dsm(opts);
    EXPECT_FALSE(dsm.Descobre(100));
    EXPECT_EQ(asked, QStringList{"198.51.100.255"});
    EXPECT_TRUE(dsm.items().isEmpty());
    EXPECT_TRUE(sentLog().isEmpty());
}

TEST_F(DsmTest, Session_RunsJobsOnItsThreadAndAnswersOnTheCallersThread)
{
    add(dsmModule("127.0.0.76", "00-AB-06"));
    start();
    DsmSession session(options());
    QObject context;
    QThread *jobThread = nullptr;
    QThread *doneThread = nullptr;
    bool configured = false;
    // The job gets the session's TVornQ9Dsm and runs off the test thread; the continuation comes
    // back on the test thread, where the context object lives.
    session.run(
        [&](TVornQ9Dsm &dsm) {
            jobThread = QThread::currentThread();
            configured = TVornQ9DsmEasy::Configura(dsm, "127.0.0.76", "", 300);
        },
        &context, [&] { doneThread = QThread::currentThread(); });
    ASSERT_TRUE(QTest::qWaitFor([&] { return doneThread != nullptr; }, 5000));
    EXPECT_NE(jobThread, QThread::currentThread());
    EXPECT_EQ(doneThread, QThread::currentThread());
    EXPECT_TRUE(configured);
    EXPECT_EQ(m_emulator.module(0).restarts, 1);

    // A continuation whose window is gone is dropped.
    bool late = false;
    {
        QObject gone;
        // The context is destroyed as soon as the job is queued, so its continuation must be
        // dropped.
        session.run([](TVornQ9Dsm &dsm) { dsm.PiscaLed(0); }, &gone, [&] { late = true; });
    }
    bool next = false;
    // The test waits on this later job's continuation before checking that the earlier one never
    // ran.
    session.run([](TVornQ9Dsm &) {}, &context, [&] { next = true; });
    ASSERT_TRUE(QTest::qWaitFor([&] { return next; }, 5000));
    EXPECT_FALSE(late);
}
