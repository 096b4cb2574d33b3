/*
 * Tests connection-state tracking and connection setup without a working database.
 * TConnectionMonitor must flip between lost and recovered with one signal and one pause-hook call
 * per change, even when several threads report at once. ConnectionBuilder::splitHost must split
 * host and port text. TdmMain must name an engine that has no installed driver, and a missing
 * embedded file, in its error, and leave no Qt connection behind. Each TdmMain test first writes
 * its settings through TConnectionQ9::WriteSettings inside a TestEnv, and Connect then runs
 * against those settings.
 */
#include "db/connectionbuilder.h"
#include "db/engines.h"
#include "db/tconnectionmonitor.h"
#include "db/tconnectionq9.h"
#include "db/tdmmain.h"
#include "dbtesthelpers.h"
#include "support/testenv.h"

#include <QSqlDatabase>
#include <QThread>
#include <gtest/gtest.h>

using namespace q9::db;

TEST(TConnectionMonitor, AnnouncesEachTransitionOnceWhoeverNoticesIt)
{
    // The lambdas below count emitted signals and record each pause-hook argument, so the test can
    // check both how many notices went out and in what order.
    TConnectionMonitor monitor;
    std::atomic<int> lost{0}, recovered{0};
    std::vector<bool> pauses;
    QObject::connect(&monitor, &TConnectionMonitor::connectionLost, [&] { ++lost; });
    QObject::connect(&monitor, &TConnectionMonitor::connectionRecovered, [&] { ++recovered; });
    monitor.setPauseHook([&](bool paused) { pauses.push_back(paused); });

    // A fresh monitor is not lost, and recovering one that was never lost reports no change and
    // emits nothing; the final recovered count of 1 confirms it.
    EXPECT_FALSE(monitor.Lost());
    EXPECT_FALSE(monitor.markRecovered());

    // Several threads see the failure at the same moment: one notice.
    std::vector<QThread *> threads;
    // Counts the markLost calls that returned true; out of 400 calls over four threads exactly one
    // may report the change.
    std::atomic<int> changed{0};
    for (int i = 0; i < 4; ++i) {
        // The lambda captures locals by reference, which holds only because every thread is joined
        // before the test returns.
        threads.push_back(QThread::create([&] {
            for (int n = 0; n < 100; ++n)
                changed += monitor.markLost() ? 1 : 0;
        }));
        threads.back()->start();
    }
    // The threads have no parent, so the test waits for each and then deletes it.
    for (QThread *t : threads) {
        t->wait();
        delete t;
    }
    EXPECT_TRUE(monitor.Lost());
    EXPECT_EQ(changed.load(), 1);
    EXPECT_EQ(lost.load(), 1);

    // The first markRecovered reports the change; a second finds nothing to change and returns
    // false.
    EXPECT_TRUE(monitor.markRecovered());
    EXPECT_FALSE(monitor.markRecovered());
    EXPECT_FALSE(monitor.Lost());
    EXPECT_EQ(recovered.load(), 1);
    // The hook was called with true on the loss and false on the recovery, once each and in that
    // order.
    EXPECT_EQ(pauses, (std::vector<bool>{true, false}));
}

TEST(ConnectionBuilder, SplitsHostAndPort)
{
    struct Case
    {
        const char *text;
        const char *host;
        int port;
    };
    // Both ':' and '/' split off a port, and surrounding spaces are trimmed. A port of 0 or above
    // 65535 is not taken: the text stays whole in host and port is -1. Empty text gives an empty
    // host and -1.
    const Case cases[] = {
        {"dbhost", "dbhost", -1},
        {"127.0.0.1:33306", "127.0.0.1", 33306},
        {"fb.example/3051", "fb.example", 3051},
        {" server ", "server", -1},
        {"host:0", "host:0", -1},
        {"host:99999", "host:99999", -1},
        {"", "", -1},
    };
    for (const Case &c : cases) {
        QString host;
        // port starts at 0, so the -1 in each expectation shows that splitHost wrote it.
        int port = 0;
        ConnectionBuilder::splitHost(QString::fromLatin1(c.text), &host, &port);
        EXPECT_EQ(host, QString::fromLatin1(c.host)) << c.text;
        EXPECT_EQ(port, c.port) << c.text;
    }
}

TEST(TdmMain, EnginesWithoutADriverSayWhichEngineAndLeaveNoConnectionBehind)
{
    q9::test::TestEnv env;
    // The loop's assertion below requires that no driver for these protocols is installed where
    // the test runs.
    for (const char *protocol : {"mssql", "ado", "oracle-9i"}) {
        SCOPED_TRACE(protocol);
        TConnectionCfg cfg;
        cfg.Protocol = QString::fromLatin1(protocol);
        cfg.DataBaseName = QStringLiteral("ponto");
        cfg.UserName = QStringLiteral("op");
        // A distinct password lets the test check that the error text never repeats it.
        cfg.Password = QStringLiteral("segredo-nao-mostrar");
        ASSERT_TRUE(TConnectionQ9::WriteSettings(cfg));
        ASSERT_FALSE(Engines::driverInstalled(cfg.Protocol));

        // Counted before the data module exists, so any connection it registers and fails to
        // remove shows as a difference.
        const auto before = QSqlDatabase::connectionNames().size();
        TConnectionMonitor monitor;
        {
            TdmMain dm(monitor);
            const DbResult result = dm.Connect();
            EXPECT_FALSE(result.ok);
            // The error must be exactly driverMissingText for the protocol, and must include the
            // engine's caption.
            EXPECT_EQ(result.error, Engines::driverMissingText(cfg.Protocol));
            EXPECT_TRUE(result.error.contains(Engines::captionForProtocol(cfg.Protocol)));
            EXPECT_FALSE(result.error.contains(cfg.Password));
            // After a failed Connect, both writes and reads report failure instead of running.
            EXPECT_FALSE(dm.ExecSQL(QStringLiteral("DELETE FROM KV40")).ok);
            EXPECT_FALSE(dm.QueryValue(QStringLiteral("SELECT 1")).ok);
        }
        // A connection that never opened does not count as lost, so the monitor sends no lost
        // notice.
        EXPECT_FALSE(monitor.Lost()); // never connected: nothing was lost
        EXPECT_EQ(QSqlDatabase::connectionNames().size(), before);
    }
}

TEST(TdmMain, MissingEmbeddedFileIsNamed)
{
    q9::test::TestEnv env;
    TConnectionCfg cfg;
    // An embedded connection with the default protocol, pointed at a file name the test never
    // creates under the user data directory.
    cfg.Embedded = true;
    cfg.Protocol = TConnectionQ9::kDefaultProtocol;
    cfg.DataBaseName = env.userDataDir() + QStringLiteral("absent.fdb");
    ASSERT_TRUE(TConnectionQ9::WriteSettings(cfg));
    TConnectionMonitor monitor;
    TdmMain dm(monitor);
    // The error is the fixed message followed by the full path that was configured.
    EXPECT_EQ(dm.Connect().error,
              QStringLiteral("Arquivo de Banco de Dados não encontrado em: ") + cfg.DataBaseName);
}
