// The data module against a real database, run once per engine
// (VQ9_TEST_ENGINE = embedded | fbserver | mariadb).
#include "db/mariadbtext.h"
#include "db/schema/schema.h"
#include "db/tconnectionmonitor.h"
#include "db/tconnectionq9.h"
#include "db/tdmmain.h"
#include "dbtesthelpers.h"
#include "support/testdatabase.h"

#include <QFile>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QThread>
#include <iostream>
#include <gtest/gtest.h>

using namespace q9::db;
using q9::test::DatabaseTest;
using q9::test::TestEngine;

namespace {

// An apostrophe, a semicolon, a percent sign and non-ASCII letters: each would change or break a
// statement if text were pasted into SQL instead of bound. The string is 15 characters long.
const QString kAwkward = QStringLiteral("D'Ávila; 100% ç");

// A value every column type accepts, for rows that only need to exist.
QVariant sampleValue(const ColumnDef &column, const QString &text)
{
    // Every value fits the column's declared type, so the single INSERT can never fail on a
    // conversion.
    switch (column.type) {
    case ColumnType::Integer:
    case ColumnType::SmallInt:
        return 1;
    case ColumnType::VarChar:
        // The awkward text goes only into columns at least as long as it; shorter VarChar columns
        // get "x".
        return column.length >= text.size() ? text : QStringLiteral("x");
    case ColumnType::Date:
        return QDate(2026, 2, 28);
    case ColumnType::Time:
        return QTime(23, 59, 58);
    case ColumnType::Timestamp:
        return QDateTime(QDate(2026, 2, 28), QTime(23, 59, 58));
    case ColumnType::Blob:
        // Four bytes including a zero and bytes above 0x7f, which a text conversion would alter.
        return QByteArray("\x00\x01\xfe\xff", 4);
    }
    // A ColumnType missing from the switch gets an invalid QVariant.
    return {};
}

// One INSERT giving every column of the table a value, the engine's key aside.
SqlStatement insertRow(const TableDef &table, EngineKind kind, const QString &text = kAwkward)
{
    // names, marks and values are filled in step: one column name, one "?" and one value each
    // time.
    QStringList names, marks;
    QVariantList values;
    for (const ColumnDef &column : table.columns) {
        // The generated key is left out so the engine assigns it.
        if (table.keyKind == KeyKind::Generated && column.name == table.keyColumn())
            continue;
        names << column.name;
        marks << QStringLiteral("?");
        values << sampleValue(column, text);
    }
    // A table whose only column is its generated key needs a bare insert; MySQL spells it with
    // empty lists, the other engines with DEFAULT VALUES.
    if (names.isEmpty()) // nothing but the key
        return {kind == EngineKind::dbMySQL ? QStringLiteral("INSERT INTO %1 () VALUES ()").arg(table.name)
                                            : QStringLiteral("INSERT INTO %1 DEFAULT VALUES").arg(table.name),
                {}};
    return {QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                .arg(table.name, names.join(QLatin1Char(',')), marks.join(QLatin1Char(','))),
            values};
}

// Uses EXPECT rather than ASSERT, so a failed count is recorded and the helper still returns; a
// failed QueryValue carries 0.
int rowCount(TdmMain &dm, const QString &table)
{
    const auto count = dm.QueryValue(QStringLiteral("SELECT COUNT(*) FROM ") + table);
    EXPECT_TRUE(count.ok) << count.error.toStdString();
    return count.value.toInt();
}

// A NOT NULL violation the engine reports when the row is written. (A bound
// NULL would not do: QIBASE quietly turns it into 0 for NOT NULL columns.)
SqlStatement kv40WithoutNumber(int id)
{
    return {QStringLiteral("INSERT INTO KV40 (KV40_NR_ID, KV40_NR_NUM) VALUES (?, NULL)"), {id}};
}

// Both the id and the number are bound, unlike kv40WithoutNumber, where NULL is written into the
// SQL text.
SqlStatement kv40(const QVariant &id, const QVariant &num)
{
    return {QStringLiteral("INSERT INTO KV40 (KV40_NR_ID, KV40_NR_NUM) VALUES (?, ?)"),
            {id, num}};
}

// Runs on the fixture's database and data module, dm(), for whichever engine the run was set up
// for.
class Persistence : public DatabaseTest
{
protected:
    // Holds the savepoint checks so one test can run them once for each TransactionMode.
    void savepointsTakeBackOnlyTheirPart(TransactionMode mode);
};

} // namespace

TEST_F(Persistence, AwkwardTextSurvivesEveryTextColumnAndBlobsRoundTrip)
{
    // Counts the columns that really held the awkward text, so the check can't pass by skipping
    // them all.
    int textColumns = 0;
    for (const TableDef &table : Schema::tables()) {
        SCOPED_TRACE(table.name.toStdString());
        // The engine kind chooses the form of the key-only insert.
        const SqlStatement insert = insertRow(table, dm().engineKind());
        {
            const ExecResult done = dm().ExecSQL(insert.sql, insert.params);
            ASSERT_TRUE(done) << insert.sql.toStdString() << ": " << done.error.toStdString();
        }

        // Exactly one row is expected back, so each table must start empty in this fixture.
        const QueryResult rows = dm().OpenQuery(QStringLiteral("SELECT * FROM ") + table.name);
        ASSERT_TRUE(rows.ok) << rows.error.toStdString();
        ASSERT_EQ(rows.rowCount(), 1);
        for (const ColumnDef &column : table.columns) {
            // Columns shorter than the text got "x" and are not checked.
            if (column.type == ColumnType::VarChar && column.length >= kAwkward.size()) {
                EXPECT_EQ(rows.text(0, column.name), kAwkward) << column.name.toStdString();
                ++textColumns;
            } else if (column.type == ColumnType::Blob) {
                // 256 × 64 = 16384 bytes, with byte i set to i % 256, so every byte value appears
                // 64 times; blob only gives the size.
                const QByteArray blob(256 * 64, '\0');
                QByteArray data = blob;
                for (int i = 0; i < data.size(); ++i)
                    data[i] = char(i % 256);
                // The UPDATE has no WHERE because the table holds just the one row inserted above.
                // WriteBlob is given the statement, the name of its placeholder and the bytes.
                const ExecResult written = dm().WriteBlob(
                    QStringLiteral("UPDATE %1 SET %2 = :_MYBLOBFIELD").arg(table.name, column.name),
                    QStringLiteral(":_MYBLOBFIELD"), data);
                ASSERT_TRUE(written) << written.error.toStdString();
                const auto back = dm().QueryValue(
                    QStringLiteral("SELECT %1 FROM %2").arg(column.name, table.name));
                // The bytes read back through the ordinary query path must match byte for byte.
                EXPECT_EQ(back.value.toByteArray(), data) << column.name.toStdString();
            }
        }
    }
    // More than 20 text columns across the schema must have carried the text, so the check cannot
    // quietly shrink to nothing.
    EXPECT_GT(textColumns, 20);

    // The same text as a search value finds its row.
    const auto found = dm().QueryText(
        QStringLiteral("SELECT KV01_ST_DESC FROM KV01 WHERE KV01_ST_DESC = ?"), {kAwkward});
    EXPECT_TRUE(found.found);
    EXPECT_EQ(found.value, kAwkward);
}

TEST_F(Persistence, MariaDbConnectionsReadDatesBackAsSent)
{
    // This test exercises MariaDB-only helpers, so other engines skip it.
    if (dm().engineKind() != EngineKind::dbMySQL)
        GTEST_SKIP() << "MariaDB only";
    // Which client library this run used: the suite runs against more than one.
    std::cout << "client library: " << MariaDbText::clientLibrary().toStdString() << std::endl;
    EXPECT_NE(MariaDbText::clientLibrary(), QStringLiteral("unknown"));
    QSqlDatabase db = dm().database();
    // checkDateRoundTrip is expected to return a null QString on this connection.
    EXPECT_EQ(MariaDbText::checkDateRoundTrip(db), QString());

    // Through the data layer, with the values bound as every read binds them.
    const QDateTime at(QDate(2024, 2, 29), QTime(23, 59, 58, 7));
    const QDate day(2023, 12, 31);
    const QueryResult rows = dm().OpenQuery(
        QStringLiteral("SELECT CAST(? AS DATETIME(3)) AS AT_, CAST(? AS DATE) AS DAY_, ? AS TEXT_"),
        {at, day, QStringLiteral("it's \\ a ?")});
    ASSERT_TRUE(rows.ok) << rows.error.toStdString();
    ASSERT_EQ(rows.rowCount(), 1);
    EXPECT_EQ(rows.value(0, 0).toDateTime(), at);
    EXPECT_EQ(rows.value(0, 1).toDate(), day);
    EXPECT_EQ(rows.value(0, 2).toString(), QStringLiteral("it's \\ a ?"));
    int visited = 0;
    // The visitor returns true to keep going, and visited shows it ran for the one row.
    ASSERT_TRUE(dm().ForEachRow(QStringLiteral("SELECT CAST(? AS DATE) AS DAY_"), {day}, [&](const QSqlRecord &r) {
        EXPECT_EQ(r.value(0).toDate(), day);
        return ++visited > 0;
    }).ok);
    EXPECT_EQ(visited, 1);
}

TEST_F(Persistence, FailingBatchLeavesNothingBehindAndSaysSo)
{
    std::vector<std::pair<int, int>> progress;
    // Records the (total, index) pairs the batch reports.
    const auto record = [&](int total, int index) { progress.emplace_back(total, index); };

    const ExecResult failed =
        dm().ExecBatch({kv40(1, 10), kv40(2, 20), kv40WithoutNumber(3), kv40(4, 40)}, record);
    EXPECT_FALSE(failed.ok);
    EXPECT_FALSE(failed.error.isEmpty());
    // The whole batch is undone: the first two rows do not stay.
    EXPECT_EQ(rowCount(dm(), QStringLiteral("KV40")), 0);
    // Only the first two statements are reported; nothing comes for the failing third or for the
    // fourth.
    EXPECT_EQ(progress, (std::vector<std::pair<int, int>>{{4, 0}, {4, 1}}));
    // A rejected statement must not mark the connection lost.
    EXPECT_FALSE(database().monitor().Lost());

    // The same connection goes on working, and a good batch is stored whole.
    progress.clear();
    // ExecResult tests as true on success.
    ASSERT_TRUE(dm().ExecBatch({kv40(1, 10), kv40(2, 20)}, record));
    EXPECT_EQ(rowCount(dm(), QStringLiteral("KV40")), 2);
    EXPECT_EQ(progress, (std::vector<std::pair<int, int>>{{2, 0}, {2, 1}}));
}

TEST_F(Persistence, TransactionsCommitOnlyWhenToldAndWhenNothingFailed)
{
    {
        TransactionGuard guard(dm());
        ASSERT_TRUE(guard.active());
        ASSERT_TRUE(dm().ExecSQL(kv40(1, 1).sql, kv40(1, 1).params));
    } // no commit: rolled back
    EXPECT_EQ(rowCount(dm(), QStringLiteral("KV40")), 0);

    {
        TransactionGuard guard(dm());
        ASSERT_TRUE(dm().ExecSQL(kv40(1, 1).sql, kv40(1, 1).params));
        // The batch fails inside the guard's transaction.
        EXPECT_FALSE(dm().ExecBatch({kv40(2, 2), kv40WithoutNumber(3)}));
        // commit must report the failure.
        EXPECT_FALSE(guard.commit()); // a failed step dooms the whole transaction
    }
    // The row from the successful ExecSQL is gone too.
    EXPECT_EQ(rowCount(dm(), QStringLiteral("KV40")), 0);

    {
        TransactionGuard guard(dm());
        ASSERT_TRUE(dm().ExecBatch({kv40(1, 1), kv40(2, 2)}));
        ASSERT_TRUE(dm().ExecSQL(kv40(3, 3).sql, kv40(3, 3).params));
        // Batch and single statements share the guard's transaction, and all three rows commit
        // together.
        EXPECT_TRUE(guard.commit());
    }
    EXPECT_EQ(rowCount(dm(), QStringLiteral("KV40")), 3);
}

TEST_F(Persistence, ASharedTransactionHoldsTheInnerOnesAndRollsBackWhole)
{
    // Opens an outer transaction that later guards join instead of starting their own.
    ASSERT_TRUE(dm().beginShared());
    {
        TransactionGuard inner(dm());
        ASSERT_TRUE(inner.active()) << "a transaction begun inside joins the shared one";
        ASSERT_TRUE(dm().ExecSQL(kv40(1, 1).sql, kv40(1, 1).params));
        // The inner commit succeeds but only marks its part done; the outer transaction stays open
        // until endShared.
        EXPECT_TRUE(inner.commit());
    }
    EXPECT_TRUE(dm().inTransaction()) << "the inner commit waits for the shared end";
    EXPECT_TRUE(dm().endShared());
    EXPECT_EQ(rowCount(dm(), QStringLiteral("KV40")), 1);

    ASSERT_TRUE(dm().beginShared());
    ASSERT_TRUE(dm().ExecSQL(kv40(2, 2).sql, kv40(2, 2).params));
    {
        TransactionGuard inner(dm());
        ASSERT_TRUE(dm().ExecSQL(kv40(3, 3).sql, kv40(3, 3).params));
    } // the inner one gave up: nothing of the shared transaction may stay
    // endShared reports the failure and rolls back; the count stays at the one row committed
    // earlier.
    EXPECT_FALSE(dm().endShared());
    EXPECT_EQ(rowCount(dm(), QStringLiteral("KV40")), 1);
    EXPECT_FALSE(dm().inTransaction());

    // A new guard after the failed shared transaction starts cleanly, and its row adds to the
    // count.
    TransactionGuard after(dm());
    ASSERT_TRUE(dm().ExecSQL(kv40(4, 4).sql, kv40(4, 4).params));
    EXPECT_TRUE(after.commit());
    EXPECT_EQ(rowCount(dm(), QStringLiteral("KV40")), 2);
}

TEST_F(Persistence, ASavepointTakesBackOnlyItsPartAndTheRestCommits)
{
    // Both modes must treat savepoints the same.
    for (const TransactionMode mode : {TransactionMode::Driver, TransactionMode::KeptStatements}) {
        SCOPED_TRACE(int(mode));
        // The first run commits rows 1 and 4, so the table is cleared before each run.
        ASSERT_TRUE(dm().ExecSQL(QStringLiteral("DELETE FROM KV40")));
        savepointsTakeBackOnlyTheirPart(mode);
    }
}

void Persistence::savepointsTakeBackOnlyTheirPart(TransactionMode mode)
{
    // With ? bound to 0, this counts every row in KV40.
    const QString count = QStringLiteral("SELECT COUNT(*) FROM KV40 WHERE KV40_NR_ID > ?");
    ASSERT_TRUE(dm().beginShared(mode));
    ASSERT_TRUE(dm().ExecSQL(kv40(1, 1).sql, kv40(1, 1).params));

    ASSERT_TRUE(dm().savepoint(QStringLiteral("PARTE")));
    ASSERT_TRUE(dm().ExecSQL(kv40(2, 2).sql, kv40(2, 2).params));
    // The failure happens after the savepoint, so rolling back to it can clear the failure.
    EXPECT_FALSE(dm().ExecBatch({kv40WithoutNumber(3)}));
    // Rows 1 and 2 are visible inside; the failed row 3 is not.
    EXPECT_EQ(dm().QueryValue(count, {0}).value.toInt(), 2) << "the part's own rows are seen inside";
    // Removes row 2 and the failure, keeping row 1 from before the savepoint.
    ASSERT_TRUE(dm().rollbackToSavepoint(QStringLiteral("PARTE")));

    ASSERT_TRUE(dm().savepoint(QStringLiteral("PARTE")));
    ASSERT_TRUE(dm().ExecSQL(kv40(4, 4).sql, kv40(4, 4).params));
    ASSERT_TRUE(dm().savepoint(QStringLiteral("PARTE"))) << "the same name replaces the last one";
    ASSERT_TRUE(dm().ExecSQL(kv40(5, 5).sql, kv40(5, 5).params));
    // Only row 5, which came after the newest PARTE, goes; row 4 stays, so the count is rows 1 and
    // 4.
    ASSERT_TRUE(dm().rollbackToSavepoint(QStringLiteral("PARTE")));
    EXPECT_EQ(dm().QueryValue(count, {0}).value.toInt(), 2) << "only what followed the newest one went";
    // The failed batch went with the first savepoint, so the shared transaction can commit.
    EXPECT_TRUE(dm().endShared()) << "the failure went with its savepoint";

    QList<int> ids;
    const QueryResult rows = dm().OpenQuery(QStringLiteral("SELECT KV40_NR_ID FROM KV40 ORDER BY KV40_NR_ID"));
    for (int i = 0; i < rows.rowCount(); ++i)
        ids << rows.value(i, 0).toInt();
    EXPECT_EQ(ids, (QList<int>{1, 4}));
    // After endShared there is no transaction left, so savepoint returns false.
    EXPECT_FALSE(dm().savepoint(QStringLiteral("PARTE"))) << "no savepoint outside a transaction";
}

TEST_F(Persistence, StatementsRunAgainInLaterTransactionsSeeTheirData)
{
    // Inside a transaction a statement is prepared once and run again; the
    // engine ties it to that transaction, so the next one must not reuse it.
    const QString byId = QStringLiteral("SELECT COUNT(*) FROM KV40 WHERE KV40_NR_ID = ?");
    // Three rounds of the same reading statement; round 2 is rolled back.
    for (int round = 1; round <= 3; ++round) {
        TransactionGuard guard(dm());
        ASSERT_TRUE(guard.active());
        ASSERT_TRUE(dm().ExecSQL(kv40(round, round).sql, kv40(round, round).params));
        // Each round must see its own new row inside its transaction.
        const ReadResult<QVariant> seen = dm().QueryValue(byId, {round});
        ASSERT_TRUE(seen.ok) << "round " << round << ": " << seen.error.toStdString();
        EXPECT_EQ(seen.value.toInt(), 1) << "round " << round;
        // The next round's row does not exist yet.
        EXPECT_EQ(dm().QueryValue(byId, {round + 1}).value.toInt(), 0);
        if (round == 2)
            continue; // rolled back
        EXPECT_TRUE(guard.commit());
    }
    // Rows 1 and 3 were committed; row 2 was rolled back with its guard.
    EXPECT_EQ(dm().QueryValue(byId, {1}).value.toInt(), 1);
    EXPECT_EQ(dm().QueryValue(byId, {2}).value.toInt(), 0);
    EXPECT_EQ(dm().QueryValue(byId, {3}).value.toInt(), 1);
}

TEST_F(Persistence, AStatementRunAgainStoresEachRunsValues)
{
    // A statement run again keeps the values it had; each run must still
    // store exactly its own, a NULL text and an empty one apart.
    struct Case
    {
        QVariant badge;
        int flag;
    };
    // Repeated values, and a null text followed by an empty one, so a value left over from the
    // previous run, or null and empty being mixed up, would show in the stored row.
    const QList<Case> cases{
        {QStringLiteral("A"), 0}, {QStringLiteral("A"), 0}, {QVariant(QString()), 1},
        {QStringLiteral(""), 1},  {QVariant(QString()), 1}, {QStringLiteral("B"), 0},
    };
    QList<SqlStatement> batch;
    for (int i = 0; i < cases.size(); ++i) {
        // KV22_NR_FUNCAO holds the case index; the timestamp's minute also equals the index.
        batch.append({QStringLiteral("INSERT INTO KV22 (KV22_NR_FUNCAO, KV22_ST_MATRICULA, KV22_NR_FLAG, "
                                     "KV22_DT_REGISTRO) VALUES (?, ?, ?, ?)"),
                      {i, cases[i].badge, cases[i].flag, QDateTime(QDate(2026, 3, 1), QTime(8, i))}});
    }
    // All six run as one batch, so the same statement text runs again with new values.
    const ExecResult done = dm().ExecBatch(batch);
    ASSERT_TRUE(done) << done.error.toStdString();

    const QueryResult rows = dm().OpenQuery(QStringLiteral(
        "SELECT KV22_ST_MATRICULA, KV22_NR_FLAG, KV22_DT_REGISTRO FROM KV22 ORDER BY KV22_NR_FUNCAO"));
    ASSERT_TRUE(rows.ok) << rows.error.toStdString();
    ASSERT_EQ(rows.rowCount(), cases.size());
    for (int i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(i);
        // The query orders rows by KV22_NR_FUNCAO, so row i belongs to case i.
        const QVariant badge = rows.value(i, QStringLiteral("KV22_ST_MATRICULA"));
        // Null-ness is checked on its own, because toString gives "" for both a null text and an
        // empty one.
        EXPECT_EQ(badge.isNull(), cases[i].badge.toString().isNull());
        EXPECT_EQ(badge.toString(), cases[i].badge.toString());
        EXPECT_EQ(rows.integer(i, QStringLiteral("KV22_NR_FLAG")), cases[i].flag);
        EXPECT_EQ(rows.value(i, QStringLiteral("KV22_DT_REGISTRO")).toDateTime().time(), QTime(8, i));
    }
}

TEST_F(Persistence, KeptStatementTransactionsReadAndWriteAsTheDriverDoes)
{
    // Every table's row written inside, then read inside and through the
    // driver: the same values of the same types, nulls included.
    for (const TableDef &table : Schema::tables()) {
        SCOPED_TRACE(table.name.toStdString());
        const SqlStatement insert = insertRow(table, dm().engineKind());
        {
            // Each table's row is written and committed inside a KeptStatements transaction.
            TransactionGuard guard(dm(), TransactionMode::KeptStatements);
            ASSERT_TRUE(guard.active());
            const ExecResult done = dm().ExecSQL(insert.sql, insert.params);
            ASSERT_TRUE(done) << done.error.toStdString();
            // The write must report exactly one row changed.
            EXPECT_EQ(done.rowsAffected, 1);
            ASSERT_TRUE(guard.commit());
        }
        const QString select = QStringLiteral("SELECT * FROM ") + table.name;
        // Read once outside any transaction and once inside a KeptStatements guard; the guard is
        // never committed, which is harmless for a read.
        const QueryResult viaDriver = dm().OpenQuery(select);
        QueryResult inside;
        {
            TransactionGuard guard(dm(), TransactionMode::KeptStatements);
            inside = dm().OpenQuery(select);
        }
        ASSERT_TRUE(viaDriver.ok && inside.ok) << inside.error.toStdString();
        ASSERT_EQ(inside.columns, viaDriver.columns);
        ASSERT_EQ(inside.rowCount(), 1);
        for (int c = 0; c < inside.columns.size(); ++c) {
            const QVariant a = inside.value(0, c), b = viaDriver.value(0, c);
            // Each column must match in type, null-ness and value.
            EXPECT_EQ(a.metaType(), b.metaType()) << inside.columns[c].toStdString();
            EXPECT_EQ(a.isNull(), b.isNull()) << inside.columns[c].toStdString();
            EXPECT_EQ(a, b) << inside.columns[c].toStdString();
        }
    }

    // A statement runs again in later transactions, a rolled-back one among
    // them, and each run stores its own values, a null text and an empty one apart.
    ASSERT_TRUE(dm().ExecSQL(QStringLiteral("DELETE FROM KV22")));
    const QString insert = QStringLiteral(
        "INSERT INTO KV22 (KV22_NR_FUNCAO, KV22_ST_MATRICULA, KV22_NR_FLAG, KV22_DT_REGISTRO) VALUES (?, ?, ?, ?)");
    // A text value, a null text, an empty text and a second text value, one per round.
    const QList<QVariant> badges{QStringLiteral("A"), QVariant(QString()), QStringLiteral(""), QStringLiteral("B")};
    for (int round = 0; round < badges.size(); ++round) {
        TransactionGuard guard(dm(), TransactionMode::KeptStatements);
        // Two rows per round: id round with a timestamp, and id round + 10 with a null QDateTime.
        ASSERT_TRUE(dm().ExecBatch({{insert, {round, badges[round], round, QDateTime(QDate(2026, 3, 1), QTime(8, round))}},
                                    {insert, {round + 10, badges[round], round, QDateTime()}}}));
        const ReadResult<QVariant> seen =
            dm().QueryValue(QStringLiteral("SELECT COUNT(*) FROM KV22 WHERE KV22_NR_FLAG = ?"), {round});
        // Both rows of the round are visible inside its transaction.
        EXPECT_EQ(seen.value.toInt(), 2) << "round " << round << ": " << seen.error.toStdString();
        // Round 1 is not committed and is rolled back.
        if (round != 1)
            ASSERT_TRUE(guard.commit());
    }
    const QueryResult rows = dm().OpenQuery(QStringLiteral(
        "SELECT KV22_NR_FUNCAO, KV22_ST_MATRICULA, KV22_DT_REGISTRO FROM KV22 WHERE KV22_NR_FUNCAO < 10 "
        "ORDER BY KV22_NR_FUNCAO"));
    // Rounds 0, 2 and 3 remain among the ids below 10.
    ASSERT_EQ(rows.rowCount(), 3);
    for (int i = 0; i < rows.rowCount(); ++i) {
        const int round = rows.integer(i, QStringLiteral("KV22_NR_FUNCAO"));
        EXPECT_NE(round, 1);
        EXPECT_EQ(rows.value(i, 1).isNull(), badges[round].toString().isNull()) << round;
        EXPECT_EQ(rows.value(i, 1).toString(), badges[round].toString()) << round;
        EXPECT_EQ(rows.value(i, 2).toDateTime(), QDateTime(QDate(2026, 3, 1), QTime(8, round)));
    }
    // Round 0's second row must hold NULL, though the same statement had just stored a real
    // timestamp.
    EXPECT_TRUE(dm().QueryValue(QStringLiteral("SELECT KV22_DT_REGISTRO FROM KV22 WHERE KV22_NR_FUNCAO = 10"))
                    .value.isNull());

    // A failed statement dooms it; a key comes back from the engine.
    const int outputs = rowCount(dm(), QStringLiteral("KV17"));
    {
        TransactionGuard guard(dm(), TransactionMode::KeptStatements);
        // The key is read from KV17_AT_COD and returned as a qint64.
        const ReadResult<qint64> key = dm().InsertReturningKey(
            QStringLiteral("INSERT INTO KV17 (KV17_ST_DESCRICAO) VALUES (?)"), {QStringLiteral("s")},
            QStringLiteral("KV17_AT_COD"));
        ASSERT_TRUE(key.ok) << key.error.toStdString();
        // The new row is visible under its key inside the same transaction.
        EXPECT_EQ(dm().QueryValue(QStringLiteral("SELECT KV17_ST_DESCRICAO FROM KV17 WHERE KV17_AT_COD = ?"),
                                  {key.value})
                      .value.toString(),
                  QStringLiteral("s"));
        // The failing batch dooms the transaction, so commit fails.
        EXPECT_FALSE(dm().ExecBatch({kv40WithoutNumber(3)}));
        EXPECT_FALSE(guard.commit());
    }
    // The KV17 row inserted inside the guard was rolled back, so the count is unchanged.
    EXPECT_EQ(rowCount(dm(), QStringLiteral("KV17")), outputs);
}

TEST_F(Persistence, KeptStatementTransactionsRefuseDriverCallsAndReportConflicts)
{
    // On MariaDB this test's assumption does not hold, so it is skipped there.
    if (dm().engineKind() == EngineKind::dbMySQL)
        GTEST_SKIP() << "the driver runs every transaction on MariaDB";
    // Row 1 is committed outside any transaction.
    ASSERT_TRUE(dm().ExecSQL(kv40(1, 1).sql, kv40(1, 1).params));
    {
        // A driver query would run outside the transaction: refused, and the
        // transaction with it.
        TransactionGuard guard(dm(), TransactionMode::KeptStatements);
        ASSERT_TRUE(dm().ExecSQL(kv40(2, 2).sql, kv40(2, 2).params));
        EXPECT_FALSE(dm().ForEachRow(QStringLiteral("SELECT KV40_NR_ID FROM KV40"), {},
                                     [](const QSqlRecord &) { return true; })
                         .ok);
        // The refused call doomed the transaction, so row 2 is not stored.
        EXPECT_FALSE(guard.commit());
    }
    EXPECT_EQ(rowCount(dm(), QStringLiteral("KV40")), 1);

    // A row another connection changed after this transaction began is a
    // write conflict callers can tell from other failures.
    auto other = database().newDataModule();
    TransactionGuard guard(dm(), TransactionMode::KeptStatements);
    // A read first, so the transaction has run a statement before the other connection changes row
    // 1.
    ASSERT_TRUE(dm().QueryValue(QStringLiteral("SELECT COUNT(*) FROM KV40")).ok);
    ASSERT_TRUE(other->ExecSQL(QStringLiteral("UPDATE KV40 SET KV40_NR_NUM = 5 WHERE KV40_NR_ID = 1")));
    const ExecResult conflict = dm().ExecSQL(QStringLiteral("UPDATE KV40 SET KV40_NR_NUM = 6 WHERE KV40_NR_ID = 1"));
    EXPECT_FALSE(conflict.ok);
    // IsWriteConflict must recognise the error text as a conflict, as opposed to any other
    // failure.
    EXPECT_TRUE(IsWriteConflict(conflict.error)) << conflict.error.toStdString();
    // The guard stays open until the test ends, and its destructor rolls it back.
    EXPECT_FALSE(database().monitor().Lost());
}

TEST_F(Persistence, ReadsTellNoRowFromFailure)
{
    ASSERT_TRUE(dm().ExecSQL(kv40(7, 70).sql, kv40(7, 70).params));
    const QString byId = QStringLiteral("SELECT KV40_NR_NUM FROM KV40 WHERE KV40_NR_ID = ?");

    // found tells an existing row apart from a read that ran but returned nothing.
    const auto row = dm().QueryValue(byId, {7});
    EXPECT_TRUE(row.ok && row.found);
    EXPECT_EQ(row.value.toInt(), 70);

    const auto none = dm().QueryValue(byId, {8});
    EXPECT_TRUE(none.ok);
    EXPECT_FALSE(none.found);
    // No row still means ok, with found false and the value set to 0.
    EXPECT_EQ(none.value, QVariant(0));
    const auto noText = dm().QueryText(byId, {8});
    EXPECT_TRUE(noText.ok && !noText.found && noText.value.isEmpty());

    const int logBefore = q9::test::errorLogEntries();
    const auto failed = dm().QueryValue(QStringLiteral("SELECT NO_SUCH_COLUMN FROM KV40"));
    EXPECT_FALSE(failed.ok);
    // A failed read also carries 0, so callers must look at ok to tell it from a missing row.
    EXPECT_EQ(failed.value, QVariant(0));
    // Exactly one entry goes to the error log for the failed statement.
    EXPECT_EQ(q9::test::errorLogEntries(), logBefore + 1);
    const QString log = q9::test::errorLogText();
    // The entry names the statement after Info= and the database after DataBase=.
    EXPECT_TRUE(log.contains(QStringLiteral("Info=SELECT NO_SUCH_COLUMN FROM KV40")));
    EXPECT_TRUE(log.contains(QStringLiteral("DataBase=") + TConnectionQ9::DatabaseDisplayName()));
    const QString password = TConnectionQ9().Password;
    // Skipped when the password is empty, since every text contains the empty string.
    if (!password.isEmpty())
        EXPECT_FALSE(log.contains(password));
    EXPECT_FALSE(database().monitor().Lost()); // a bad statement is not a lost database

    EXPECT_FALSE(dm().RecordCount(QStringLiteral("SELECT * FROM KV99")).ok);
    EXPECT_FALSE(dm().IsEmptyResult(QStringLiteral("SELECT * FROM KV99")).ok);
    // With no matching row, IsEmptyResult succeeds and reports true.
    const auto empty = dm().IsEmptyResult(byId, {8});
    EXPECT_TRUE(empty.ok && empty.value);
    EXPECT_FALSE(dm().OpenQuery(QStringLiteral("SELECT * FROM KV99")).ok);
}

TEST_F(Persistence, RowsStreamInOrderAndTheVisitorCanStop)
{
    QList<SqlStatement> batch;
    // Ids 0 to 249, each with a number twice its id.
    for (int i = 0; i < 250; ++i)
        batch.append(kv40(i, i * 2));
    ASSERT_TRUE(dm().ExecBatch(batch));

    const QString sql = QStringLiteral(
        "SELECT KV40_NR_ID, KV40_NR_NUM FROM KV40 WHERE KV40_NR_ID >= ? ORDER BY KV40_NR_ID");
    int expected = 10;
    bool inOrder = true;
    // Starts at id 10, so the 240 rows must arrive in id order with matching numbers.
    const auto all = dm().ForEachRow(sql, {10}, [&](const QSqlRecord &row) {
        inOrder = inOrder && row.value(0).toInt() == expected
                  && row.value(QStringLiteral("KV40_NR_NUM")).toInt() == expected * 2;
        ++expected;
        return true;
    });
    EXPECT_TRUE(all.ok);
    // The returned value counts the rows visited.
    EXPECT_EQ(all.value, 240);
    EXPECT_TRUE(inOrder);

    // The visitor stops once the id reaches 4; ids 0 to 4 are visited, so the row that returned
    // false is counted, giving 5.
    const auto some = dm().ForEachRow(sql, {0}, [](const QSqlRecord &row) {
        return row.value(0).toInt() < 4;
    });
    EXPECT_TRUE(some.ok);
    EXPECT_EQ(some.value, 5);
    EXPECT_FALSE(dm().ForEachRow(QStringLiteral("SELECT * FROM KV99"), {},
                                 [](const QSqlRecord &) { return true; }).ok);
}

TEST_F(Persistence, KeysComeFromTheEngineAndMaxKeyReadsThem)
{
    const TableDef &kv39 = *Schema::table(QStringLiteral("KV39"));
    // On an empty table the generator-named key reads 0, and the next key reads 1.
    auto max = dm().MaxKey(QStringLiteral("KV39_AT_COD_GEN"));
    EXPECT_TRUE(max.ok);
    EXPECT_EQ(max.value, 0);
    EXPECT_EQ(dm().NextKey(QStringLiteral("KV39_AT_COD_GEN")).value, 1);

    const SqlStatement insert = insertRow(kv39, dm().engineKind());
    // Both inserts bind the same values; only the engine-assigned key differs.
    const auto first = dm().InsertReturningKey(insert.sql, insert.params, kv39.keyColumn());
    const auto second = dm().InsertReturningKey(insert.sql, insert.params, kv39.keyColumn());
    ASSERT_TRUE(first.ok) << first.error.toStdString();
    ASSERT_TRUE(second.ok) << second.error.toStdString();
    EXPECT_GT(second.value, first.value);
    // MaxKey also takes the column name and returns the highest stored key.
    EXPECT_EQ(dm().MaxKey(QStringLiteral("KV39_AT_COD")).value, second.value);
    EXPECT_EQ(dm().NextKey(QStringLiteral("KV39_AT_COD_GEN")).value, second.value + 1);
    const auto stored = dm().QueryValue(
        QStringLiteral("SELECT COUNT(*) FROM KV39 WHERE KV39_AT_COD = ?"), {second.value});
    EXPECT_EQ(stored.value.toInt(), 1);

    // A name carrying extra SQL is rejected rather than run.
    EXPECT_FALSE(dm().MaxKey(QStringLiteral("KV39_AT_COD; DROP TABLE KV01")).ok);
    EXPECT_FALSE(dm().MaxKey(QStringLiteral("KV99_AT_COD")).ok);
}

TEST_F(Persistence, CatalogueChecks)
{
    struct Case
    {
        const char *column;
        bool exists;
    };
    const Case columns[] = {
        {"KV01_BL_TARVIK", true},
        {"KV01_ST_DESC", true},
        {"KV01_st_desc", false}, // exact letter case
        {"KV01_ST_NOPE", false},
    };
    // FieldExists matches the exact letter case of the column name.
    for (const Case &c : columns) {
        const auto found = dm().FieldExists(QString::fromLatin1(c.column));
        EXPECT_TRUE(found.ok) << c.column;
        EXPECT_EQ(found.value, c.exists) << c.column;
    }
    // KV01_ST_NOPE returns ok with false, while KV99_ST_X fails outright.
    EXPECT_FALSE(dm().FieldExists(QStringLiteral("KV99_ST_X")).ok);

    EXPECT_TRUE(dm().TableExists(QStringLiteral("KV22")).value);
    const auto missing = dm().TableExists(QStringLiteral("KV99"));
    EXPECT_TRUE(missing.ok);
    EXPECT_FALSE(missing.value);
    // CheckTables returns a list of names; an empty list means nothing is amiss.
    const auto check = dm().CheckTables();
    ASSERT_TRUE(check.ok);
    EXPECT_TRUE(check.value.isEmpty()) << check.value.join(',').toStdString();
}

TEST_F(Persistence, ClearDatabaseEmptiesAllButTheOptionsRow)
{
    for (const QString name : {QStringLiteral("KV00"), QStringLiteral("KV01"), QStringLiteral("KV22")}) {
        const SqlStatement insert = insertRow(*Schema::table(name), dm().engineKind());
        ASSERT_TRUE(dm().ExecSQL(insert.sql, insert.params)) << name.toStdString();
    }
    ASSERT_TRUE(dm().ClearDatabase());
    // KV00 keeps its single row while the other tables are emptied.
    EXPECT_EQ(rowCount(dm(), QStringLiteral("KV00")), 1);
    EXPECT_EQ(rowCount(dm(), QStringLiteral("KV01")), 0);
    EXPECT_EQ(rowCount(dm(), QStringLiteral("KV22")), 0);
}

TEST_F(Persistence, ThreadsWriteThroughTheirOwnDataModules)
{
    constexpr int kThreads = 3;
    constexpr int kBatches = 20;
    constexpr int kRows = 50;
    std::atomic<int> failures{0};
    std::vector<QThread *> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.push_back(QThread::create([&, t] {
            // Each thread creates its own data module and writes only through it.
            auto module = database().newDataModule();
            for (int b = 0; b < kBatches; ++b) {
                QList<SqlStatement> batch;
                for (int r = 0; r < kRows; ++r)
                    batch.append(kv40(t, b * kRows + r));
                if (!module->ExecBatch(batch))
                    ++failures;
            }
        }));
        threads.back()->start();
    }
    for (QThread *thread : threads) {
        thread->wait();
        delete thread;
    }
    EXPECT_EQ(failures.load(), 0);
    // 3 × 20 × 50 = 3000 rows.
    EXPECT_EQ(rowCount(dm(), QStringLiteral("KV40")), kThreads * kBatches * kRows);
}

TEST_F(Persistence, ScriptsRunStatementsEndingWithCaret)
{
    const QString path = database().env().path(QStringLiteral("upgrade.sql"));
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // SET TERM makes ^ the terminator. The ^ and ; inside the quoted value must stay part of
        // the text.
        file.write("SET TERM ^ ;\n"
                   "CREATE TABLE SCRIPTED (A VARCHAR(20))^\n"
                   "INSERT INTO SCRIPTED (A) VALUES ('a^b; c')^\n"
                   "SET TERM ; ^\n");
    }
    const ExecResult ran = dm().ExecScript(path);
    ASSERT_TRUE(ran) << ran.error.toStdString();
    EXPECT_EQ(dm().QueryText(QStringLiteral("SELECT A FROM SCRIPTED")).value, QStringLiteral("a^b; c"));

    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        // The first statement is valid and the second names a table that does not exist.
        file.write("INSERT INTO SCRIPTED (A) VALUES ('x')^\nINSERT INTO NO_SUCH_TABLE VALUES (1)^\n");
    }
    const int logBefore = q9::test::errorLogEntries();
    EXPECT_FALSE(dm().ExecScript(path).ok);
    // One entry goes to the error log, naming the script's path after Info=.
    EXPECT_EQ(q9::test::errorLogEntries(), logBefore + 1);
    EXPECT_TRUE(q9::test::errorLogText().contains(QStringLiteral("Info=") + path));
    // A file that does not exist also fails.
    EXPECT_FALSE(dm().ExecScript(path + QStringLiteral(".missing")).ok);
}

// The device table is the probe: without it the database counts as gone
// until it is back, on every engine.
TEST_F(Persistence, LostWhileTheProbeTableIsMissingAndRecoveredInPlace)
{
    TConnectionMonitor &monitor = database().monitor();
    int lost = 0, recovered = 0;
    std::vector<bool> pauses;
    QObject::connect(&monitor, &TConnectionMonitor::connectionLost, [&] { ++lost; });
    QObject::connect(&monitor, &TConnectionMonitor::connectionRecovered, [&] { ++recovered; });
    monitor.setPauseHook([&](bool paused) { pauses.push_back(paused); });
    // The number of connections at the start, checked again after recovery to show that none were
    // added.
    const int connections = int(QSqlDatabase::connectionNames().size());

    // Dropping KV01, the table this test uses as its probe, makes the database count as gone.
    ASSERT_TRUE(dm().ExecSQL(QStringLiteral("DROP TABLE KV01")));
    // A failing statement while KV01 is missing is enough to mark the monitor lost.
    EXPECT_FALSE(dm().ExecSQL(kv40WithoutNumber(1).sql, {1}).ok);
    EXPECT_TRUE(monitor.Lost());
    EXPECT_FALSE(dm().QueryValue(QStringLiteral("SELECT COUNT(*) FROM KV40")).ok);
    EXPECT_FALSE(dm().IsConnected());
    // While lost, even a valid insert fails, and no second lost notice follows.
    EXPECT_FALSE(dm().ExecSQL(kv40(1, 1).sql, kv40(1, 1).params).ok);
    EXPECT_EQ(lost, 1);

    // KV01 is recreated through the raw QSqlDatabase from the schema's own statement for the
    // engine.
    const QString createKv01 = Schema::createStatements(*Schema::table(QStringLiteral("KV01")),
                                                        dm().engineKind()).first();
    QSqlDatabase raw = dm().database();
    ASSERT_TRUE(raw.exec(createKv01).lastError().type() == QSqlError::NoError);
    // IsConnected finds the probe table again and recovers the same connection, with one notice
    // and no new connection.
    EXPECT_TRUE(dm().IsConnected());
    EXPECT_FALSE(monitor.Lost());
    EXPECT_EQ(recovered, 1);
    EXPECT_EQ(lost, 1);
    EXPECT_EQ(pauses, (std::vector<bool>{true, false}));
    EXPECT_EQ(int(QSqlDatabase::connectionNames().size()), connections);
    // The hook captures locals of this test, so it is cleared before they go.
    monitor.setPauseHook({});
}

TEST_F(Persistence, StoppedServerIsLostOnceAndRecoveredWithoutRestart)
{
    // The embedded engine runs without a separate server process, so there is nothing to stop.
    if (database().engine() == TestEngine::Embedded)
        GTEST_SKIP() << "the embedded engine has no server to stop";
    TConnectionMonitor &monitor = database().monitor();
    int lost = 0, recovered = 0;
    QObject::connect(&monitor, &TConnectionMonitor::connectionLost, [&] { ++lost; });
    QObject::connect(&monitor, &TConnectionMonitor::connectionRecovered, [&] { ++recovered; });
    auto second = database().newDataModule();
    ASSERT_TRUE(second->IsConnected());
    const int connections = int(QSqlDatabase::connectionNames().size());
    // A transaction open when the server goes stays failed after it returns.
    auto open = std::make_unique<TransactionGuard>(*second);
    ASSERT_TRUE(second->ExecSQL(kv40(8, 8).sql, kv40(8, 8).params));

    ASSERT_TRUE(database().stopServer()) << "the server did not stop (or another one listens)";
    EXPECT_FALSE(dm().ExecSQL(kv40(1, 1).sql, kv40(1, 1).params).ok);
    EXPECT_TRUE(monitor.Lost());
    EXPECT_FALSE(second->ExecBatch({kv40(2, 2)}).ok);
    EXPECT_FALSE(dm().QueryValue(QStringLiteral("SELECT COUNT(*) FROM KV40")).ok);
    // Repeated checks while the server is down stay false and send no further lost notice.
    for (int i = 0; i < 3; ++i)
        EXPECT_FALSE(dm().IsConnected());
    EXPECT_EQ(lost, 1);
    // The failed checks open no extra connections.
    EXPECT_EQ(int(QSqlDatabase::connectionNames().size()), connections);

    const bool started = database().startServer();
    ASSERT_TRUE(started);
    // The first check after the restart reconnects and clears the lost state.
    EXPECT_TRUE(dm().IsConnected());
    EXPECT_FALSE(monitor.Lost());
    // The second module's transaction from before the outage keeps failing until its guard is done
    // with, even after commit.
    EXPECT_FALSE(second->ExecSQL(kv40(9, 9).sql, kv40(9, 9).params).ok);
    EXPECT_FALSE(open->commit().ok);
    open.reset();
    // Once the old guard is gone, the second module writes again.
    EXPECT_TRUE(second->ExecSQL(kv40(3, 3).sql, kv40(3, 3).params).ok);
    EXPECT_TRUE(dm().ExecSQL(kv40(4, 4).sql, kv40(4, 4).params).ok);
    // Only rows 3 and 4 are stored; row 8 went with the dead transaction and row 9 was refused.
    EXPECT_EQ(rowCount(dm(), QStringLiteral("KV40")), 2);
    EXPECT_EQ(lost, 1);
    EXPECT_EQ(recovered, 1);
    EXPECT_EQ(int(QSqlDatabase::connectionNames().size()), connections);
}
