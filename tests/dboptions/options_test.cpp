/*
 * Tests the options kept in table KV00 and the start-up path that opens the database, through
 * TQ9Options and DatabaseStartup, on the database that q9::test::DatabaseTest provides through
 * dm() and database(). Most tests change KV00 with plain SQL and then reload through LoadOptions,
 * which shows how stored values are read, saved, defaulted and taken from installer requests.
 * StartupTest installs a ScriptedNotifier around DatabaseStartup::Open, so every box is recorded
 * and answered from a queue, and it uninstalls the notifier afterwards. The embedded-engine cases
 * also start the DB_FILE_HOLDER helper so the file is held by another process. The LoginSecret
 * test needs no database and runs checkSecret on a detached thread with a deadline.
 */
#include "core/notifier.h"
#include "core/passwordhash.h"
#include "core/processinfo.h"
#include "core/settingsstore.h"
#include "db/connectionbuilder.h"
#include "db/databasestartup.h"
#include "db/tconnectionq9.h"
#include "db/tdmmain.h"
#include "db/tq9options.h"
#include "support/testdatabase.h"

#include <QFile>
#include <QProcess>
#include <gtest/gtest.h>
#include <chrono>
#include <future>
#include <memory>
#include <thread>

// GoogleTest prints QString values as text.
inline void PrintTo(const QString &text, std::ostream *os)
{
    *os << '"' << text.toStdString() << '"';
}

using namespace q9::db;

namespace {

// Adds a row-count helper to the shared database fixture.
class OptionsTest : public q9::test::DatabaseTest
{
protected:
    int count(const QString &table)
    {
        // The table name is appended to the SQL unquoted, so callers pass literal table names
        // only.
        const auto rows = dm().RecordCount(QStringLiteral("SELECT * FROM ") + table);
        // A failed count is only a non-fatal failure: the test goes on and gets whatever
        // rows.value holds.
        EXPECT_TRUE(rows.ok) << rows.error.toStdString();
        return rows.value;
    }
};

TEST_F(OptionsTest, EmptyTableGetsOneRowAtTheCurrentVersion)
{
    // With KV00 empty, LoadOptions has to create the row itself.
    ASSERT_TRUE(dm().ExecSQL(QStringLiteral("DELETE FROM KV00")));
    TQ9Options options;
    ASSERT_TRUE(options.LoadOptions(dm()));
    // A row created by the loader carries version 7076.
    EXPECT_EQ(options.data().Version, 7076);
    EXPECT_EQ(count(QStringLiteral("KV00")), 1);
    // Column defaults come through.
    EXPECT_EQ(options.data().MsgDownStyle, 2);
    EXPECT_EQ(options.data().BioQualidade, 70);
    // A second load over the existing row must not insert another one.
    ASSERT_TRUE(options.LoadOptions(dm()));
    EXPECT_EQ(count(QStringLiteral("KV00")), 1);
}

TEST_F(OptionsTest, StoredValuesAreReadWithTheirRules)
{
    TQ9Options options;
    ASSERT_TRUE(options.LoadOptions(dm()));
    // Writes raw values past SaveOptions, so the rules LoadOptions applies when reading can be
    // seen.
    ASSERT_TRUE(dm().ExecSQL(QStringLiteral("UPDATE KV00 SET KV00_FL_VIEWLISTA = 5, KV00_FL_UPDATEMODE = 7, "
                                            "KV00_FL_HAMSTER = 2, KV00_ST_IDIOMA = 'eng.xml'")));
    ASSERT_TRUE(options.LoadOptions(dm()));
    const Q9OptionsData d = options.data();
    // A stored 5 for the list view is read back as 1.
    EXPECT_EQ(d.ViewLista, 1);
    EXPECT_EQ(d.UpdateMode, 0); // 7 leaves the previous value
    EXPECT_EQ(d.Hamster, 2);
    // The stored bare name gets the user data directory in front: 'eng.xml' becomes userDataDir()
    // + "eng.xml".
    EXPECT_EQ(d.LanguageFile, database().env().userDataDir() + QStringLiteral("eng.xml"));
}

TEST_F(OptionsTest, SaveRoundTripsTextsAndClearsTheAntiPassbackTimeWhenOff)
{
    TQ9Options options;
    ASSERT_TRUE(options.LoadOptions(dm()));
    Q9OptionsData d = options.data();
    // A quote, a semicolon, a percent sign and accents check that the texts survive both the SQL
    // and the formatting on the way in and out.
    d.MsgUp = QStringLiteral("D'Ávila; 100% ç");
    d.SecretQuestion = QStringLiteral("Nome do cão; 'Rex'?");
    d.ApbTime = QTime(0, 0);
    // Anti-passback is off, so the stored KV00_HR_APB is expected to read back as 00:00.
    d.ApbEntrySaida = false;
    d.TempoDisplay = 9;
    // A bare file name is saved. On reload it comes back as a path ending in "/espan.xml".
    d.LanguageFile = QStringLiteral("espan.xml");
    options.setData(d);
    ASSERT_TRUE(options.SaveOptions(dm()));

    // Read with raw SQL instead of through TQ9Options, so the check sees what was really written.
    const auto apb = dm().QueryValue(QStringLiteral("SELECT KV00_HR_APB FROM KV00"));
    ASSERT_TRUE(apb.found);
    EXPECT_EQ(apb.value.toTime(), QTime(0, 0));

    TQ9Options again;
    ASSERT_TRUE(again.LoadOptions(dm()));
    EXPECT_EQ(again.data().MsgUp, QStringLiteral("D'Ávila; 100% ç"));
    EXPECT_EQ(again.data().SecretQuestion, QStringLiteral("Nome do cão; 'Rex'?"));
    EXPECT_EQ(again.data().TempoDisplay, 9);
    EXPECT_FALSE(again.data().ApbEnabled());
    EXPECT_TRUE(again.data().LanguageFile.endsWith(QStringLiteral("/espan.xml")));
}

TEST_F(OptionsTest, PasswordIsStoredAsAHashOnly)
{
    TQ9Options options;
    ASSERT_TRUE(options.LoadOptions(dm()));
    // The true argument makes the password required, which PassRequired shows after the reload.
    ASSERT_TRUE(options.SavePassword(dm(), true, QStringLiteral("s3nh@'x")));
    const auto stored = dm().QueryText(QStringLiteral("SELECT KV00_ST_PASSWORD FROM KV00"));
    ASSERT_TRUE(stored.found);
    // Not even the leading part of the clear text may appear in the stored column.
    EXPECT_FALSE(stored.value.contains(QStringLiteral("s3nh@")));
    EXPECT_TRUE(q9::core::PasswordHash::isHash(stored.value));

    TQ9Options again;
    ASSERT_TRUE(again.LoadOptions(dm()));
    EXPECT_TRUE(again.data().PassRequired);
    // The check runs against the hash loaded from KV00. A mere prefix of the password has to fail.
    EXPECT_TRUE(TQ9Options::checkSecret(QStringLiteral("s3nh@'x"), again.data().PasswordHash));
    EXPECT_FALSE(TQ9Options::checkSecret(QStringLiteral("s3nh@"), again.data().PasswordHash));
    // A clear password left by an older database still opens the program.
    EXPECT_TRUE(TQ9Options::checkSecret(QStringLiteral("antiga"), QStringLiteral("antiga")));
    // An empty password against an empty stored value is refused, so a blank column does not let
    // anyone in.
    EXPECT_FALSE(TQ9Options::checkSecret(QString(), QString()));
}

// The stored hash is read from KV00, where anyone with access to the database
// can put a crafted value: its iteration count must not keep the login busy.
TEST(LoginSecret, ACraftedIterationCountFailsTheLoginAtOnce)
{
    // The salt and key stay fixed. Only the iteration-count field changes in the loop.
    const QString salt = QStringLiteral("c2FsdHNhbHRzYWx0c2FsdA==");
    const QString key = QStringLiteral("AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA=");
    // The counts are INT_MAX, one above kMaxIterations, a value too large for 32 bits, zero, a
    // negative number and non-numeric text. For each one checkSecret must return false within the
    // deadline.
    const QString counts[] = {QStringLiteral("2147483647"), QString::number(q9::core::PasswordHash::kMaxIterations + 1),
                              QStringLiteral("99999999999"), QStringLiteral("0"), QStringLiteral("-100000"),
                              QStringLiteral("cem mil")};
    for (const QString &count : counts) {
        // Builds the stored form "pbkdf2$<count>$<salt>$<key>".
        const QString stored = QStringList{QStringLiteral("pbkdf2"), count, salt, key}.join(QLatin1Char('$'));
        // On a thread of its own, so a check that does not end fails the
        // test instead of hanging it.
        auto answer = std::make_shared<std::promise<bool>>();
        // The promise sits behind a shared_ptr, so the detached thread still owns it if the test
        // gives up waiting and returns.
        std::future<bool> checked = answer->get_future();
        // Detached instead of joined: a join would block the test on a check that never ends.
        std::thread([answer, stored] {
            // Typing the stored text itself must not pass as a clear password either.
            answer->set_value(TQ9Options::checkSecret(QStringLiteral("s3nh@"), stored)
                              || TQ9Options::checkSecret(stored, stored));
        }).detach();
        // After 20 seconds without an answer this count fails, and its thread is left running.
        ASSERT_EQ(checked.wait_for(std::chrono::seconds(20)), std::future_status::ready) << count.toStdString();
        EXPECT_FALSE(checked.get()) << count.toStdString();
    }
}

TEST_F(OptionsTest, TheFirstHideBalloonIsTurnedOffInMemoryAndStored)
{
    TQ9Options options;
    ASSERT_TRUE(options.LoadOptions(dm()));
    // A freshly loaded row starts with FirstHide set.
    ASSERT_TRUE(options.data().FirstHide);
    // SaveFirstHide changes both the in-memory data and the stored row. A new TQ9Options checks
    // the stored side.
    ASSERT_TRUE(options.SaveFirstHide(dm(), false));
    EXPECT_FALSE(options.data().FirstHide);
    TQ9Options again;
    ASSERT_TRUE(again.LoadOptions(dm()));
    EXPECT_FALSE(again.data().FirstHide);
}

TEST_F(OptionsTest, DefaultsPutTheGreetingOnTheFirstLine)
{
    TQ9Options options;
    ASSERT_TRUE(options.LoadOptions(dm()));
    // Moves two columns away from their defaults so the reset has something to undo.
    ASSERT_TRUE(dm().ExecSQL(QStringLiteral("UPDATE KV00 SET KV00_NR_TEMPODISPLAY = 30, KV00_BL_GRAVATXT = 0")));
    // The defaults end up in data(), not only in the table. Their message styles (2 up, 0 down)
    // are the reverse of the column defaults seen in the empty-table test.
    ASSERT_TRUE(options.RestoreDefaultOptions(dm()));
    const Q9OptionsData d = options.data();
    EXPECT_EQ(d.TempoDisplay, 5);
    EXPECT_TRUE(d.GravaTxt);
    EXPECT_EQ(d.MsgUpStyle, 2);
    EXPECT_EQ(d.MsgDownStyle, 0);
    EXPECT_EQ(d.Hamster, 1);
    EXPECT_TRUE(d.LanguageFile.endsWith(QStringLiteral("/ptbrasil.xml")));
}

TEST_F(OptionsTest, InstallerRequestsApplyOnceAndDisappear)
{
    {
        // Scoped, so the store is synced and released before LoadOptions reads the user settings.
        q9::core::SettingsStore user = q9::core::SettingsStore::user();
        user.setValue(QStringLiteral("SetIdioma"), QStringLiteral("eng.xml"));
        user.setValue(QStringLiteral("SetUpdate"), 1);
        user.sync();
    }
    TQ9Options options;
    // LoadOptions applies the SetIdioma and SetUpdate requests found in the user settings.
    ASSERT_TRUE(options.LoadOptions(dm()));
    EXPECT_TRUE(options.data().LanguageFile.endsWith(QStringLiteral("/eng.xml")));
    EXPECT_EQ(options.data().UpdateMode, 1);
    q9::core::SettingsStore user = q9::core::SettingsStore::user();
    // Both keys are gone after use, so a later load does not apply them again.
    EXPECT_FALSE(user.contains(QStringLiteral("SetIdioma")));
    EXPECT_FALSE(user.contains(QStringLiteral("SetUpdate")));
}

class StartupTest : public OptionsTest
{
protected:
    // Opens the database as the start does, with `answer` queued for any question.
    DatabaseStartup::Outcome openInteractive(q9::core::BoxButton answer,
                                             std::vector<q9::core::ScriptedNotifier::Box> *boxes)
    {
        // The notifier lives on this stack frame, so install(nullptr) comes before it goes out of
        // scope.
        q9::core::ScriptedNotifier notifier;
        notifier.queueAnswer(answer);
        q9::core::Notifier::install(&notifier);
        // True is the interactive start, whose boxes these tests count. The start-up tests that
        // need no boxes pass false.
        const DatabaseStartup::Outcome outcome = DatabaseStartup::Open(dm(), true);
        q9::core::Notifier::install(nullptr);
        *boxes = notifier.boxes();
        return outcome;
    }
};

TEST_F(StartupTest, EmbeddedFileOpenInAnotherProcessShowsTheInUseBoxAndNeverResetsTheSettings)
{
    if (database().engine() != q9::test::TestEngine::Embedded)
        GTEST_SKIP() << "only the embedded engine locks its file";
    // The connection settings as they stood before the start, compared with the ones read
    // afterwards.
    const TConnectionQ9 before;
    // The engine shares its lock among the connections of one process: this
    // one lets go and another process takes the file.
    ConnectionBuilder::remove(dm().connectionName());
    QProcess holder;
    // DB_FILE_HOLDER is the helper's path, set at build time. The helper opens the file named by
    // its argument and prints "ready" once it holds the file.
    holder.start(QStringLiteral(DB_FILE_HOLDER), {before.DataBaseName});
    ASSERT_TRUE(holder.waitForReadyRead(30000)) << holder.errorString().toStdString();
    // Waits up to 30 seconds for the helper's first line, which must be "ready".
    ASSERT_EQ(holder.readLine().trimmed(), QByteArray("ready"));

    std::vector<q9::core::ScriptedNotifier::Box> boxes;
    // Yes is queued for any question, yet the test expects only the in-use warning and no reset.
    const DatabaseStartup::Outcome outcome = openInteractive(q9::core::BoxButton::Yes, &boxes);
    // Closing the helper's standard input ends its read loop, so it closes the database and exits.
    holder.closeWriteChannel();
    ASSERT_TRUE(holder.waitForFinished(30000));

    EXPECT_FALSE(outcome.open);
    EXPECT_TRUE(outcome.fileInUse) << outcome.error.toStdString();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, DatabaseStartup::kFileInUseText);
    EXPECT_EQ(boxes[0].kind, q9::core::BoxKind::WarningOk);
    // The in-use path must leave the stored connection settings as they were.
    const TConnectionQ9 after;
    EXPECT_EQ(after.DataBaseName, before.DataBaseName);
    EXPECT_EQ(after.Embedded, before.Embedded);
}

TEST_F(StartupTest, EmbeddedFileThatIsNoDatabaseStillOffersTheDefaults)
{
    if (database().engine() != q9::test::TestEngine::Embedded)
        GTEST_SKIP() << "an embedded file";
    // 16384 bytes of 'x' give a file with a database's name but not its format.
    const QString junk = database().env().userDataDir() + QStringLiteral("junk.fdb");
    QFile file(junk);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(QByteArray(16384, 'x'));
    file.close();
    TConnectionQ9 settings;
    // Points the stored connection at the junk file and keeps the current user, password and
    // protocol.
    TConnectionCfg cfg{true, true, junk, {}, settings.UserName, settings.Password, settings.Protocol};
    ASSERT_TRUE(TConnectionQ9::WriteSettings(cfg));

    std::vector<q9::core::ScriptedNotifier::Box> boxes;
    // No is queued, so the offer to restore the default configuration is declined.
    const DatabaseStartup::Outcome outcome = openInteractive(q9::core::BoxButton::No, &boxes);
    EXPECT_FALSE(outcome.open);
    // This failure is not a lock: fileInUse stays false, and the one box is the yes/no offer, not
    // the in-use warning.
    EXPECT_FALSE(outcome.fileInUse);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].kind, q9::core::BoxKind::InfoYesNo);
    EXPECT_TRUE(boxes[0].text.endsWith(QStringLiteral("Deseja restaurar a configuração padrão?")));
}

TEST_F(StartupTest, DefaultOutputConfigurationIsInsertedOnceAndEditableRowOneRemoved)
{
    ASSERT_TRUE(dm().ExecSQL(QStringLiteral("DELETE FROM KV17")));
    ASSERT_TRUE(DatabaseStartup::EnsureDefaultOutputConfiguration(dm()));
    // A second call must not add another read-only row.
    ASSERT_TRUE(DatabaseStartup::EnsureDefaultOutputConfiguration(dm()));
    const QueryResult rows = dm().OpenQuery(QStringLiteral(
        "SELECT KV17_ST_DESCRICAO, KV17_ST_LOCAL, KV17_ST_LAYOUT, KV17_ST_FUNCOES, KV17_FL_TIPOS "
        "FROM KV17 WHERE KV17_BL_READONLY = 1"));
    ASSERT_TRUE(rows) << rows.error.toStdString();
    ASSERT_EQ(rows.rowCount(), 1);
    const QString dir = database().env().userDataDir();
    EXPECT_EQ(rows.text(0, QStringLiteral("KV17_ST_DESCRICAO")), QStringLiteral("VelmarQ9 (Padrão)"));
    // Both paths are built under the user data directory.
    EXPECT_EQ(rows.text(0, QStringLiteral("KV17_ST_LOCAL")), dir + QStringLiteral("MeusArquivosSaida/Registros.txt"));
    EXPECT_EQ(rows.text(0, QStringLiteral("KV17_ST_LAYOUT")), dir + QStringLiteral("MeusLayouts/PadraoQ9.layQ9"));
    const QString functions = rows.text(0, QStringLiteral("KV17_ST_FUNCOES"));
    // The function string is 300 characters long, starting with ":00:01" and ending with ":99".
    EXPECT_EQ(functions.size(), 300);
    EXPECT_TRUE(functions.startsWith(QStringLiteral(":00:01")));
    EXPECT_TRUE(functions.endsWith(QStringLiteral(":99")));
    EXPECT_EQ(rows.integer(0, QStringLiteral("KV17_FL_TIPOS")), 255);
}

TEST_F(StartupTest, ClearDatabaseEmptiesDeviceAndMasterDataButKeepsOptions)
{
    TQ9Options options;
    ASSERT_TRUE(options.LoadOptions(dm()));
    // A company row that the wipe must remove.
    ASSERT_TRUE(dm().ExecSQL(QStringLiteral("INSERT INTO KV04 (KV04_ST_EMPRESA) VALUES (?)"),
                             {QStringLiteral("Empresa")}));
    // The arguments "service cleardatabase" ask Open for the wipe. They are reset to empty
    // afterwards so that later tests start normally.
    q9::core::ProcessInfo::init({QStringLiteral("service"), QStringLiteral("cleardatabase")});
    const DatabaseStartup::Outcome outcome = DatabaseStartup::Open(dm(), false);
    q9::core::ProcessInfo::init({});
    ASSERT_TRUE(outcome.open) << outcome.error.toStdString();
    EXPECT_EQ(count(QStringLiteral("KV04")), 0);
    // KV00 keeps exactly one row after the wipe.
    EXPECT_EQ(count(QStringLiteral("KV00")), 1);
    // The default output configuration comes back after the wipe.
    EXPECT_EQ(count(QStringLiteral("KV17")), 1);
}

TEST_F(StartupTest, ADatabaseWhereTheProgramWroteControllerKeysGetsThemFromTheEngine)
{
    // KV27 as earlier releases kept it: keys written by the program (MAX + 1).
    const bool firebird = dm().engineKind() == EngineKind::dbFirebird;
    ASSERT_TRUE(dm().ExecSQL(firebird ? QStringLiteral("DROP TRIGGER BI_KV27_KV27_AT_COD")
                                      : QStringLiteral("ALTER TABLE KV27 MODIFY KV27_AT_COD INT NOT NULL")));
    // Keys 1 to 3 are written explicitly, as a program-assigned key would be.
    for (int key = 1; key <= 3; ++key)
        ASSERT_TRUE(dm().ExecSQL(QStringLiteral("INSERT INTO KV27 (KV27_AT_COD, KV27_NR_EQUIP) VALUES (?, 1)"), {key}));

    // Two starts in a row: the first must bring back engine-side keys and the second must leave
    // them working. After each start a row is inserted without a key.
    for (int start = 0; start < 2; ++start) {
        const DatabaseStartup::Outcome outcome = DatabaseStartup::Open(dm(), false);
        ASSERT_TRUE(outcome.open) << outcome.error.toStdString();
        const ExecResult inserted = dm().ExecSQL(QStringLiteral("INSERT INTO KV27 (KV27_NR_EQUIP) VALUES (2)"));
        ASSERT_TRUE(inserted) << inserted.error.toStdString();
    }
    const QueryResult given =
        dm().OpenQuery(QStringLiteral("SELECT KV27_AT_COD FROM KV27 WHERE KV27_NR_EQUIP = 2 ORDER BY KV27_AT_COD"));
    ASSERT_EQ(given.rowCount(), 2);
    // 4 and 5 show that the restored key source continues after the highest existing key, 3.
    EXPECT_EQ(given.integer(0, QStringLiteral("KV27_AT_COD")), 4);
    EXPECT_EQ(given.integer(1, QStringLiteral("KV27_AT_COD")), 5);
}

TEST_F(StartupTest, MissingTableStopsTheStartWithTheListOfNames)
{
    ASSERT_TRUE(dm().ExecSQL(QStringLiteral("DROP TABLE KV40")));
    q9::core::ScriptedNotifier notifier;
    q9::core::Notifier::install(&notifier);
    const DatabaseStartup::Outcome outcome = DatabaseStartup::Open(dm(), true);
    q9::core::Notifier::install(nullptr);
    EXPECT_FALSE(outcome.open);
    // The box text lists the missing names after a carriage return.
    EXPECT_EQ(outcome.error, QStringLiteral("Tabela não encontrada"));
    ASSERT_EQ(notifier.boxes().size(), 1u);
    EXPECT_EQ(notifier.boxes()[0].text,
              QStringLiteral("As tabelas abaixo não existem na conexão atual: \rKV40"));
}

} // namespace
