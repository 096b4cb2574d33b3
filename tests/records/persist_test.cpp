/*
 * Tests storing punch packets: each punch becomes a row in KV22 and a line in every output file
 * configured for its device, and the two must move together. The PersistRegs fixture writes a
 * default layout file and picks an output path. addConfig links an output configuration to a
 * device, packet builds punches with consecutive sequences, and persist runs a fresh TPersistRegs
 * on the fixture's connection. Collections commit on their own. Online bursts hold their lines in
 * a DeferredOutput inside a shared transaction until commitBurst runs, and some tests add a second
 * connection or thread to force conflicts.
 */
#include "db/tdmmain.h"
#include "records/deferredoutput.h"
#include "records/linewithdrawal.h"
#include "records/outputappender.h"
#include "records/outputfilewriter.h"
#include "records/persistcache.h"
#include "records/recordstartup.h"
#include "records/tpersistregs.h"
#include "records/tvq9layout.h"
#include "support/testdatabase.h"

#include <QDir>
#include <QFile>
#include <QSemaphore>
#include <gtest/gtest.h>
#include <thread>

using namespace q9::records;

namespace {

// Device whose configurations the tests create and store for; a second configuration uses kDevice
// + 1 so that a punch of that device goes only to the second file.
constexpr int kDevice = 7;

// As an online burst ends: its files' sizes, its lines on the disk, its commit.
bool commitBurst(q9::db::TdmMain &dm, DeferredOutput &held)
{
    // The && stops at the first step that fails, so a failed batch never syncs the lines or ends
    // the shared transaction, and the caller sees false.
    return dm.ExecBatch(held.CommitStatements()) && held.sync() && dm.endShared();
}

class PersistRegs : public q9::test::DatabaseTest
{
protected:
    // Runs before every test, so each test starts with a saved default layout and an output path
    // that does not exist yet.
    void SetUp() override
    {
        DatabaseTest::SetUp();
        // The base SetUp may skip the test, for example when no database is available, and then
        // the environment paths below must not be touched.
        if (::testing::Test::IsSkipped())
            return;
        m_layout = database().env().path(QStringLiteral("layouts/default.layQ9"));
        // SaveLayout writes into layouts/, which must exist first.
        ASSERT_TRUE(QDir().mkpath(QFileInfo(m_layout).absolutePath()));
        ASSERT_TRUE(TVQ9Layout::SaveLayout(m_layout, TVQ9Layout::DefaultLayout()));
        // Only the path is chosen here; the missing-configuration test relies on the file not
        // being created until something is written to it.
        m_output = database().env().path(QStringLiteral("out/Registros.txt"));
    }

    // Inserts a KV17 configuration with the given output path and layout and all type bits set
    // (255), then links its generated key to the device through KV14. It uses EXPECT rather than
    // ASSERT because gtest's ASSERT only works in functions returning void.
    int addConfig(const QString &output, const QString &layout, int device = kDevice)
    {
        const q9::db::ReadResult<qint64> key = dm().InsertReturningKey(
            QStringLiteral("INSERT INTO KV17 (KV17_ST_DESCRICAO, KV17_ST_LOCAL, KV17_ST_LAYOUT, "
                           "KV17_ST_FUNCOES, KV17_FL_TIPOS) VALUES ('t', ?, ?, '', 255)"),
            {output, layout}, QStringLiteral("KV17_AT_COD"));
        EXPECT_TRUE(key) << qPrintable(key.error);
        EXPECT_TRUE(dm().ExecSQL(QStringLiteral("INSERT INTO KV14 (KV14_NR_LAYOUT, KV14_NR_EQUIP) VALUES (?, ?)"),
                                 {key.value, device}));
        return int(key.value);
    }

    // Builds count punches with sequences firstSequence, firstSequence+1, and so on, badges 1000+i
    // and times 08:i:00. For example, packet(1, 3) gives sequences 1 to 3, badges 1000 to 1002 and
    // times 08:00 to 08:02. Because i is used as the minute, count has to stay under 60.
    static TRegList packet(quint64 firstSequence, int count, QDate day = QDate(2024, 3, 14))
    {
        TRegList list;
        for (int i = 0; i < count; ++i) {
            TMarcacao p;
            p.NumeroEquipamento = 1;
            p.Registro.Matricula = QString::number(1000 + i);
            p.Registro.DataHora = QDateTime(day, QTime(8, i, 0));
            p.Registro.Flag = 4;
            p.Registro.Sequencia = firstSequence + quint64(i);
            list << TRegClass(p);
        }
        return list;
    }

    // A new TPersistRegs on each call means that recognising a redelivered packet can rest only on
    // what the database and files hold, not on any object state.
    PersistResult persist(const TRegList &list)
    {
        TPersistRegs persist(kDevice);
        persist.SetList(list);
        return persist.Persist(dm());
    }

    int rows(const QString &table)
    {
        const q9::db::ReadResult<int> n = dm().RecordCount(QStringLiteral("SELECT * FROM ") + table);
        EXPECT_TRUE(n);
        return n.value;
    }

    // Returns an empty array for a missing file as well as an empty one, so tests that must tell
    // them apart check QFile::exists.
    static QByteArray content(const QString &path)
    {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }


    QString m_layout;
    QString m_output;
};

// Packets 1–3, then 1–3 again, then 1–5: only sequences not stored before give rows and lines.
TEST_F(PersistRegs, StoresRowsAndLinesAndARedeliveredPacketOnlyOnce)
{
    addConfig(m_output, m_layout);
    const PersistResult first = persist(packet(1, 3));
    ASSERT_TRUE(first) << qPrintable(first.detail);
    EXPECT_EQ(first.stored, 3);
    EXPECT_EQ(rows(QStringLiteral("KV22")), 3);
    const QByteArray after = content(m_output);
    // Under the default layout, badge 1000 is zero-padded to 20 digits after the date and time,
    // and each line ends in CRLF.
    EXPECT_TRUE(after.startsWith("01 N 0   14/03/2024 08:00:00 00000000000000001000\r\n"));
    EXPECT_EQ(after.count("\r\n"), 3);

    // The delete failed: the same packet comes again.
    const PersistResult again = persist(packet(1, 3));
    ASSERT_TRUE(again);
    EXPECT_EQ(again.stored, 0);
    EXPECT_EQ(again.skipped, 3);
    EXPECT_EQ(rows(QStringLiteral("KV22")), 3);
    EXPECT_EQ(content(m_output), after);

    // Records arrived meanwhile: the packet holds the old ones and new ones.
    const PersistResult grown = persist(packet(1, 5));
    ASSERT_TRUE(grown);
    EXPECT_EQ(grown.stored, 2);
    EXPECT_EQ(rows(QStringLiteral("KV22")), 5);
    EXPECT_EQ(content(m_output).count("\r\n"), 5);

    const q9::db::QueryResult stored = dm().OpenQuery(
        QStringLiteral("SELECT KV22_ST_MATRICULA, KV22_BL_GIROU, KV22_NR_EQUIP FROM KV22 ORDER BY KV22_AT_COD"));
    ASSERT_EQ(stored.rowCount(), 5);
    // The fifth row by key is sequence 5, whose badge 1004 is stored zero-padded to 20 digits.
    EXPECT_EQ(stored.text(4, QStringLiteral("KV22_ST_MATRICULA")), QStringLiteral("00000000000000001004"));
    EXPECT_EQ(stored.integer(4, QStringLiteral("KV22_BL_GIROU")), 1);
    EXPECT_EQ(stored.integer(4, QStringLiteral("KV22_NR_EQUIP")), kDevice);
}

// A device reset or replaced numbers its records from 1 again: sequences it
// used before now name other punches.
TEST_F(PersistRegs, ARenumberedDeviceHasItsPacketStoredAndThenRecognisedWhenItComesAgain)
{
    addConfig(m_output, m_layout);
    // Each case gives what the renumbered device sends next and how many of its punches must be
    // stored.
    struct Case { const char *what; TRegList next; int stored; };
    // A later day makes the renumbered punches differ from the older ones that carry the same
    // sequences.
    const QDate later(2024, 3, 20);
    const Case cases[] = {
        {"same numbers", packet(1, 3, later), 3},
        {"fewer records", packet(1, 2, later), 2},
        {"more records", packet(1, 5, later), 5},
        {"inside the old span", packet(2, 1, later), 1},
    };
    // Sums what every store reports, so the final checks compare rows and file lines with the
    // reported counts.
    int total = 0;
    for (const Case &c : cases) {
        // Clearing KV41 makes each case start from the state its own first packet sets, not from
        // the previous case's.
        ASSERT_TRUE(dm().ExecSQL(QStringLiteral("DELETE FROM KV41")));
        const PersistResult before = persist(packet(1, 3));
        ASSERT_TRUE(before) << c.what;
        total += before.stored;
        const PersistResult renumbered = persist(c.next);
        ASSERT_TRUE(renumbered) << c.what;
        EXPECT_EQ(renumbered.stored, c.stored) << c.what;
        EXPECT_EQ(renumbered.skipped, 0) << c.what;
        total += renumbered.stored;
        // Its own delete lost: the renumbered packet is stored once.
        const PersistResult again = persist(c.next);
        ASSERT_TRUE(again) << c.what;
        EXPECT_EQ(again.stored, 0) << c.what;
        EXPECT_EQ(again.skipped, c.stored) << c.what;
    }
    EXPECT_EQ(rows(QStringLiteral("KV22")), total);
    EXPECT_EQ(content(m_output).count("\r\n"), total);
}

// A burst's transaction may be older than a collection that wrote to the same
// file since: the burst must not number and cut its lines from the older state
// it would read (which cuts the collection's committed lines out of the file).
TEST_F(PersistRegs, ABurstOlderThanAnotherWritersCommitIsBusyAndLeavesTheFileWhole)
{
    addConfig(m_output, m_layout);
    // Badges 3000+n at 10:n, so each burst's line can be told apart.
    auto punch = [](int n) {
        TMarcacao p;
        p.NumeroEquipamento = 1;
        p.Registro.Matricula = QString::number(3000 + n);
        p.Registro.DataHora = QDateTime(QDate(2024, 3, 14), QTime(10, n, 0));
        p.Registro.Flag = 4;
        return p;
    };
    auto online = [&](int n, DeferredOutput &held) {
        TPersistRegs regs(kDevice);
        regs.AddPunch(punch(n));
        regs.SetDeferredOutput(&held);
        return regs.Persist(dm());
    };
    // A burst of one punch that commits.
    auto committedBurst = [&](int n) {
        DeferredOutput held;
        ASSERT_TRUE(dm().beginShared());
        ASSERT_TRUE(online(n, held));
        ASSERT_TRUE(commitBurst(dm(), held));
        held.committed();
    };
    committedBurst(1);
    ASSERT_FALSE(HasFatalFailure());

    DeferredOutput held;
    ASSERT_TRUE(dm().beginShared());
    // The read opens the burst's view now, before the worker commits, so the burst's transaction
    // is older than the collection's commit.
    ASSERT_TRUE(dm().OpenQuery(QStringLiteral("SELECT COUNT(*) FROM KV22")).ok) << "the burst's view begins";
    // Meanwhile a collection on its own connection stores a punch in the same file.
    std::unique_ptr<q9::db::TdmMain> worker = database().newDataModule();
    {
        TPersistRegs collection(kDevice);
        collection.AddPunch(punch(2));
        ASSERT_TRUE(collection.Persist(*worker));
    }
    const QByteArray afterCollection = content(m_output);
    // One line from the first burst and one from the collection.
    ASSERT_EQ(afterCollection.count("\r\n"), 2);

    // A snapshot engine (Firebird) says busy; a locking read that sees the
    // latest commit (MariaDB) stores after the collection's line.
    const PersistResult first = online(3, held);
    // Both engine outcomes are accepted; what must hold in both is that the collection's committed
    // line is not cut.
    ASSERT_TRUE(first.ok || first.failure == PersistFailure::Busy) << first.detail.toStdString();
    EXPECT_TRUE(content(m_output).startsWith(afterCollection)) << "the collection's line stays";
    if (first.ok) {
        ASSERT_TRUE(commitBurst(dm(), held));
        held.committed();
    } else {
        // The failed burst is rolled back and ended before undo takes its held lines back, and the
        // file must then equal the state after the collection.
        dm().rollback();
        dm().endShared();
        held.undo();
        EXPECT_EQ(content(m_output), afterCollection);
        // Decided again in a transaction of its own, it follows the collection.
        committedBurst(3);
        ASSERT_FALSE(HasFatalFailure());
    }
    // Either way the file ends with three lines: burst 1, the collection, and burst 3.
    EXPECT_EQ(content(m_output).count("\r\n"), 3);
    EXPECT_TRUE(content(m_output).startsWith(afterCollection));
}

// Online punches of one burst: stored inside a transaction their caller
// commits later, their files locked by the burst until it ends.
TEST_F(PersistRegs, BurstKeepsItsFilesUntilItEndsAndNeverWaitsWhileHoldingThem)
{
    addConfig(m_output, m_layout);
    const QString other = database().env().path(QStringLiteral("out/Outro.txt"));
    addConfig(other, m_layout, kDevice + 1);
    // The canonical path is the key used both for file locks and for the KV42 size row.
    const QString path = OutputFileWriter::canonicalPath(m_output);
    auto online = [this](int device, int n, DeferredOutput &held) {
        TMarcacao p;
        p.NumeroEquipamento = 1;
        p.Registro.Matricula = QString::number(2000 + n);
        p.Registro.DataHora = QDateTime(QDate(2024, 3, 14), QTime(9, n, 0));
        p.Registro.Flag = 4; // the turn: the configurations take only those
        TPersistRegs regs(device);
        regs.AddPunch(p);
        regs.SetDeferredOutput(&held);
        return regs.Persist(dm());
    };
    // Tries the lock from a new thread. The test thread holds it and may take it again, as the
    // second online store shows, so only another thread can see whether it is held.
    auto lockedElsewhere = [](const QString &file) {
        bool taken = false;
        std::thread([&] { taken = OutputFileWriter::instance().tryLock({file}).has_value(); }).join();
        return !taken;
    };

    {
        DeferredOutput held;
        ASSERT_TRUE(dm().beginShared());
        ASSERT_TRUE(online(kDevice, 1, held));
        ASSERT_TRUE(online(kDevice, 2, held)) << "the burst takes its own file's lock again";
        // The file stays locked after the stores return, until the burst ends.
        EXPECT_TRUE(lockedElsewhere(path)) << "no other writer gets between the lines and their commit";
        ASSERT_TRUE(commitBurst(dm(), held));
        held.committed();
    }
    // Once commitBurst and committed have run, another thread can take the file.
    EXPECT_FALSE(lockedElsewhere(path));
    const QByteArray committed = content(m_output);
    EXPECT_EQ(committed.count("\r\n"), 2);
    EXPECT_EQ(rows(QStringLiteral("KV22")), 2);
    // KV42 keeps the committed size of the file under its canonical path, which must equal the
    // bytes on disk.
    EXPECT_EQ(dm().QueryText(QStringLiteral("SELECT KV42_ST_TAMANHO FROM KV42 WHERE KV42_ST_ARQUIVO = ?"), {path})
                  .value.toLongLong(),
              committed.size());

    {
        DeferredOutput held;
        ASSERT_TRUE(dm().beginShared());
        ASSERT_TRUE(online(kDevice, 3, held));
        // The line is already on disk before the burst commits.
        EXPECT_NE(content(m_output), committed);
        dm().rollback();
        // endShared reports false once the transaction has been rolled back.
        EXPECT_FALSE(dm().endShared());
        // undo removes the uncommitted burst's line, bringing the file back to the committed
        // bytes.
        held.undo();
    }
    EXPECT_EQ(content(m_output), committed) << "a burst that did not commit leaves no line";
    EXPECT_EQ(rows(QStringLiteral("KV22")), 2);

    {
        DeferredOutput held;
        ASSERT_TRUE(dm().beginShared());
        ASSERT_TRUE(online(kDevice, 4, held));
        // Another writer holds the second file: waiting for it while holding
        // the first could wait forever, so the store ends at once.
        QSemaphore taken, release;
        // The writer takes the second file's lock and keeps it until release. The taken semaphore
        // makes sure the lock is held before the store tries it, and release lets the thread
        // finish only after the store has returned.
        std::thread writer([&] {
            const OutputFileWriter::Locks lock = OutputFileWriter::instance().lock({OutputFileWriter::canonicalPath(other)});
            taken.release();
            release.acquire();
        });
        taken.acquire();
        // This device's configuration writes to the other file, whose lock is held elsewhere, so
        // the store returns Busy instead of waiting.
        const PersistResult busy = online(kDevice + 1, 5, held);
        release.release();
        writer.join();
        EXPECT_FALSE(busy.ok);
        EXPECT_EQ(busy.failure, PersistFailure::Busy);
        EXPECT_EQ(content(other), QByteArray());
        // The burst still commits its earlier punch: 2 earlier rows plus 1 gives 3, while the busy
        // punch leaves no row and no line.
        ASSERT_TRUE(commitBurst(dm(), held));
        held.committed();
    }
    EXPECT_EQ(rows(QStringLiteral("KV22")), 3);
    EXPECT_EQ(content(m_output).count("\r\n"), 3);
}

// An online punch whose answer came too late is taken back after its burst
// let its files go: later lines, another burst's, stay in order.
TEST_F(PersistRegs, WithdrawnLinesLeaveTheLinesWrittenSinceInOrder)
{
    addConfig(m_output, m_layout);
    const QString path = OutputFileWriter::canonicalPath(m_output);
    auto store = [this](int n, DeferredOutput &held) {
        TMarcacao p;
        p.NumeroEquipamento = 1;
        p.Registro.Matricula = QString::number(2000 + n);
        p.Registro.DataHora = QDateTime(QDate(2024, 3, 14), QTime(9, n, 0));
        p.Registro.Flag = 4;
        TPersistRegs regs(kDevice);
        regs.AddPunch(p);
        regs.SetDeferredOutput(&held);
        return regs.Persist(dm()).ok;
    };
    // For each punch, records the slice of held lines its store added, from the count before the
    // store to the count after, so single punches can be withdrawn later.
    auto burst = [&](std::initializer_list<int> punches) {
        DeferredOutput held;
        std::vector<QList<OutputAppender::Appended>> written;
        EXPECT_TRUE(dm().beginShared());
        for (const int n : punches) {
            const size_t from = held.count();
            EXPECT_TRUE(store(n, held));
            written.push_back(held.appended(from, held.count()));
        }
        EXPECT_TRUE(commitBurst(dm(), held));
        return written;
    };
    // take yields the statements that withdraw the lines, or nothing when they cannot be taken.
    // Without a commit, restore puts the lines back into the file, and the lambda returns true
    // only if the transaction commits.
    auto withdraw = [this](const QList<OutputAppender::Appended> &lines, bool commit) {
        LineWithdrawal withdrawal(lines);
        q9::db::TransactionGuard transaction(dm());
        const std::optional<QList<q9::db::SqlStatement>> statements = withdrawal.take(dm());
        if (!statements)
            return false;
        EXPECT_TRUE(dm().ExecBatch(*statements));
        if (commit)
            return bool(transaction.commit());
        EXPECT_TRUE(withdrawal.restore());
        return false;
    };
    auto lines = [this] { return QString::fromLatin1(content(m_output)).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts); };
    auto committedSize = [&] {
        return dm().QueryText(QStringLiteral("SELECT KV42_ST_TAMANHO FROM KV42 WHERE KV42_ST_ARQUIVO = ?"), {path})
            .value.toLongLong();
    };

    const auto first = burst({1, 2, 3});
    burst({4});
    ASSERT_EQ(lines().size(), 4);
    const QStringList before = lines();
    const QByteArray all = content(m_output);
    // Punch 2 is withdrawn but not committed, so the file must come back byte for byte.
    EXPECT_FALSE(withdraw(first[1], false));
    EXPECT_EQ(content(m_output), all) << "the caller's transaction did not commit: every line is back";

    // Withdrawing punches 1 and 3 leaves punch 2's and punch 4's lines in their order, and the
    // KV42 size follows the shrunken file.
    ASSERT_TRUE(withdraw(first[0] + first[2], true));
    EXPECT_EQ(lines(), (QStringList{before[1], before[3]}));
    EXPECT_EQ(committedSize(), content(m_output).size());

    const QByteArray kept = content(m_output);
    // Punch 1's line is already gone, so take finds nothing to take, and both the file and the
    // recorded size stay as they were.
    EXPECT_FALSE(withdraw(first[0], true)) << "a line that is no longer where it was written";
    EXPECT_EQ(content(m_output), kept);
    EXPECT_EQ(committedSize(), kept.size());
}

TEST_F(PersistRegs, ABurstThatNeverCommitsLeavesNoLineInANewFileAfterARestart)
{
    addConfig(m_output, m_layout);
    ASSERT_TRUE(QDir().mkpath(QFileInfo(m_output).absolutePath()));
    {
        // Seven bytes that were there before registration, and that must survive the cut back.
        QFile before(m_output); // written before this program kept any state of it
        ASSERT_TRUE(before.open(QIODevice::WriteOnly));
        before.write("antes\r\n");
    }
    ASSERT_TRUE(dm().beginTransaction());
    // Inside a transaction, RegisterFiles only checks and reports false because the file is not
    // registered yet.
    EXPECT_FALSE(OutputAppender::RegisterFiles(dm(), kDevice)) << "inside a transaction it only checks";
    dm().rollback();
    // Outside a transaction it registers the file at its current size; the check at 389 then finds
    // it committed.
    ASSERT_TRUE(OutputAppender::RegisterFiles(dm(), kDevice));
    ASSERT_TRUE(dm().beginTransaction());
    EXPECT_TRUE(OutputAppender::RegisterFiles(dm(), kDevice)) << "now committed";
    dm().rollback();

    DeferredOutput held;
    ASSERT_TRUE(dm().beginShared());
    TPersistRegs regs(kDevice);
    TMarcacao p;
    p.NumeroEquipamento = 1;
    p.Registro.Matricula = QStringLiteral("2001");
    p.Registro.DataHora = QDateTime(QDate(2024, 3, 14), QTime(9, 1, 0));
    p.Registro.Flag = 4;
    regs.AddPunch(p);
    regs.SetDeferredOutput(&held);
    ASSERT_TRUE(regs.Persist(dm()));
    // More than the 7 bytes of "antes\r\n" means the burst's line is on disk.
    ASSERT_GT(content(m_output).size(), 7);
    // The process dies here: the burst never commits and nothing is cut back.
    dm().rollback();
    EXPECT_FALSE(dm().endShared());

    // The cut back at start goes to the registered size, removing the line of the burst that never
    // committed.
    ASSERT_TRUE(TPersistRegs::CutBackOutputFiles(dm())); // the next start
    EXPECT_EQ(content(m_output), QByteArray("antes\r\n"));
    held.committed();
}

TEST_F(PersistRegs, StoreProgressEndsAtEveryPunchOfThePacket)
{
    addConfig(m_output, m_layout);
    TPersistRegs persist(kDevice);
    const TRegList list = packet(9001, 4); // sequences no other test stored; SetList keeps a reference
    persist.SetList(list);
    QList<QPair<int, int>> seen;
    // Records each (total, done) report so the test can check that the last one is (4, 4) and that
    // done never goes down.
    persist.SetProgress([&seen](int total, int done) { seen.append({total, done}); });
    const PersistResult stored = persist.Persist(dm());
    ASSERT_TRUE(stored) << qPrintable(stored.detail);
    ASSERT_EQ(stored.stored, 4);
    ASSERT_FALSE(seen.isEmpty());
    EXPECT_EQ(seen.last(), qMakePair(4, 4)) << "a store bar must fill";
    for (qsizetype i = 1; i < seen.size(); ++i)
        EXPECT_LE(seen[i - 1].second, seen[i].second);
}

TEST_F(PersistRegs, LinesOfAnUncommittedPacketAreCutBack)
{
    addConfig(m_output, m_layout);
    ASSERT_TRUE(persist(packet(1, 2)));
    const QByteArray committed = content(m_output);

    // A crash between the append and the commit leaves lines without rows.
    {
        QFile f(m_output);
        ASSERT_TRUE(f.open(QIODevice::Append));
        // Text without a trailing CRLF, as a crash in the middle of a write could leave.
        f.write("half a packet\r\nand more");
    }
    ASSERT_TRUE(TPersistRegs::CutBackOutputFiles(dm()));
    EXPECT_EQ(content(m_output), committed);

    {
        QFile f(m_output);
        ASSERT_TRUE(f.open(QIODevice::Append));
        f.write("uncommitted\r\n");
    }
    // No cut back runs first, so this store itself must drop the stray line: 2 committed lines
    // plus 2 new ones, and no "uncommitted".
    ASSERT_TRUE(persist(packet(3, 2)));
    const QByteArray now = content(m_output);
    EXPECT_TRUE(now.startsWith(committed));
    EXPECT_FALSE(now.contains("uncommitted"));
    EXPECT_EQ(now.count("\r\n"), 4);
}

TEST_F(PersistRegs, AFailingOutputFolderFailsThePacketAndStoresNothing)
{
    const QString good = database().env().path(QStringLiteral("out/good.txt"));
    addConfig(good, m_layout);
    // A plain file where a folder is needed, so creating blocker/sub fails.
    const QString blocker = database().env().path(QStringLiteral("blocker"));
    {
        QFile f(blocker);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    addConfig(blocker + QStringLiteral("/sub/Registros.txt"), m_layout);

    // One configuration cannot create its file, so the whole packet fails. The good file, KV22 and
    // KV41 all stay empty, since no configuration writes alone.
    const PersistResult result = persist(packet(1, 3));
    EXPECT_FALSE(result);
    EXPECT_EQ(result.failure, PersistFailure::OutputFile);
    EXPECT_EQ(result.error, QStringLiteral("Falha ao criar arquivo de saída"));
    EXPECT_EQ(rows(QStringLiteral("KV22")), 0);
    EXPECT_EQ(rows(QStringLiteral("KV41")), 0);
    EXPECT_EQ(content(good), QByteArray());
}

TEST_F(PersistRegs, AStatementFailingAfterTheAppendLeavesTheFileAsCommitted)
{
    // The lines are on the disk before the statements that follow them run;
    // whichever of those fails, the file goes back to its committed size.
    addConfig(m_output, m_layout);
    ASSERT_TRUE(persist(packet(1, 12)));
    const QByteArray committed = content(m_output);
    ASSERT_EQ(committed.count("\r\n"), 12);

    // A dropped table fails its statement; the drops add up, so the inserts
    // fail first and then the route read, which comes before them.
    for (const char *table : {"KV22", "KV34"}) {
        SCOPED_TRACE(table);
        ASSERT_TRUE(dm().ExecDdl(QStringLiteral("DROP TABLE ") + QLatin1String(table)));
        // Twelve entries: enough badges for the route rows to be read first.
        EXPECT_FALSE(persist(packet(13, 12)));
        EXPECT_EQ(content(m_output), committed);
    }
}

TEST_F(PersistRegs, AMissingLayoutOrOutputConfigurationFailsBeforeAnythingIsWritten)
{
    // No configuration for the device gives NoOutputConfig.
    PersistResult result = persist(packet(1, 1));
    EXPECT_EQ(result.failure, PersistFailure::NoOutputConfig);

    // A layout path that does not exist makes the store fail before any row or file is created.
    addConfig(m_output, database().env().path(QStringLiteral("layouts/none.layQ9")));
    result = persist(packet(1, 1));
    EXPECT_EQ(result.failure, PersistFailure::Layout);
    EXPECT_EQ(result.error, QStringLiteral("Falha ao abrir arquivo de layout."));
    EXPECT_EQ(rows(QStringLiteral("KV22")), 0);
    EXPECT_FALSE(QFile::exists(m_output));
}

TEST_F(PersistRegs, IncrementCounterContinuesFromTheDatabase)
{
    LayoutRecord layout = TVQ9Layout::DefaultLayout();
    layout.I.Ativo = true;
    layout.I.Posicao = 51;
    ASSERT_TRUE(TVQ9Layout::SaveLayout(m_layout, layout));
    addConfig(m_output, m_layout);
    // A second configuration on the same file shares its counter.
    addConfig(m_output, m_layout);

    ASSERT_TRUE(persist(packet(1, 1)));
    ASSERT_TRUE(persist(packet(2, 1)));
    // Splitting on '\n' leaves '\r' at the end of each line, which does not affect offset 50.
    const QList<QByteArray> lines = content(m_output).split('\n');
    ASSERT_GE(lines.size(), 4);
    EXPECT_EQ(lines[0].mid(50, 2), "01");
    EXPECT_EQ(lines[1].mid(50, 2), "02");
    EXPECT_EQ(lines[2].mid(50, 2), "03");
    EXPECT_EQ(lines[3].mid(50, 2), "04");
}

TEST_F(PersistRegs, ReplacementRegistrationIsStoredAndWritten)
{
    addConfig(m_output, m_layout);
    // Badge 1000 has ' 00777 ' as its replacement; the store writes it trimmed and zero-padded to
    // 20 digits, both in KV22 and in the file.
    ASSERT_TRUE(dm().ExecSQL(QStringLiteral("INSERT INTO KV02 (KV02_ST_NOME, KV02_ST_MATRICULA, "
                                            "KV02_ST_MATRICULA_DESCRIPTO) VALUES ('A', '1000', ' 00777 ')")));
    ASSERT_TRUE(persist(packet(1, 1)));
    EXPECT_EQ(dm().QueryText(QStringLiteral("SELECT KV22_ST_MATRICULA FROM KV22")).value,
              QStringLiteral("00000000000000000777"));
    EXPECT_TRUE(content(m_output).contains("00000000000000000777\r\n"));
}

} // namespace

namespace {

TEST_F(PersistRegs, StartupGivesAnOlderDatabaseTheStateTablesAndCutsFilesBack)
{
    addConfig(m_output, m_layout);
    // Removes the state tables, and on Firebird their generators, to look like an older database;
    // the next store must then fail.
    for (const char *table : {"KV41", "KV42"}) {
        ASSERT_TRUE(dm().ExecSQL(QStringLiteral("DROP TABLE %1").arg(QLatin1String(table))));
        if (dm().engineKind() == q9::db::EngineKind::dbFirebird) {
            ASSERT_TRUE(dm().ExecSQL(QStringLiteral("DROP GENERATOR %1_AT_COD_GEN").arg(QLatin1String(table))));
        }
    }
    EXPECT_FALSE(persist(packet(1, 1)));

    bool ok = false;
    // The first call creates and reports exactly the state tables; the second call, at 568, finds
    // them and reports none.
    EXPECT_EQ(RecordStartup::CreateStateTables(dm(), &ok), RecordStartup::stateTables());
    EXPECT_TRUE(ok);
    ASSERT_TRUE(persist(packet(1, 2)));
    const QByteArray committed = content(m_output);
    {
        QFile f(m_output);
        ASSERT_TRUE(f.open(QIODevice::Append));
        f.write("uncommitted\r\n");
    }
    // Prepare also cuts the stray line back to the committed size.
    RecordStartup::Prepare(dm());
    EXPECT_EQ(content(m_output), committed);
    EXPECT_TRUE(RecordStartup::CreateStateTables(dm(), &ok).isEmpty());
    EXPECT_TRUE(ok);
}

TEST_F(PersistRegs, AnOlderStateTableGetsItsSignatureAndItsStoredRangeStillHolds)
{
    addConfig(m_output, m_layout);
    ASSERT_TRUE(persist(packet(1, 3)));
    // KV41 as an earlier release made it: the range without a signature.
    ASSERT_TRUE(dm().ExecSQL(QStringLiteral("ALTER TABLE KV41 DROP KV41_ST_ASSINATURA")));
    EXPECT_FALSE(persist(packet(4, 1)));

    EXPECT_FALSE(RecordStartup::Prepare(dm()).contains(QStringLiteral("KV41")));
    EXPECT_TRUE(dm().FieldExists(QStringLiteral("KV41_ST_ASSINATURA")).value);
    // A packet stored before the upgrade whose delete was lost is not stored again.
    const PersistResult again = persist(packet(1, 3));
    ASSERT_TRUE(again) << qPrintable(again.detail);
    EXPECT_EQ(again.skipped, 3);
    EXPECT_EQ(rows(QStringLiteral("KV22")), 3);
    bool ok = false;
    EXPECT_TRUE(RecordStartup::AddStateColumns(dm(), &ok).isEmpty());
    EXPECT_TRUE(ok);
}

TEST_F(PersistRegs, AnExportWritesAndReportsExactlyTheAcceptedPunches)
{
    TConfigSaida exitsOnly;
    exitsOnly.Local = m_output;
    exitsOnly.Layout = m_layout;
    // Only exits are accepted, so of three punches only punch 1 (Saida) is written.
    exitsOnly.Tipos = TConfigSaida::TipoSaida;
    QList<TMarcacao> punches;
    for (const TRegClass &holder : packet(1, 3))
        punches << holder.Marcacao;
    punches[1].Registro.Saida = true;

    QList<bool> written;
    // written reports, per punch, whether it went to the file. The export records the file size in
    // KV42 but stores no KV22 row.
    const PersistResult result = OutputAppender::WriteRecords(dm(), {exitsOnly}, punches, &written);
    ASSERT_TRUE(result) << qPrintable(result.detail);
    EXPECT_EQ(written, (QList<bool>{false, true, false}));
    EXPECT_EQ(result.stored, 1);
    const QByteArray text = content(m_output);
    EXPECT_EQ(text, "01 S 0   14/03/2024 08:01:00 00000000000000001001\r\n");
    EXPECT_EQ(dm().QueryText(QStringLiteral("SELECT KV42_ST_TAMANHO FROM KV42")).value,
              QString::number(text.size()));
    EXPECT_EQ(rows(QStringLiteral("KV22")), 0);
}

TEST_F(PersistRegs, TextOnlyStorageStillRecognisesARedeliveredPacket)
{
    addConfig(m_output, m_layout);
    q9::db::Q9OptionsData textOnly;
    // Storing only to text: no KV22 row is kept, yet the second pass of the same packet must add
    // no line.
    textOnly.GravaBanco = false;
    const TRegList list = packet(1, 2);
    for (int i = 0; i < 2; ++i) {
        TPersistRegs persist(kDevice);
        persist.SetList(list);
        persist.SetOptions(textOnly);
        ASSERT_TRUE(persist.Persist(dm()));
    }
    EXPECT_EQ(rows(QStringLiteral("KV22")), 0);
    EXPECT_EQ(content(m_output).count("\r\n"), 2);
}

TEST_F(PersistRegs, PresenceFollowsTheLatestPunchOfEachBadge)
{
    addConfig(m_output, m_layout);
    ASSERT_TRUE(dm().ExecSQL(QStringLiteral("INSERT INTO KV02 (KV02_ST_NOME, KV02_ST_MATRICULA) VALUES ('A', '1000')")));
    ASSERT_TRUE(dm().ExecSQL(QStringLiteral("INSERT INTO KV02 (KV02_ST_NOME, KV02_ST_MATRICULA) VALUES ('B', '1001')")));
    ASSERT_TRUE(dm().ExecSQL(QStringLiteral("INSERT INTO KV34 (KV34_ST_MATRICULA) VALUES ('1000')")));
    TRegList list = packet(1, 4);
    struct Punch { QString badge; QTime at; bool saida; };
    // Badge 1000's latest punch by time is the 09:00 exit, even though the 08:30 entry is
    // delivered after it, so the badge ends outside at 09:00. Badge 1001 ends inside.
    const Punch punches[] = {
        {QStringLiteral("1000"), QTime(8, 0), false},
        {QStringLiteral("1000"), QTime(9, 0), true},
        {QStringLiteral("1000"), QTime(8, 30), false},   // late delivery of an earlier punch
        {QStringLiteral("1001"), QTime(7, 0), false},
    };
    for (int i = 0; i < 4; ++i) {
        q9::kernel::SRegistro &r = list[i].Marcacao.Registro;
        r.Matricula = punches[i].badge;
        r.DataHora = QDateTime(QDate(2024, 3, 14), punches[i].at);
        r.Saida = punches[i].saida;
    }
    ASSERT_TRUE(persist(list));
    const q9::db::QueryResult kv02 = dm().OpenQuery(
        QStringLiteral("SELECT KV02_BL_DENTRO, KV02_DT_DENTRO FROM KV02 ORDER BY KV02_ST_MATRICULA"));
    ASSERT_EQ(kv02.rowCount(), 2);
    EXPECT_EQ(kv02.integer(0, QStringLiteral("KV02_BL_DENTRO")), 0);
    EXPECT_EQ(kv02.value(0, QStringLiteral("KV02_DT_DENTRO")).toDateTime().time(), QTime(9, 0));
    EXPECT_EQ(kv02.integer(1, QStringLiteral("KV02_BL_DENTRO")), 1);
    EXPECT_FALSE(dm().QueryValue(QStringLiteral("SELECT KV34_DT_ENTRADA FROM KV34")).value.isNull());
}

TEST_F(PersistRegs, APacketOfManyBadgesUpdatesOnlyTheRowsItFindsAndTakesTheirReplacements)
{
    // Enough badges that the store reads the rows first instead of sending
    // an update per badge.
    addConfig(m_output, m_layout);
    // Of badges 1000–1011, only 1000, 1005 and 1011 have KV02 rows. Badge 1000 is stored as its
    // replacement 555 but still updates its own row.
    ASSERT_TRUE(dm().ExecSQL(QStringLiteral("INSERT INTO KV02 (KV02_ST_NOME, KV02_ST_MATRICULA, "
                                            "KV02_ST_MATRICULA_DESCRIPTO) VALUES ('A', '1000', '555')")));
    for (const char *badge : {"1005", "1011"}) {
        ASSERT_TRUE(dm().ExecSQL(QStringLiteral("INSERT INTO KV02 (KV02_ST_NOME, KV02_ST_MATRICULA) VALUES ('B', ?)"),
                                 {QString::fromLatin1(badge)}));
    }
    ASSERT_TRUE(dm().ExecSQL(QStringLiteral("INSERT INTO KV34 (KV34_ST_MATRICULA) VALUES ('1003')")));
    const QDateTime entered(QDate(2024, 3, 1), QTime(6, 0));
    ASSERT_TRUE(dm().ExecSQL(QStringLiteral("INSERT INTO KV34 (KV34_ST_MATRICULA, KV34_DT_ENTRADA) VALUES ('1007', ?)"),
                             {entered}));

    ASSERT_TRUE(persist(packet(1, 12)));
    const q9::db::QueryResult kv02 = dm().OpenQuery(
        QStringLiteral("SELECT KV02_ST_MATRICULA, KV02_BL_DENTRO, KV02_DT_DENTRO FROM KV02 ORDER BY KV02_ST_MATRICULA"));
    ASSERT_EQ(kv02.rowCount(), 3);
    for (int i = 0; i < 3; ++i) {
        // Badge 10nn was punched at 08:nn, so the badge gives the minute its row must show.
        const int minute = kv02.text(i, QStringLiteral("KV02_ST_MATRICULA")).toInt() - 1000;
        EXPECT_EQ(kv02.integer(i, QStringLiteral("KV02_BL_DENTRO")), 1) << minute;
        EXPECT_EQ(kv02.value(i, QStringLiteral("KV02_DT_DENTRO")).toDateTime(),
                  QDateTime(QDate(2024, 3, 14), QTime(8, minute)));
    }
    EXPECT_FALSE(dm().QueryValue(QStringLiteral("SELECT KV34_DT_ENTRADA FROM KV34 WHERE KV34_ST_MATRICULA = '1003'"))
                     .value.isNull());
    // 1003 had no entry time and gets one; 1007 keeps the time it already had.
    EXPECT_EQ(dm().QueryValue(QStringLiteral("SELECT KV34_DT_ENTRADA FROM KV34 WHERE KV34_ST_MATRICULA = '1007'"))
                  .value.toDateTime(),
              entered);
    EXPECT_EQ(rows(QStringLiteral("KV22")), 12);
    EXPECT_EQ(dm().RecordCount(QStringLiteral("SELECT KV22_AT_COD FROM KV22 WHERE KV22_ST_MATRICULA = ?"),
                               {QStringLiteral("00000000000000000555")}).value, 1);
    EXPECT_TRUE(content(m_output).contains("00000000000000000555\r\n"));
}

TEST_F(PersistRegs, PacketsSharingWhatTheirCollectionReadStillRecogniseEveryRedelivery)
{
    addConfig(m_output, m_layout);
    PersistCache cache;
    // Every store shares one cache, which carries what was read from one packet to the next.
    const auto store = [&](const TRegList &list) {
        TPersistRegs persist(kDevice);
        persist.SetList(list);
        persist.SetCache(&cache);
        return persist.Persist(dm());
    };
    // The first packet gives the device its stored-packet row; the next
    // ones replace it with what the cache keeps.
    for (quint64 first : {1ULL, 4ULL, 7ULL}) {
        const TRegList list = packet(first, 3);
        const PersistResult stored = store(list);
        ASSERT_TRUE(stored) << qPrintable(stored.detail);
        EXPECT_EQ(stored.stored, 3) << first;
        const PersistResult again = store(list);
        ASSERT_TRUE(again);
        EXPECT_EQ(again.skipped, 3) << first;
    }
    // What the cache held is what the database holds.
    const PersistResult fresh = persist(packet(7, 3));
    ASSERT_TRUE(fresh);
    EXPECT_EQ(fresh.skipped, 3);
    EXPECT_EQ(rows(QStringLiteral("KV22")), 9);
    EXPECT_EQ(content(m_output).count("\r\n"), 9);
}

TEST_F(PersistRegs, APacketThatLosesARowToAnotherWritersCommitIsStoredAgainWhole)
{
    // Relies on Firebird's snapshot transactions conflicting with another connection's commit.
    if (dm().engineKind() != q9::db::EngineKind::dbFirebird)
        GTEST_SKIP() << "a conflict of the snapshot transactions of Firebird";
    addConfig(m_output, m_layout);
    ASSERT_TRUE(dm().ExecSQL(QStringLiteral("INSERT INTO KV02 (KV02_ST_NOME, KV02_ST_MATRICULA) VALUES ('A', '1000')")));
    std::unique_ptr<q9::db::TdmMain> other = database().newDataModule();
    ASSERT_TRUE(other->Connect());
    // While the packet's rows go in, another connection changes the
    // employee the packet updates next, and commits.
    bool changed = false;
    TPersistRegs persist(kDevice);
    const TRegList list = packet(1, 3);
    persist.SetList(list);
    // The first progress report makes the other connection change badge 1000's employee and commit
    // while the store is still running.
    persist.SetProgress([&](int, int) {
        if (!changed) {
            changed = true;
            EXPECT_TRUE(other->ExecSQL(QStringLiteral("UPDATE KV02 SET KV02_ST_NOME = 'B' WHERE KV02_ST_MATRICULA = '1000'")));
        }
    });
    const PersistResult stored = persist.Persist(dm());
    ASSERT_TRUE(changed);
    ASSERT_TRUE(stored) << qPrintable(stored.detail);
    // Despite the conflict, the packet ends whole: 3 rows, 3 lines, and the employee marked
    // inside.
    EXPECT_EQ(stored.stored, 3);
    EXPECT_EQ(rows(QStringLiteral("KV22")), 3);
    EXPECT_EQ(content(m_output).count("\r\n"), 3);
    EXPECT_EQ(dm().QueryValue(QStringLiteral("SELECT KV02_BL_DENTRO FROM KV02")).value.toInt(), 1);
}

TEST_F(PersistRegs, OnlinePunchesNeitherSkipNorMoveTheCollectedRange)
{
    addConfig(m_output, m_layout);
    ASSERT_TRUE(persist(packet(1, 3)));
    // Sequence 2 lies inside the collected range 1–3 and 50 lies past it; both online punches are
    // stored.
    for (quint64 sequence : {2ULL, 50ULL}) {
        TPersistRegs online(kDevice);
        TMarcacao punch = packet(sequence, 1).first().Marcacao;
        online.AddPunch(punch);
        online.SetServerTime(true);
        const PersistResult stored = online.Persist(dm());
        ASSERT_TRUE(stored);
        EXPECT_EQ(stored.stored, 1) << sequence;
    }
    // The redelivered packet 1–3 is still skipped, so online punches neither extended nor moved
    // the range: 3 plus 2 online rows gives 5.
    const PersistResult again = persist(packet(1, 3));
    ASSERT_TRUE(again);
    EXPECT_EQ(again.skipped, 3);
    EXPECT_EQ(rows(QStringLiteral("KV22")), 5);
}

} // namespace
