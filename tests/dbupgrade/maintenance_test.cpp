#include "db/tdbindexer.h"
#include "db/tdmmain.h"
#include "support/testdatabase.h"

#include <gtest/gtest.h>

#include <thread>

using namespace q9::db;

namespace {

class Indexer : public q9::test::DatabaseTest
{
protected:
    qint64 record(const QString &badge, const QString &moment, bool denied = false, int order = 0, bool turned = true)
    {
        const ReadResult<qint64> key = dm().InsertReturningKey(
            QStringLiteral("INSERT INTO KV22 (KV22_ST_MATRICULA, KV22_DT_REGISTRO, KV22_BL_ACESSONEG, KV22_BL_GIROU, "
                           "KV22_FL_ORDEM) VALUES (?, ?, ?, ?, ?)"),
            {badge, QDateTime::fromString(moment, Qt::ISODate), int(denied), int(turned), order},
            QStringLiteral("KV22_AT_COD"));
        EXPECT_TRUE(key) << key.error.toStdString();
        return key.value;
    }
    int order(qint64 key)
    {
        return dm().QueryValue(QStringLiteral("SELECT KV22_FL_ORDEM FROM KV22 WHERE KV22_AT_COD = ?"), {key}).value.toInt();
    }
};

TEST_F(Indexer, OrdersEachBadgeAndDayByTimeThenKeyAndASecondRunWritesNothing)
{
    const qint64 late = record(QStringLiteral("7"), QStringLiteral("2024-03-14T17:00:00"), false, 5);
    const qint64 early = record(QStringLiteral("7"), QStringLiteral("2024-03-14T08:00:00"), false, 3);
    const qint64 nextDay = record(QStringLiteral("7"), QStringLiteral("2024-03-15T08:00:00"), false, 2);
    const qint64 denied = record(QStringLiteral("7"), QStringLiteral("2024-03-14T12:00:00"), true, 9);
    const qint64 notTurned = record(QStringLiteral("7"), QStringLiteral("2024-03-14T12:30:00"), false, 8, false);
    // Two records of one moment: the lower key first, at every run.
    const qint64 tieA = record(QStringLiteral("8"), QStringLiteral("2024-03-14T09:00:00"), false, 1);
    const qint64 tieB = record(QStringLiteral("8"), QStringLiteral("2024-03-14T09:00:00"), false, 0);

    std::vector<std::pair<int, int>> progress;
    ReadResult<int> written;
    // On a worker with its own data module, as the report runs it.
    std::thread worker([&] {
        auto own = database().newDataModule();
        TDBIndexer indexer;
        indexer.setProgress([&](int total, int done) { progress.emplace_back(total, done); });
        written = indexer.Execute(*own);
    });
    worker.join();
    ASSERT_TRUE(written) << written.error.toStdString();
    EXPECT_EQ(written.value, 5);
    EXPECT_EQ(order(early), 0);
    EXPECT_EQ(order(late), 1);
    EXPECT_EQ(order(nextDay), 0);
    EXPECT_EQ(order(denied), 9);
    EXPECT_EQ(order(notTurned), 8);
    EXPECT_EQ(order(tieA), 0);
    EXPECT_EQ(order(tieB), 1);
    ASSERT_FALSE(progress.empty());
    EXPECT_EQ(progress.front(), std::make_pair(5, 0));
    EXPECT_EQ(progress.back(), std::make_pair(5, 5));

    const ReadResult<int> again = TDBIndexer().Execute(dm());
    ASSERT_TRUE(again);
    EXPECT_EQ(again.value, 0);
}

TEST_F(Indexer, APeriodLimitsTheDaysItTouches)
{
    const qint64 inside = record(QStringLiteral("7"), QStringLiteral("2024-03-14T08:00:00"), false, 4);
    const qint64 outside = record(QStringLiteral("7"), QStringLiteral("2024-03-20T08:00:00"), false, 4);
    const ReadResult<int> written =
        TDBIndexer(QDateTime(QDate(2024, 3, 14), QTime(0, 0)), QDateTime(QDate(2024, 3, 15), QTime(0, 0))).Execute(dm());
    ASSERT_TRUE(written);
    EXPECT_EQ(order(inside), 0);
    EXPECT_EQ(order(outside), 4);
}

} // namespace
