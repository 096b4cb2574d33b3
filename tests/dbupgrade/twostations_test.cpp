// Two stations starting together on one server database: one upgrades, the
// other waits for it; both end up running and every step ran once.
#include "olddatabase.h"

#include "db/schema/schema.h"
#include "db/tdmmain.h"
#include "db/upgrade/schemaupgrade.h"
#include "support/testdatabase.h"

#include <gtest/gtest.h>

#include <latch>
#include <thread>

using namespace q9::db;
using q9::test::TestDatabase;

namespace {

TEST(TwoStations, StartingTogetherUpgradeOnceAndBothRun)
{
    const q9::test::TestEngine engine = q9::test::testEngineFromEnv();
    if (engine == q9::test::TestEngine::Embedded)
        GTEST_SKIP() << "the embedded file is held by one process";
    const bool firebird = engine == q9::test::TestEngine::FbServer;
    TestDatabase db(engine, firebird ? TestDatabase::Content::Empty : TestDatabase::Content::Schema);
    if (db.skipped())
        GTEST_SKIP() << db.error().toStdString();
    ASSERT_TRUE(db.ready()) << db.error().toStdString();
    if (firebird) {
        const QString failed = q9::test::OldDatabase::build7000(db.dm());
        ASSERT_TRUE(failed.isEmpty()) << failed.toStdString();
    } else {
        // A current database of the earlier release: no record state tables.
        for (const char *sql : {"DROP TABLE KV41", "DROP TABLE KV42", "INSERT INTO KV00 (KV00_NR_VERSAO) VALUES (7076)"})
            ASSERT_TRUE(db.dm().ExecSQL(QString::fromLatin1(sql)));
    }

    SchemaUpgrade::Outcome outcomes[2];
    std::latch start(2);
    auto station = [&](int i) {
        auto dm = db.newDataModule();
        const DbResult connected = dm->Connect();
        start.arrive_and_wait();
        if (!connected) {
            outcomes[i].error = connected.error;
            return;
        }
        SchemaUpgrade::Options options;
        options.pollMs = 50;
        outcomes[i] = SchemaUpgrade::UpgradeSchema(*dm, options);
    };
    std::thread first(station, 0);
    std::thread second(station, 1);
    first.join();
    second.join();

    for (const SchemaUpgrade::Outcome &o : outcomes) {
        ASSERT_TRUE(o.ok) << o.error.toStdString();
        EXPECT_EQ(o.version, 7076);
        EXPECT_TRUE(o.completed);
    }
    if (firebird) {
        // The whole chain ran on one station, nothing on the other.
        EXPECT_EQ(outcomes[0].stepsRun.size() + outcomes[1].stepsRun.size(), 72);
        EXPECT_TRUE(outcomes[0].stepsRun.isEmpty() || outcomes[1].stepsRun.isEmpty());
    }
    // The completion's tables were made by one station only.
    const int makers = int(outcomes[0].made.contains(QStringLiteral("KV41"))) + int(outcomes[1].made.contains(QStringLiteral("KV41")));
    EXPECT_EQ(makers, 1);
    QSqlDatabase connection = db.dm().database();
    EXPECT_EQ(Schema::missingTables(connection), QStringList());
    EXPECT_EQ(Schema::missingColumns(connection), QStringList());
}

} // namespace
