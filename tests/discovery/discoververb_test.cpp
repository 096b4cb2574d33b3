/*
 * Runs the discover verb with output and errors captured in strings. It is run once against the
 * emulator to check the printed table, and once for each bad argument list to check that the verb
 * stops with usage text and prints nothing.
 */
#include "discovery/discoververb.h"
#include "discovery/dsmfixture.h"

using q9::dsmsim::DsmModule;
using q9::test::DsmTest;
using q9::test::dsmModule;

namespace {

// code starts at -1, so a run that never set it cannot pass as 0 or 1.
struct VerbRun
{
    int code = -1;
    QString out;
    QString err;
};

VerbRun runVerb(const QStringList &args)
{
    VerbRun run;
    QTextStream out(&run.out);
    QTextStream err(&run.err);
    run.code = q9::discovery::runDiscoverVerb(args, out, err);
    return run;
}

} // namespace

TEST_F(DsmTest, DiscoverVerb_PrintsEveryModuleFoundOnTheGivenBroadcast)
{
    add(dsmModule("127.0.0.12", "00-01-02"));
    DsmModule twin = dsmModule("127.0.0.9", "00-01-03");
    twin.name1 = "Doca";
    twin.name2 = "Sul";
    add(twin);
    add(dsmModule("127.0.0.9", "00-01-04"));
    start();

    const VerbRun run = runVerb({"discover", "--broadcast", "127.255.255.255", "--port",
                                 QString::number(m_emulator.port()), "--listen-port", "0", "--wait", "300"});
    EXPECT_EQ(run.code, 0) << run.err.toStdString();
    EXPECT_EQ(run.out,
              "IP\tMAC\tNome Principal\tNome Secundário\tacesso\n"
              "127.0.0.9\t00-01-03\tDoca\tSul\tseleção\n"
              "127.0.0.9\t00-01-04\tPortaria\tNorte\tseleção\n"
              "127.0.0.12\t00-01-02\tPortaria\tNorte\tdireto\n");
    EXPECT_EQ(sent(), QStringList{"X"});
}

TEST(DiscoverVerb, RefusesBadArgumentsWithoutSending)
{
    // Each list fails for one reason: a missing value, port 0, port above 65535, a broadcast that
    // is not an address, a negative wait, or an unknown option.
    const QStringList bad[] = {
        {"discover", "--port"},
        {"discover", "--port", "0"},
        {"discover", "--port", "70000"},
        {"discover", "--broadcast", "everywhere"},
        {"discover", "--wait", "-1"},
        {"discover", "--colour", "1"},
    };
    for (const QStringList &args : bad) {
        const VerbRun run = runVerb(args);
        EXPECT_EQ(run.code, 1) << args.join(' ').toStdString();
        EXPECT_TRUE(run.out.isEmpty());
        EXPECT_TRUE(run.err.startsWith("uso: velmarq9 discover")) << run.err.toStdString();
    }
}
