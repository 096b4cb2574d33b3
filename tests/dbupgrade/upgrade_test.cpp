/*
 * Tests the upgrade of a Firebird database built at schema version 7000 through SchemaUpgrade to
 * the current 7076 schema. Each test gets a fresh database from the Upgrade fixture, filled by
 * OldDatabase::build7000. The fixture's upgrade() helper runs UpgradeSchema with an optional stop
 * version and fault hook. Tests stop the chain at intermediate versions to insert rows that only
 * later schemas can hold, then check the converted values and the exact list of steps run. Others
 * check that a failure injected at any action keeps the version and reruns to the same dump as a
 * run without it, that a failed version read changes nothing, and that progress is reported.
 */
#include "olddatabase.h"

#include "core/passwordhash.h"
#include "db/databasestartup.h"
#include "db/schema/schema.h"
#include "db/tdmmain.h"
#include "db/tq9options.h"
#include "db/upgrade/schemaupgrade.h"
#include "db/upgrade/upgradesteps.h"
#include "support/testdatabase.h"

#include <QFile>
#include <QSqlDatabase>
#include <QTime>

#include <gtest/gtest.h>

#include <memory>

using namespace q9::db;
using q9::test::OldDatabase;
using q9::test::TestDatabase;

namespace {

// An empty database on the run's engine with the 7000 schema and its rows.
class Upgrade : public ::testing::Test
{
protected:
    // Order matters: a skipped or not-ready TestDatabase leaves dm() unusable, so both checks come
    // before dm() is touched. The engine check comes before build7000 because the 7000 schema is
    // only built on Firebird.
    void SetUp() override
    {
        m_db = std::make_unique<TestDatabase>(q9::test::testEngineFromEnv(), TestDatabase::Content::Empty);
        if (m_db->skipped())
            GTEST_SKIP() << m_db->error().toStdString();
        ASSERT_TRUE(m_db->ready()) << m_db->error().toStdString();
        if (dm().engineKind() != EngineKind::dbFirebird)
            GTEST_SKIP() << "the 7000 schema is a Firebird database";
        const QString failed = OldDatabase::build7000(dm());
        ASSERT_TRUE(failed.isEmpty()) << failed.toStdString();
    }

    TdmMain &dm() { return m_db->dm(); }

    // stopAt leaves the database at that version, and 0 runs to the end. After upgrade(7070), a
    // full run still has steps 7070 through 7075 to do, six in all. The fault hook receives
    // (version, action index) and makes that action fail when it returns true.
    SchemaUpgrade::Outcome upgrade(int stopAt = 0, UpgradeActions::FaultHook fault = {})
    {
        SchemaUpgrade::Options options;
        options.stopAt = stopAt;
        options.fault = std::move(fault);
        return SchemaUpgrade::UpgradeSchema(dm(), options);
    }

    // The result's ok flag is not checked here, so a failing query only shows up as a wrong value
    // in the expectation that uses it.
    QVariant value(const QString &sql) { return dm().QueryValue(sql).value; }

    std::unique_ptr<TestDatabase> m_db;
};

TEST_F(Upgrade, From7000ReachesTheCurrentSchemaConvertingAndKeepingTheRows)
{
    // Rows that only later versions can hold, put in on the way.
    SchemaUpgrade::Outcome outcome = upgrade(7048);
    ASSERT_TRUE(outcome.ok) << outcome.error.toStdString();
    // Only a run that executes steps makes a backup. The second start at the end of this test runs
    // none and expects an empty backupPath.
    EXPECT_FALSE(outcome.backupPath.isEmpty());
    ASSERT_TRUE(dm().ExecSQL(QStringLiteral("UPDATE KV00 SET KV00_NR_ANTIPASSBACK = 3725")));
    ASSERT_TRUE(upgrade(7059).ok);
    ASSERT_TRUE(dm().ExecSQL(QStringLiteral("INSERT INTO KV29 (KV29_AT_COD, KV29_ST_MATRICULA, KV29_ST_PATHIMAGEM) "
                                            "VALUES (1, '00000000000000000008', '/fotos/Fto_8.bmp')")));
    ASSERT_TRUE(upgrade(7065).ok);
    ASSERT_TRUE(dm().ExecSQL(QStringLiteral("INSERT INTO KV25 (KV25_NR_EQUIP, KV25_HR_COLETA, KV25_ST_DIAS) "
                                            "VALUES (2, '07:30:00', 'SEGQUA')")));
    ASSERT_TRUE(dm().ExecSQL(QStringLiteral("INSERT INTO KV25 (KV25_NR_EQUIP, KV25_HR_COLETA, KV25_ST_DIAS) "
                                            "VALUES (1, '18:00:00', 'SEGTERQUAQUISEXSABDOM')")));

    // Continues from 7065 to the end. The rows added at each stop now pass through every later
    // step.
    outcome = upgrade();
    ASSERT_TRUE(outcome.ok) << outcome.error.toStdString();
    EXPECT_EQ(outcome.version, 7076);
    EXPECT_TRUE(outcome.completed);
    EXPECT_EQ(value(QStringLiteral("SELECT KV00_NR_VERSAO FROM KV00")).toInt(), 7076);
    QSqlDatabase db = dm().database();
    EXPECT_EQ(Schema::missingTables(db), QStringList());
    EXPECT_EQ(Schema::missingColumns(db), QStringList());

    // Part conversions, literal results.
    EXPECT_EQ(value(QStringLiteral("SELECT KV13_HR_HORARIO FROM KV13")).toTime(), QTime(1, 2, 5));
    EXPECT_EQ(value(QStringLiteral("SELECT KV00_HR_APB FROM KV00")).toTime(), QTime(1, 2, 5));
    EXPECT_EQ(value(QStringLiteral("SELECT KV21_ST_DIGSEL FROM KV21 WHERE KV21_AT_COD = 1")).toString(),
              QStringLiteral("000001010"));
    // Row 2's digits convert to an empty string, not to zeros.
    EXPECT_EQ(value(QStringLiteral("SELECT KV21_ST_DIGSEL FROM KV21 WHERE KV21_AT_COD = 2")).toString(), QString());
    EXPECT_EQ(value(QStringLiteral("SELECT KV21_BL_CTRLFLAG_SINALIZA50PER FROM KV21 WHERE KV21_AT_COD = 1")).toInt(), 1);
    EXPECT_EQ(value(QStringLiteral("SELECT KV21_FL_CTRLFLAG_GRAV FROM KV21 WHERE KV21_AT_COD = 1")).toInt(), 0);
    const QueryResult statuses = dm().OpenQuery(QStringLiteral("SELECT KV16_FL_P_STATUS, KV16_FL_E_STATUS, KV16_FL_S_STATUS, "
                                                               "KV16_ST_P_MSG FROM KV16"));
    ASSERT_EQ(statuses.rowCount(), 1);
    EXPECT_EQ(statuses.value(0, 0).toInt(), 190);
    EXPECT_EQ(statuses.value(0, 1).toInt(), 189);
    EXPECT_EQ(statuses.value(0, 2).toInt(), 179);
    EXPECT_EQ(statuses.value(0, 3).toString(), QStringLiteral("Bem-vindo à portaria"));
    EXPECT_EQ(value(QStringLiteral("SELECT KV15_HR_HORINI FROM KV15")).toTime(), QTime(8, 30, 0));
    EXPECT_EQ(value(QStringLiteral("SELECT KV15_HR_HOREND FROM KV15")).toTime(), QTime(18, 0, 0));
    EXPECT_EQ(value(QStringLiteral("SELECT COUNT(*) FROM KV20")).toInt(), 1);
    EXPECT_EQ(value(QStringLiteral("SELECT KV22_NR_FLAG FROM KV22 WHERE KV22_ST_MATRICULA = '00000000000000000007'")).toInt(), 127);
    EXPECT_EQ(value(QStringLiteral("SELECT KV02_FL_ACESSO FROM KV02 WHERE KV02_AT_COD = 1")).toInt(), 126);
    EXPECT_EQ(value(QStringLiteral("SELECT KV02_FL_TPUSER FROM KV02 WHERE KV02_AT_COD = 1")).toInt(), 1);
    EXPECT_EQ(value(QStringLiteral("SELECT KV02_ST_NOME FROM KV02 WHERE KV02_AT_COD = 2")).toString(),
              QStringLiteral("Maria Conceição"));
    EXPECT_EQ(value(QStringLiteral("SELECT KV00_BL_LARGEICONS FROM KV00")).toInt(), 2);

    // Devices: communication types 2 and 3 swapped, address and telephone moved, models.
    const QueryResult devices = dm().OpenQuery(QStringLiteral(
        "SELECT KV01_AT_COD, KV01_NR_TIPOCOM, KV01_NR_NUM, KV01_ST_IP, KV01_ST_FONE, KV01_NR_MODELO, KV01_ST_DESC, "
        "KV01_NR_TCPPORT, KV01_BL_ATIVO FROM KV01 ORDER BY KV01_AT_COD"));
    // Rows are ordered by code. Row 1 has type 3 and row 2 has type 2, which is the 2/3 swap. Row
    // 0's address is now in KV01_ST_IP and row 1's telephone in KV01_ST_FONE. Model -1 on row 1 is
    // the value expected for that device.
    ASSERT_EQ(devices.rowCount(), 3);
    EXPECT_EQ(devices.value(0, 1).toInt(), 1);
    EXPECT_EQ(devices.value(0, 2).toInt(), 1);
    EXPECT_EQ(devices.value(0, 3).toString(), QStringLiteral("127.0.0.5"));
    EXPECT_EQ(devices.value(0, 5).toInt(), 4);
    EXPECT_EQ(devices.value(0, 6).toString(), QStringLiteral("Relógio Recepção"));
    EXPECT_EQ(devices.value(0, 7).toInt(), 3000);
    EXPECT_EQ(devices.value(0, 8).toInt(), 1);
    EXPECT_EQ(devices.value(1, 1).toInt(), 3);
    EXPECT_EQ(devices.value(1, 4).toString(), QStringLiteral("5511999"));
    EXPECT_EQ(devices.value(1, 5).toInt(), -1);
    EXPECT_EQ(devices.value(2, 1).toInt(), 2);

    // Employer names and numbers survive 7000 and 7068.
    const QueryResult employers = dm().OpenQuery(QStringLiteral("SELECT KV04_ST_NUMERO, KV04_ST_EMPRESA FROM KV04 ORDER BY KV04_AT_COD"));
    ASSERT_EQ(employers.rowCount(), 2);
    EXPECT_EQ(employers.value(0, 0).toString(), QStringLiteral("000042"));
    EXPECT_EQ(employers.value(0, 1).toString(), QStringLiteral("Padaria São João Ltda"));
    EXPECT_EQ(employers.value(1, 0).toString(), QStringLiteral("234567"));
    EXPECT_EQ(employers.value(1, 1).toString(), QStringLiteral("Açúcar & Cia"));

    // The photo points at its employee; the schedules kept their rows and got keys.
    EXPECT_EQ(value(QStringLiteral("SELECT KV29_NR_FUNCIONARIO FROM KV29")).toInt(), 2);
    // KV29 was given only a registration number at 7059. The chain filled KV29_NR_FUNCIONARIO with
    // employee 2 and left the image path as inserted.
    EXPECT_EQ(value(QStringLiteral("SELECT KV29_ST_PATHIMAGEM FROM KV29")).toString(), QStringLiteral("/fotos/Fto_8.bmp"));
    const QueryResult schedules = dm().OpenQuery(QStringLiteral(
        "SELECT KV25_AT_COD, KV25_NR_EQUIP, KV25_HR_COLETA, KV25_ST_DIAS FROM KV25 ORDER BY KV25_NR_EQUIP"));
    ASSERT_EQ(schedules.rowCount(), 2);
    EXPECT_EQ(schedules.value(0, 2).toTime(), QTime(18, 0));
    EXPECT_EQ(schedules.value(0, 3).toString(), QStringLiteral("SEGTERQUAQUISEXSABDOM"));
    EXPECT_EQ(schedules.value(1, 2).toTime(), QTime(7, 30));
    EXPECT_EQ(schedules.value(1, 3).toString(), QStringLiteral("SEGQUA"));
    // The two schedules were inserted at 7065 without keys. Distinct KV25_AT_COD values show that
    // the step gave each one its own key.
    EXPECT_NE(schedules.value(0, 0), schedules.value(1, 0));

    // A new device and a new schedule get fresh keys from the engine.
    const ReadResult<qint64> device = dm().InsertReturningKey(
        QStringLiteral("INSERT INTO KV01 (KV01_NR_NUM, KV01_ST_DESC, KV01_ST_MAC) VALUES (1, 'Novo', '')"), {},
        QStringLiteral("KV01_AT_COD"));
    ASSERT_TRUE(device) << device.error.toStdString();
    // Three converted devices exist. Expecting 4 checks that the engine's key source continues
    // after them instead of starting over.
    EXPECT_EQ(device.value, 4);
    ASSERT_TRUE(dm().ExecSQL(QStringLiteral("INSERT INTO KV25 (KV25_NR_EQUIP, KV25_HR_COLETA) VALUES (3, '12:00:00')")));

    // The clear password and answer are hashes now, and still accepted.
    const QueryResult secrets = dm().OpenQuery(QStringLiteral("SELECT KV00_ST_PASSWORD, KV00_ST_SECRETRESP FROM KV00"));
    // "segred" is a prefix of the right password and must fail. The answer is checked after
    // passing it through answerKey, so the stored hash was made from that key form.
    EXPECT_TRUE(TQ9Options::checkSecret(QStringLiteral("segredo"), secrets.value(0, 0).toString()));
    EXPECT_FALSE(TQ9Options::checkSecret(QStringLiteral("segred"), secrets.value(0, 0).toString()));
    EXPECT_TRUE(TQ9Options::checkSecret(TQ9Options::answerKey(QStringLiteral("Azul")), secrets.value(0, 1).toString()));

    // A second start finds nothing to do.
    const SchemaUpgrade::Outcome again = upgrade();
    ASSERT_TRUE(again.ok);
    // Nothing left to do means no steps run and no backup made.
    EXPECT_TRUE(again.stepsRun.isEmpty());
    EXPECT_TRUE(again.backupPath.isEmpty());
}

TEST_F(Upgrade, EveryStepOfTheChainRunsOnceInOrder)
{
    const SchemaUpgrade::Outcome outcome = upgrade();
    ASSERT_TRUE(outcome.ok) << outcome.error.toStdString();
    QList<int> expected;
    // Each entry of stepsRun is the version a step starts from, 7000 through 7075. Take out 7016
    // and the three skipped versions: 76 − 1 − 3 = 72 steps, the count the two-stations test
    // expects.
    for (int v = 7000; v <= 7075; ++v) {
        if (v != 7016)
            expected << v;
    }
    // 7041..7043 and 7053..7054 lead past the others.
    for (int skipped : {7042, 7043, 7054})
        expected.removeOne(skipped);
    EXPECT_EQ(outcome.stepsRun, expected);
}

// A failure injected at each action of a step: the version stays, and a rerun
// ends in the same database as a run without the failure.
TEST_F(Upgrade, AFailureAnywhereInAStepKeepsTheVersionAndTheRerunEndsLikeACleanRun)
{
    // Only the embedded engine keeps the database in a file the test can copy. restart closes the
    // connection, replaces test.fdb by start.fdb and reopens, so every attempt starts from the
    // same state.
    if (m_db->engine() != q9::test::TestEngine::Embedded)
        GTEST_SKIP() << "copies the database file";
    const QString file = m_db->env().userDataDir() + QStringLiteral("test.fdb");
    const QString start = m_db->env().userDataDir() + QStringLiteral("start.fdb");
    QSqlDatabase db = dm().database();
    auto restart = [&] {
        db.close();
        QFile::remove(file);
        return QFile::copy(start, file) && db.open();
    };

    // For each chosen step, the chain is advanced to it and the rows the step must carry are
    // added. That state is saved as start.fdb. The step is then run once without faults and dumped
    // as the reference.
    for (int step : {7000, 7059, 7065}) {
        SCOPED_TRACE(step);
        ASSERT_TRUE(upgrade(step).ok);
        db.close();
        QFile::remove(start);
        ASSERT_TRUE(QFile::copy(file, start));
        ASSERT_TRUE(db.open());
        // Photos and schedules to carry through their steps.
        ASSERT_TRUE(dm().ExecSQL(step == 7059
                                     ? QStringLiteral("INSERT INTO KV29 (KV29_AT_COD, KV29_ST_MATRICULA) VALUES (1, '00000000000000000007')")
                                     : QStringLiteral("UPDATE KV00 SET KV00_NR_VERSAO = KV00_NR_VERSAO")));
        if (step == 7065)
            ASSERT_TRUE(dm().ExecSQL(QStringLiteral("INSERT INTO KV25 (KV25_NR_EQUIP, KV25_HR_COLETA) VALUES (1, '06:00:00')")));
        db.close();
        QFile::remove(start);
        ASSERT_TRUE(QFile::copy(file, start));
        ASSERT_TRUE(db.open());
        // next is where this one step ends, so every upgrade(next) below runs only that step.
        const int next = UpgradeSteps::from(step)->to;
        ASSERT_TRUE(upgrade(next).ok);
        const QString clean = OldDatabase::dump(dm());

        bool stepCompleted = false;
        // action counts up from 0 and the hook fails that action of the step. Once action passes
        // the step's last action, the hook never fires, the run succeeds and the loop ends. The
        // cap of 100 stops a step that never succeeds.
        for (int action = 0; !stepCompleted; ++action) {
            SCOPED_TRACE(action);
            ASSERT_LT(action, 100);
            ASSERT_TRUE(restart());
            const SchemaUpgrade::Outcome failed = upgrade(next, [&](int version, int index) {
                return version == step && index == action;
            });
            stepCompleted = failed.ok;
            if (!failed.ok) {
                // A failed action must not have written the new version. A rerun without the fault
                // must then finish the step. In both cases the final dump must equal the
                // reference.
                EXPECT_EQ(SchemaUpgrade::readVersion(dm()).value, step);
                const SchemaUpgrade::Outcome rerun = upgrade(next);
                ASSERT_TRUE(rerun.ok) << rerun.error.toStdString();
            }
            EXPECT_EQ(OldDatabase::dump(dm()), clean);
        }
    }
}

TEST_F(Upgrade, AFailedVersionReadIsAnErrorAndChangesNothing)
{
    // Renaming the version column makes reading the version fail. The upgrade must stop before any
    // step, so KV00_FL_ONDETECTOFF, absent in the 7000 schema, is still absent.
    ASSERT_TRUE(dm().ExecSQL(QStringLiteral("ALTER TABLE KV00 ALTER COLUMN KV00_NR_VERSAO TO KV00_NR_OUTRA")));
    const SchemaUpgrade::Outcome outcome = upgrade();
    EXPECT_FALSE(outcome.ok);
    EXPECT_FALSE(outcome.error.isEmpty());
    EXPECT_TRUE(outcome.stepsRun.isEmpty());
    EXPECT_FALSE(dm().FieldExists(QStringLiteral("KV00_FL_ONDETECTOFF")).value);
}

} // namespace

namespace {

TEST_F(Upgrade, ReportsEachStepAndTheEndAsProgress)
{
    // From 7070 six steps remain. Progress is called once before the first step as (0, 6) and once
    // after each step, seven calls in all.
    ASSERT_TRUE(upgrade(7070).ok);
    QList<std::pair<int, int>> seen;
    SchemaUpgrade::Options options;
    options.progress = [&](int done, int total) { seen.append({done, total}); };
    const SchemaUpgrade::Outcome outcome = SchemaUpgrade::UpgradeSchema(dm(), options);
    ASSERT_TRUE(outcome.ok) << outcome.error.toStdString();
    ASSERT_EQ(outcome.stepsRun.size(), 6);
    QList<std::pair<int, int>> expected;
    for (int i = 0; i <= 6; ++i)
        expected.append({i, 6});
    EXPECT_EQ(seen, expected);

    seen.clear();
    ASSERT_TRUE(SchemaUpgrade::UpgradeSchema(dm(), options).ok);
    // The second run finds the database current and calls progress not at all.
    EXPECT_TRUE(seen.isEmpty()) << "a current database reports no upgrade";
}

} // namespace
