// The module protocol with its real waits: 1, 2 and 3 s for a direct reply,
// 1 s for a broadcast one.
#include "discovery/dsmfixture.h"

#include <QElapsedTimer>

using namespace q9::discovery;
using q9::dsmsim::DsmModule;
using q9::test::DsmTest;
using q9::test::dsmModule;

TEST_F(DsmTest, RealWaits_ReachALateDirectModuleAndASelectedOne)
{
    DsmModule late = dsmModule("127.0.0.81", "00-E2-01");
    add(late);
    add(dsmModule("127.0.1.82", "00-E2-02"));
    start();

    DsmOptions opts = options();
    const DsmOptions defaults;
    opts.directTimeoutsMs = defaults.directTimeoutsMs;
    opts.broadcastWaitMs = defaults.broadcastWaitMs;
    opts.queryPauseMs = defaults.queryPauseMs;
    opts.restartPauseMs = defaults.restartPauseMs;
    TVornQ9Dsm dsm(opts);
    ASSERT_TRUE(dsm.Descobre(1000));
    ASSERT_EQ(dsm.items().size(), 2);

    // Two lost replies: the third send, after waits of 1 s and 2 s, is answered.
    m_emulator.update(0, [](DsmModule &m) { m.dropReplies = 2; });
    m_emulator.clearLog();
    QElapsedTimer clock;
    clock.start();
    EXPECT_TRUE(dsm.PiscaLed(dsm.indexOfIp("127.0.0.81")));
    EXPECT_GE(clock.elapsed(), 2900);
    EXPECT_EQ(sent(), (QStringList{"B", "B", "B"}));

    TTibboBasic basic;
    ASSERT_TRUE(dsm.LeBasico(dsm.indexOfIp("127.0.1.82"), "", basic));
    EXPECT_EQ(basic.FirstName, "Portaria");
    basic.FirstName = "Final";
    EXPECT_EQ(dsm.GravaBasico(dsm.indexOfIp("127.0.1.82"), "", basic), GravaBasicoResult::Done);
    EXPECT_EQ(m_emulator.module(1).settings.value("ON"), "Final");
}
