/*
 * Checks that a database left in the earlier release's schema still opens and works, and that its
 * upgrade waits for consent when no backup can be made. The fixture rewinds a fresh test database
 * to version 7076: it drops the record state tables, narrows the password and answer columns,
 * removes KV29's key numbering and seeds a clear-text password and one photo row. The first test
 * opens the database and checks the password survives as a hash, photo keys continue and a packet
 * delivered twice is stored once. The second test hides the dump tool and runs the schema upgrade
 * without a callback, with one that refuses and with one that agrees.
 */
#include "core/passwordhash.h"
#include "db/databasestartup.h"
#include "db/tdmmain.h"
#include "db/tq9options.h"
#include "db/upgrade/databasebackup.h"
#include "db/upgrade/schemaupgrade.h"
#include "records/recordstartup.h"
#include "records/tpersistregs.h"
#include "records/tvq9layout.h"
#include "support/testdatabase.h"

#include <QDir>
#include <QTemporaryDir>
#include <QFileInfo>

#include <gtest/gtest.h>

using namespace q9::db;

namespace {

// A database of version 7076 as the earlier release left it: no record state
// tables, the password and answer in clear in columns of 10 and 40.
class EarlierSchema : public q9::test::DatabaseTest
{
protected:
    void SetUp() override
    {
        DatabaseTest::SetUp();
        // When the base fixture skips, there is no database to rewrite, so no statement is run.
        if (::testing::Test::IsSkipped())
            return;
        // Firebird numbers KV29 through a generator and a trigger, so both are dropped; other
        // engines redefine the column as a plain INT NOT NULL, which removes its automatic
        // numbering.
        const bool firebird = dm().engineKind() == EngineKind::dbFirebird;
        QStringList sql{QStringLiteral("DROP TABLE KV41"), QStringLiteral("DROP TABLE KV42"),
                        QStringLiteral("ALTER TABLE KV00 DROP KV00_ST_PASSWORD"),
                        QStringLiteral("ALTER TABLE KV00 DROP KV00_ST_SECRETRESP"),
                        QStringLiteral("ALTER TABLE KV00 ADD KV00_ST_PASSWORD VARCHAR(10)"),
                        QStringLiteral("ALTER TABLE KV00 ADD KV00_ST_SECRETRESP VARCHAR(40)")};
        if (firebird) {
            sql << QStringLiteral("DROP GENERATOR KV41_AT_COD_GEN") << QStringLiteral("DROP GENERATOR KV42_AT_COD_GEN")
                << QStringLiteral("DROP TRIGGER BI_KV29_KV29_AT_COD") << QStringLiteral("DROP GENERATOR KV29_AT_COD_GEN");
        } else {
            sql << QStringLiteral("ALTER TABLE KV29 MODIFY KV29_AT_COD INT NOT NULL");
        }
        // 'segredo123' fills the 10-character column exactly. The answer ' azul ' is later matched
        // through answerKey("AZUL "), so neither case nor surrounding spaces may change the key.
        sql << QStringLiteral("INSERT INTO KV00 (KV00_NR_VERSAO, KV00_BL_PASSREQUIRED, KV00_ST_PASSWORD, "
                              "KV00_ST_SECRETPERG, KV00_ST_SECRETRESP) VALUES (7076, 1, 'segredo123', 'Cor?', ' azul ')");
        // The photo row takes key 5, so the engine's next key must be 6.
        sql << QStringLiteral("INSERT INTO KV29 (KV29_AT_COD, KV29_NR_FUNCIONARIO) VALUES (5, 1)");
        // The first failing statement stops SetUp and prints itself.
        for (const QString &statement : sql)
            ASSERT_TRUE(dm().ExecSQL(statement)) << statement.toStdString();
    }
};

TEST_F(EarlierSchema, StartsKeepsItsPasswordAndStoresCollectedRecords)
{
    const DatabaseStartup::Outcome outcome = DatabaseStartup::Open(dm(), false);
    ASSERT_TRUE(outcome.open) << outcome.error.toStdString();
    // Opening leaves the stored version at 7076.
    EXPECT_EQ(dm().QueryValue(QStringLiteral("SELECT KV00_NR_VERSAO FROM KV00")).value.toInt(), 7076);

    TQ9Options options;
    ASSERT_TRUE(options.LoadOptions(dm()));
    EXPECT_TRUE(options.data().PassRequired);
    // The clear values were replaced by hashes in place, and a password one character short must
    // not match.
    EXPECT_TRUE(q9::core::PasswordHash::isHash(options.data().PasswordHash));
    EXPECT_TRUE(q9::core::PasswordHash::isHash(options.data().SecretAnswerHash));
    EXPECT_TRUE(TQ9Options::checkSecret(QStringLiteral("segredo123"), options.data().PasswordHash));
    EXPECT_FALSE(TQ9Options::checkSecret(QStringLiteral("segredo12"), options.data().PasswordHash));
    EXPECT_TRUE(TQ9Options::checkSecret(TQ9Options::answerKey(QStringLiteral("AZUL ")), options.data().SecretAnswerHash));
    // The hash fits now: a new password is stored and checked.
    ASSERT_TRUE(options.SavePassword(dm(), true, QStringLiteral("outra")));
    ASSERT_TRUE(options.LoadOptions(dm()));
    EXPECT_TRUE(TQ9Options::checkSecret(QStringLiteral("outra"), options.data().PasswordHash));

    // Photos take their key from the engine past the rows of the earlier release.
    const ReadResult<qint64> photo = dm().InsertReturningKey(
        QStringLiteral("INSERT INTO KV29 (KV29_NR_FUNCIONARIO) VALUES (2)"), {}, QStringLiteral("KV29_AT_COD"));
    ASSERT_TRUE(photo) << photo.error.toStdString();
    EXPECT_EQ(photo.value, 6);

    // The record store is ready and a collected packet is stored once.
    const QStringList failed = q9::records::RecordStartup::Prepare(dm());
    EXPECT_FALSE(failed.contains(QStringLiteral("KV41")));
    EXPECT_FALSE(failed.contains(QStringLiteral("KV42")));
    const QString layout = database().env().path(QStringLiteral("layouts/default.layQ9"));
    ASSERT_TRUE(QDir().mkpath(QFileInfo(layout).absolutePath()));
    ASSERT_TRUE(q9::records::TVQ9Layout::SaveLayout(layout, q9::records::TVQ9Layout::DefaultLayout()));
    // An output configuration points at a layout saved under the test environment, and KV14 binds
    // it to equipment 1.
    const ReadResult<qint64> config = dm().InsertReturningKey(
        QStringLiteral("INSERT INTO KV17 (KV17_ST_DESCRICAO, KV17_ST_LOCAL, KV17_ST_LAYOUT, KV17_ST_FUNCOES, "
                       "KV17_FL_TIPOS) VALUES ('Saída', ?, ?, '', 255)"),
        {database().env().path(QStringLiteral("out/Registros.txt")), layout}, QStringLiteral("KV17_AT_COD"));
    ASSERT_TRUE(config) << config.error.toStdString();
    ASSERT_TRUE(dm().ExecSQL(QStringLiteral("INSERT INTO KV14 (KV14_NR_LAYOUT, KV14_NR_EQUIP) VALUES (?, 1)"), {config.value}));
    q9::records::TRegList packet;
    // Three punches for equipment 1, with sequences 1 to 3 and minutes 0 to 2.
    for (int i = 0; i < 3; ++i) {
        q9::records::TMarcacao punch;
        punch.NumeroEquipamento = 1;
        punch.Registro.Matricula = QString::number(1000 + i);
        punch.Registro.DataHora = QDateTime(QDate(2024, 3, 14), QTime(8, i, 0));
        punch.Registro.Flag = 4;
        punch.Registro.Sequencia = quint64(1 + i);
        packet << q9::records::TRegClass(punch);
    }
    // The same packet is persisted twice, each time through a new TPersistRegs, yet KV22 ends with
    // 3 rows, not 6.
    for (int delivery = 0; delivery < 2; ++delivery) {
        q9::records::TPersistRegs persist(1);
        persist.SetList(packet);
        const q9::records::PersistResult stored = persist.Persist(dm());
        ASSERT_TRUE(stored) << stored.detail.toStdString();
    }
    EXPECT_EQ(dm().RecordCount(QStringLiteral("SELECT * FROM KV22")).value, 3);
}

// A server whose dump cannot run (no tool on the path, as without backup
// rights): the upgrade goes on only when someone agreed to it.
TEST_F(EarlierSchema, AServerWithoutABackupUpgradesOnlyWhenTheUserAgrees)
{
    if (DatabaseBackup::isEmbedded(dm()))
        GTEST_SKIP() << "an embedded file is copied, never dumped";
    // PATH points at an empty directory, so the dump tool cannot be found. Restore puts the old
    // value back even when an ASSERT returns early.
    const QByteArray path = qgetenv("PATH");
    QTemporaryDir empty;
    qputenv("PATH", empty.path().toLocal8Bit());
    struct Restore { QByteArray path; ~Restore() { qputenv("PATH", path); } } restore{path};
    // Counting rows fails while KV41 is missing, so the result converted to bool tells whether the
    // state tables exist.
    auto stateTables = [&] { return static_cast<bool>(dm().RecordCount(QStringLiteral("SELECT * FROM KV41"))); };

    SchemaUpgrade::Options options;
    options.pollMs = 10;
    // No proceedWithoutBackup callback is set, so the failed backup stops the upgrade.
    SchemaUpgrade::Outcome outcome = SchemaUpgrade::UpgradeSchema(dm(), options);
    EXPECT_FALSE(outcome.ok) << "nobody to ask: the upgrade stops";
    EXPECT_FALSE(stateTables());

    QStringList asked;
    options.proceedWithoutBackup = [&](const QString &failure) { asked << failure; return false; };
    outcome = SchemaUpgrade::UpgradeSchema(dm(), options);
    EXPECT_FALSE(outcome.ok);
    // The refusing callback is asked exactly once, with a failure text that names the missing
    // tool.
    ASSERT_EQ(asked.size(), 1);
    EXPECT_TRUE(asked.first().contains(QStringLiteral("not installed"))) << asked.first().toStdString();
    EXPECT_FALSE(stateTables());

    // Agreeing lets the upgrade run with no backup path, and the state tables appear.
    options.proceedWithoutBackup = [&](const QString &failure) { asked << failure; return true; };
    outcome = SchemaUpgrade::UpgradeSchema(dm(), options);
    ASSERT_TRUE(outcome.ok) << outcome.error.toStdString();
    EXPECT_EQ(asked.size(), 2);
    EXPECT_TRUE(outcome.backupPath.isEmpty());
    EXPECT_TRUE(stateTables());
}

} // namespace
