/*
 * Tests how TConnectionQ9 loads and saves through the user SettingsStore, and how it imports a
 * binary DbcfgFile preset from the shipped data directory. For each test, the fixture points Paths
 * at a fresh "shipped/" folder inside the test environment, so a preset written by writePreset is
 * what the next TConnectionQ9 construction finds. Constructing TConnectionQ9 writes any missing
 * defaults back to the store. It imports a valid preset once and deletes it, and it logs a refused
 * preset only once. imported() tells whether that construction did the import, and stored() reads
 * the raw text kept in the store.
 */
#include "core/paths.h"
#include "core/settingsstore.h"
#include "db/dbcfgfile.h"
#include "db/tconnectionq9.h"
#include "dbtesthelpers.h"
#include "support/testenv.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

using q9::core::Paths;
using q9::core::SettingsStore;
using q9::db::DbcfgFile;
using q9::db::EngineKind;
using q9::db::TConnectionQ9;

namespace {

class ConnectionSettings : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The folder is created before the override so the preset can be written there.
        QDir().mkpath(shippedDir());
        Paths::overrideShippedDataDir(shippedDir());
    }
    void TearDown() override { Paths::overrideShippedDataDir({}); }

    QString shippedDir() const { return env.path(QStringLiteral("shipped/")); }
    // This is the file name that a construction imports and then deletes.
    QString presetPath() const { return shippedDir() + DbcfgFile::kFileName; }

    // WriteOnly truncates, so each call replaces the whole file. A failed ASSERT here returns only
    // from this helper, not from the test.
    void writePreset(const QByteArray &bytes)
    {
        QFile file(presetPath());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }

    // Returns the raw stored text under the DataBase group, which can differ from the loaded
    // field. For example, the name is stored bare but loaded as a full path.
    static QString stored(const char *name)
    {
        return SettingsStore::user().text(QStringLiteral("DataBase/") + QLatin1String(name));
    }

    // A non-embedded record whose password has a non-ASCII character, so the import must keep that
    // character intact.
    static DbcfgFile::Record serverPreset()
    {
        DbcfgFile::Record r;
        r.embedded = false;
        r.local = true;
        r.dataBaseName = QStringLiteral("/srv/dados/Ponto Matriz.fdb");
        r.ipServidor = QStringLiteral("192.0.2.10");
        r.userName = QStringLiteral("operador");
        r.password = QStringLiteral("senhaÇ1");
        return r;
    }

    q9::test::TestEnv env;
};

} // namespace

TEST_F(ConnectionSettings, FreshStartWritesEveryDefaultAndUsesTheEmbeddedFile)
{
    const TConnectionQ9 settings;
    EXPECT_TRUE(settings.Embedded);
    EXPECT_TRUE(settings.Local);
    // The bare default name is expanded into the user data directory when loaded.
    EXPECT_EQ(settings.DataBaseName, Paths::userDataDir() + QStringLiteral("velmar.fdb"));
    EXPECT_EQ(settings.IPServidor, QString());
    EXPECT_EQ(settings.UserName, QStringLiteral("sysdba"));
    EXPECT_EQ(settings.Password, TConnectionQ9::kDefaultPassword);
    EXPECT_EQ(settings.Protocol, QStringLiteral("firebird-2.0"));
    EXPECT_EQ(settings.engineKind(), EngineKind::dbFirebird);
    // The default connection string is an Oracle OLE DB one, even though the engine is Firebird.
    EXPECT_TRUE(settings.ConnectionString.startsWith(QStringLiteral("Provider=MSDAORA.1;")));

    // Stored as written, booleans as 0/1; the stored name stays the bare default.
    EXPECT_EQ(stored("Embedded"), QStringLiteral("1"));
    EXPECT_EQ(stored("Local"), QStringLiteral("1"));
    EXPECT_EQ(stored("DataBaseName"), QStringLiteral("velmar.fdb"));
    // IPServidor is written even though it is empty.
    EXPECT_TRUE(SettingsStore::user().contains(QStringLiteral("DataBase/IPServidor")));
    EXPECT_EQ(stored("UserName"), QStringLiteral("sysdba"));
    EXPECT_EQ(stored("Protocol"), QStringLiteral("firebird-2.0"));
    EXPECT_EQ(stored("ConnectionString"), settings.ConnectionString);
}

TEST_F(ConnectionSettings, EmbeddedForcesFirebirdAndOnlyTheExactDefaultNameIsPlaced)
{
    SettingsStore store = SettingsStore::user();
    // An embedded flag with a MySQL protocol must be overridden to Firebird, both in the object
    // and in the store.
    store.setValue(QStringLiteral("DataBase/Embedded"), 1);
    store.setValue(QStringLiteral("DataBase/Protocol"), QStringLiteral("mysql-5"));
    store.setValue(QStringLiteral("DataBase/DataBaseName"), QStringLiteral("Velmar.fdb"));
    store.sync();

    const TConnectionQ9 settings;
    EXPECT_EQ(settings.Protocol, QStringLiteral("firebird-2.0"));
    EXPECT_EQ(stored("Protocol"), QStringLiteral("firebird-2.0"));
    // A name that differs from the default only in letter case is kept as it is and not moved into
    // the data directory.
    EXPECT_EQ(settings.DataBaseName, QStringLiteral("Velmar.fdb"));
}

TEST_F(ConnectionSettings, SaveRestoreAndDisplayName)
{
    TConnectionQ9 settings;
    settings.Embedded = false;
    settings.Protocol = QStringLiteral("mysql-5");
    settings.DataBaseName = QStringLiteral("ponto");
    settings.IPServidor = QStringLiteral("127.0.0.1:33306");
    settings.UserName = QStringLiteral("root");
    settings.Password = QStringLiteral("x");
    settings.SaveSettings();
    // The connection string is stored on its own and survives into the next load.
    settings.SetConnectionString(QStringLiteral("Provider=MSDAORA.1;Data Source=xe"));

    const TConnectionQ9 reloaded;
    EXPECT_FALSE(reloaded.Embedded);
    EXPECT_EQ(reloaded.Protocol, QStringLiteral("mysql-5"));
    EXPECT_EQ(reloaded.engineKind(), EngineKind::dbMySQL);
    EXPECT_EQ(reloaded.DataBaseName, QStringLiteral("ponto"));
    EXPECT_EQ(reloaded.IPServidor, QStringLiteral("127.0.0.1:33306"));
    EXPECT_EQ(reloaded.ConnectionString, QStringLiteral("Provider=MSDAORA.1;Data Source=xe"));
    // DatabaseDisplayName reads the store. It shows the database name for a server engine and a
    // fixed caption once the settings are embedded again.
    EXPECT_EQ(TConnectionQ9::DatabaseDisplayName(), QStringLiteral("ponto"));

    // Other groups of the user store survive a restore.
    SettingsStore::user().setValue(QStringLiteral("OptionsEx/Keep"), 7);
    TConnectionQ9 restored = reloaded;
    restored.RestoreDefaults();
    EXPECT_TRUE(restored.Embedded);
    EXPECT_EQ(restored.Protocol, QStringLiteral("firebird-2.0"));
    EXPECT_EQ(restored.DataBaseName, Paths::userDataDir() + QStringLiteral("velmar.fdb"));
    EXPECT_EQ(restored.ConnectionString, TConnectionQ9::defaultConnectionString());
    EXPECT_EQ(stored("DataBaseName"), QStringLiteral("velmar.fdb"));
    EXPECT_EQ(SettingsStore::user().integer(QStringLiteral("OptionsEx/Keep")), 7);
    EXPECT_EQ(TConnectionQ9::DatabaseDisplayName(), QStringLiteral("Firebird Embarcado"));
}

TEST_F(ConnectionSettings, PresetFileIsImportedOnceAndDeleted)
{
    const auto bytes = DbcfgFile::encode(serverPreset());
    ASSERT_TRUE(bytes);
    writePreset(*bytes + QByteArray(DbcfgFile::kRecordSize, 'x')); // a second record is ignored

    // The first construction imports the preset. The protocol comes out as firebird-2.0, which the
    // record does not set. The connection string stays empty only on this importing construction.
    const TConnectionQ9 first;
    EXPECT_TRUE(first.imported());
    EXPECT_FALSE(first.Embedded);
    EXPECT_TRUE(first.Local);
    EXPECT_EQ(first.DataBaseName, QStringLiteral("/srv/dados/Ponto Matriz.fdb"));
    EXPECT_EQ(first.IPServidor, QStringLiteral("192.0.2.10"));
    EXPECT_EQ(first.UserName, QStringLiteral("operador"));
    EXPECT_EQ(first.Password, QStringLiteral("senhaÇ1"));
    EXPECT_EQ(first.Protocol, QStringLiteral("firebird-2.0"));
    EXPECT_TRUE(first.ConnectionString.isEmpty());
    // A successful import deletes the preset.
    EXPECT_FALSE(QFile::exists(presetPath()));

    const TConnectionQ9 second;
    EXPECT_FALSE(second.imported());
    EXPECT_EQ(second.DataBaseName, QStringLiteral("/srv/dados/Ponto Matriz.fdb"));
    EXPECT_EQ(second.Password, QStringLiteral("senhaÇ1"));
    EXPECT_FALSE(second.ConnectionString.isEmpty());
    // The imported password must never appear in the error log.
    EXPECT_EQ(q9::test::errorLogText().indexOf(QStringLiteral("senhaÇ1")), -1);
}

TEST_F(ConnectionSettings, UndeletablePresetIsNotImportedAgain)
{
    const auto bytes = DbcfgFile::encode(serverPreset());
    ASSERT_TRUE(bytes);
    writePreset(*bytes);
    // The modification time is captured so the rewritten file can be made to match the imported
    // one in both bytes and time.
    const QDateTime stamp = QFileInfo(presetPath()).lastModified();

    ASSERT_TRUE(TConnectionQ9().imported());
    // The same file is still there on the next start (deleting it failed):
    // it must not undo what the user configured since.
    writePreset(*bytes);
    {
        QFile file(presetPath());
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        ASSERT_TRUE(file.setFileTime(stamp, QFileDevice::FileModificationTime));
    }
    // A change the user saved after the import must survive.
    TConnectionQ9 changed;
    changed.DataBaseName = QStringLiteral("outro.fdb");
    changed.SaveSettings();

    const TConnectionQ9 later;
    EXPECT_FALSE(later.imported());
    EXPECT_EQ(later.DataBaseName, QStringLiteral("outro.fdb"));

    // Not even after the connection settings were restored to their defaults.
    TConnectionQ9 restored;
    // Restoring defaults does not make the leftover preset importable again.
    restored.RestoreDefaults();
    EXPECT_FALSE(restored.imported());
    EXPECT_TRUE(restored.Embedded);
}

TEST_F(ConnectionSettings, BadPresetFilesAreRefusedWholeAndLogged)
{
    // Each case damages one copy of a valid record.
    QByteArray good = *DbcfgFile::encode(serverPreset());
    QByteArray longLength = good;
    longLength[103] = char(101); // IPServidor length byte beyond 100
    QByteArray control = good;
    control[2 + 1] = '\x01';     // first character of DataBaseName
    QByteArray emptyName = good;
    // A zero length byte for DataBaseName yields an empty name.
    emptyName[2] = 0;

    struct Case
    {
        const char *name;
        QByteArray bytes;
    };
    // A partial trailing record refuses the whole file. This differs from a full extra record,
    // which the earlier test shows is ignored.
    const Case cases[] = {
        {"length byte over 100", longLength},
        {"truncated", good.left(DbcfgFile::kRecordSize - 1)},
        {"truncated second record", good + good.left(100)},
        {"foreign and short", QByteArray("PK\x03\x04 not a preset")},
        {"control characters", control},
        {"empty database name", emptyName},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Clearing the import mark and the DataBase group gives each case a fresh start.
        SettingsStore::user().remove(TConnectionQ9::kImportKey);
        SettingsStore::user().remove(TConnectionQ9::kGroup);
        writePreset(c.bytes);
        const int logBefore = q9::test::errorLogEntries();

        const TConnectionQ9 settings;
        EXPECT_FALSE(settings.imported());
        EXPECT_TRUE(settings.Embedded);
        EXPECT_EQ(stored("UserName"), QStringLiteral("sysdba"));
        EXPECT_EQ(stored("IPServidor"), QString());
        // Refusal keeps every default and adds exactly one log entry.
        EXPECT_EQ(q9::test::errorLogEntries(), logBefore + 1);

        // Refused once, not logged again at the next start.
        const TConnectionQ9 again;
        EXPECT_EQ(q9::test::errorLogEntries(), logBefore + 1);
    }
}

// A text of 100 characters encodes and parses back unchanged. At 101 characters, encode returns
// nothing.
TEST(DbcfgFile, EncodeRefusesTextsOverOneHundredBytes)
{
    DbcfgFile::Record r;
    r.dataBaseName = QString(101, QLatin1Char('a'));
    EXPECT_FALSE(DbcfgFile::encode(r));
    r.dataBaseName = QString(100, QLatin1Char('a'));
    const auto bytes = DbcfgFile::encode(r);
    ASSERT_TRUE(bytes);
    const auto back = DbcfgFile::parse(*bytes);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->dataBaseName, r.dataBaseName);
}
