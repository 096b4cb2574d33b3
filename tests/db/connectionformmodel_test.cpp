/*
 * Tests ConnectionFormModel, the state behind the connection dialog, with no widgets involved.
 * Each test gets a fresh TestEnv and model from the fixture and calls load() first, either with
 * stored TConnectionQ9 settings or with none. It then drives the setters and checks fields(), the
 * view() flags and the outcomes of readForm, test, save and restoreDefaults. The engine index, 0
 * to 6, decides which inputs show and how the fields map onto stored settings. In every case
 * checked, saveEnabled stays false until a test() succeeds, and changing the engine turns it off
 * again.
 */
#include "core/paths.h"
#include "core/settingsstore.h"
#include "db/connectionformmodel.h"
#include "db/schema/databasecreator.h"
#include "db/tdatetimedb.h"
#include "dbtesthelpers.h"
#include "support/testenv.h"

#include <QFileInfo>
#include <QSqlDatabase>
#include <gtest/gtest.h>

using q9::core::BoxKind;
using q9::db::ConnectionFormModel;
using q9::db::TConnectionQ9;

namespace {

// Members are built in declaration order, so env exists before model is constructed and is
// destroyed after it.
class ConnectionForm : public ::testing::Test
{
protected:
    q9::test::TestEnv env;
    ConnectionFormModel model;
};

// The default constructor reads the user store, as the other tests show. This helper uses the
// NoLoad constructor instead and sets the six fields that load() is checked against.
TConnectionQ9 storedSettings(const QString &protocol, bool embedded, const QString &name,
                             const QString &host, const QString &user, const QString &password)
{
    TConnectionQ9 s{TConnectionQ9::NoLoad{}};
    s.Embedded = embedded;
    s.Protocol = protocol;
    s.DataBaseName = name;
    s.IPServidor = host;
    s.UserName = user;
    s.Password = password;
    return s;
}

} // namespace

TEST_F(ConnectionForm, EngineDecidesWhichFieldsShow)
{
    struct Case
    {
        int index;
        bool windowsAuth, database, browse, server;
    };
    // Each row gives an engine index and the expected visibility of the Windows-auth box, database
    // field, browse button and server field. For example, index 5 shows the server but hides the
    // database field. The Windows-auth box shows only for 2 and 6.
    const Case cases[] = {
        {0, false, true, true, false},  {1, false, true, true, true},
        {2, true, true, false, true},   {3, false, true, false, true},
        {4, false, true, false, true},  {5, false, false, false, true},
        {6, true, true, false, false},
    };
    model.load();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.index);
        model.setEngineIndex(c.index);
        const auto &v = model.view();
        EXPECT_EQ(v.windowsAuthVisible, c.windowsAuth);
        EXPECT_EQ(v.databaseVisible, c.database);
        EXPECT_EQ(v.browseVisible, c.browse);
        EXPECT_EQ(v.serverVisible, c.server);
        // No test() has run, so saving stays disabled for every engine.
        EXPECT_FALSE(v.saveEnabled);
    }
    // The seven captions match indices 0 to 6 in the table above.
    EXPECT_EQ(ConnectionFormModel::engineCaptions().size(), 7);
}

TEST_F(ConnectionForm, WindowsAuthenticationClearsAndLocksTheCredentials)
{
    model.load();
    model.setEngineIndex(6);
    model.setUser(QStringLiteral("sa"));
    model.setPassword(QStringLiteral("pw"));
    // Ticking the box empties the user and password already typed.
    model.setWindowsAuth(true);
    EXPECT_TRUE(model.fields().windowsAuth);
    EXPECT_FALSE(model.view().credentialsEnabled);
    EXPECT_TRUE(model.fields().user.isEmpty());
    EXPECT_TRUE(model.fields().password.isEmpty());
    // While the box is ticked, the user setter is ignored.
    model.setUser(QStringLiteral("typed anyway"));
    EXPECT_TRUE(model.fields().user.isEmpty());

    model.setEngineIndex(3); // the box is hidden there and so unchecked
    EXPECT_FALSE(model.fields().windowsAuth);
    EXPECT_TRUE(model.view().credentialsEnabled);
}

TEST_F(ConnectionForm, LoadsStoredSettingsIntoTheFields)
{
    // An mssql record with an empty user and password loads as engine 2 with Windows
    // authentication ticked.
    model.load(storedSettings("mssql", false, "ponto", "sqlhost", "", ""));
    EXPECT_EQ(model.fields().engineIndex, 2);
    EXPECT_TRUE(model.fields().windowsAuth);
    EXPECT_EQ(model.fields().server, QStringLiteral("sqlhost"));

    // For Oracle, the stored DataBaseName appears in the server field and the database field stays
    // empty.
    model.load(storedSettings("oracle-9i", false, "ORCL", "", "scott", "tiger"));
    EXPECT_EQ(model.fields().engineIndex, 5);
    EXPECT_EQ(model.fields().server, QStringLiteral("ORCL"));
    EXPECT_TRUE(model.fields().database.isEmpty());

    // The same firebird protocol maps to index 1 when not embedded and to index 0 when embedded.
    // An unknown protocol also lands on index 1.
    model.load(storedSettings("firebird-2.0", false, "/db/v.fdb", "fb", "SYSDBA", "x"));
    EXPECT_EQ(model.fields().engineIndex, 1);
    model.load(storedSettings("firebird-2.0", true, "/db/v.fdb", "", "SYSDBA", "x"));
    EXPECT_EQ(model.fields().engineIndex, 0);
    model.load(storedSettings("unknown", false, "x", "", "", ""));
    EXPECT_EQ(model.fields().engineIndex, 1);
}

TEST_F(ConnectionForm, ReadsTheFieldsIntoSettingsPerEngine)
{
    // The four inputs are set once, and every engine below reads the same texts.
    model.load();
    model.setServer(QStringLiteral("dbhost"));
    model.setDatabase(QStringLiteral("ponto"));
    model.setUser(QStringLiteral("op"));
    model.setPassword(QStringLiteral("pw"));

    struct Case
    {
        int index;
        const char *protocol;
        bool embedded;
        const char *name, *host, *user, *password;
    };
    // Index 0 ignores the typed host and credentials and stores fixed embedded credentials. Index
    // 5 moves the server text into DataBaseName and leaves the host empty. Index 6 leaves the host
    // empty.
    const Case cases[] = {
        {0, "firebird-2.0", true, "ponto", "", "sysdba", "qorvintal"},
        {1, "firebird-2.0", false, "ponto", "dbhost", "op", "pw"},
        {2, "mssql", false, "ponto", "dbhost", "op", "pw"},
        {3, "mysql-4.1", false, "ponto", "dbhost", "op", "pw"},
        {4, "mysql-5", false, "ponto", "dbhost", "op", "pw"},
        {5, "oracle-9i", false, "dbhost", "", "op", "pw"},
        {6, "ado", false, "ponto", "", "op", "pw"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.index);
        model.setEngineIndex(c.index);
        QString oleDb;
        // readForm also fills the out string passed by pointer. Only the Oracle row checks it.
        const TConnectionQ9 s = model.readForm(&oleDb);
        EXPECT_EQ(s.Protocol, QString::fromLatin1(c.protocol));
        EXPECT_EQ(s.Embedded, c.embedded);
        EXPECT_EQ(s.DataBaseName, QString::fromLatin1(c.name));
        EXPECT_EQ(s.IPServidor, QString::fromLatin1(c.host));
        EXPECT_EQ(s.UserName, QString::fromLatin1(c.user));
        EXPECT_EQ(s.Password, QString::fromLatin1(c.password));
        if (c.index == 5)
            EXPECT_EQ(oleDb, QStringLiteral("Provider=MSDAORA.1;Password= pw ;User ID= op ;"
                                            "Data Source= dbhost ;Persist Security Info=True"));
    }
}

TEST_F(ConnectionForm, TestSaysPlainlyWhenTheEngineHasNoDriver)
{
    // Engines 2, 5 and 6 are expected to fail in this environment. The message must name the
    // engine's caption.
    for (int index : {2, 5, 6}) {
        SCOPED_TRACE(index);
        model.load();
        model.setEngineIndex(index);
        model.setServer(QStringLiteral("127.0.0.1"));
        model.setDatabase(QStringLiteral("ponto"));
        const auto outcome = model.test();
        EXPECT_FALSE(outcome.ok);
        EXPECT_EQ(outcome.kind, BoxKind::ErrorOk);
        EXPECT_TRUE(outcome.message.startsWith(QStringLiteral("Falha de conexão. ")));
        EXPECT_TRUE(outcome.message.contains(QStringLiteral("não está instalado")));
        EXPECT_TRUE(outcome.message.contains(ConnectionFormModel::engineCaptions()[index]))
            << outcome.message.toStdString();
        // A failed test leaves saving disabled.
        EXPECT_FALSE(model.view().saveEnabled);
    }
}

TEST_F(ConnectionForm, TestConnectsToAnEmbeddedFileWithoutTouchingTheDialect)
{
    model.load();
    const QString path = env.userDataDir() + QStringLiteral("trial.fdb");
    model.setDatabase(path);
    // The file does not exist yet, so the message ends with the path being tested.
    auto missing = model.test();
    EXPECT_EQ(missing.message,
              QStringLiteral("Falha de conexão. Arquivo de Banco de Dados não encontrado em: ") + path);

    q9::db::FirebirdTarget target;
    target.path = path;
    ASSERT_TRUE(q9::db::DatabaseCreator::createFirebird(target));
    q9::db::TDateTimeDB::setCurrent(q9::db::EngineKind::dbMySQL);
    // The connection names are snapshotted to check that test() removes its trial connection.
    const auto connections = QSqlDatabase::connectionNames();
    const auto outcome = model.test();
    EXPECT_EQ(QSqlDatabase::connectionNames(), connections); // the trial connection is gone
    EXPECT_TRUE(outcome.ok) << outcome.message.toStdString();
    EXPECT_EQ(outcome.message, QStringLiteral("Conectado com sucesso."));
    EXPECT_EQ(outcome.kind, BoxKind::InfoOk);
    EXPECT_TRUE(model.view().saveEnabled);
    EXPECT_EQ(q9::db::TDateTimeDB::current().EngineKind(), q9::db::EngineKind::dbMySQL);
    // The Firebird dialect is restored and the file dropped so that nothing leaks into later
    // tests.
    q9::db::TDateTimeDB::setCurrent(q9::db::EngineKind::dbFirebird);
    q9::db::DatabaseCreator::dropFirebird(target);

    model.setEngineIndex(1); // a new engine needs a new test
    EXPECT_FALSE(model.view().saveEnabled);
}

TEST_F(ConnectionForm, SaveStoresForTheNextStartAndDefaultsRestore)
{
    model.load();
    model.setEngineIndex(6);
    model.setServer(QStringLiteral("ignored-host"));
    model.setDatabase(QStringLiteral("PontoDSN"));
    model.setUser(QStringLiteral("op"));
    model.setPassword(QStringLiteral("pw"));
    const auto saved = model.save();
    EXPECT_TRUE(saved.ok && saved.close);
    EXPECT_EQ(saved.message, QStringLiteral("Sua configuração será usada na próxima inicialização"));

    // A default-constructed TConnectionQ9 reads back what save() wrote. IPServidor is empty
    // because ODBC does not keep the server text.
    const TConnectionQ9 stored;
    EXPECT_EQ(stored.Protocol, QStringLiteral("ado"));
    EXPECT_FALSE(stored.Embedded);
    EXPECT_TRUE(stored.IPServidor.isEmpty());
    EXPECT_EQ(stored.DataBaseName, QStringLiteral("PontoDSN"));
    // The store holds a password: only its owner may read it.
    const QFileInfo file(q9::core::SettingsStore::user().path());
    EXPECT_EQ(file.permissions() & (QFileDevice::ReadGroup | QFileDevice::ReadOther),
              QFileDevice::Permissions());

    // restoreDefaults resets the form to index 0 and rewrites the store.
    const auto restored = model.restoreDefaults();
    EXPECT_TRUE(restored.ok && restored.close);
    EXPECT_EQ(model.fields().engineIndex, 0);
    const TConnectionQ9 defaults;
    EXPECT_TRUE(defaults.Embedded);
    EXPECT_EQ(defaults.Protocol, QStringLiteral("firebird-2.0"));
    // The store keeps the bare file name. The loaded DataBaseName is the full path under the user
    // data directory.
    EXPECT_EQ(q9::core::SettingsStore::user().text(QStringLiteral("DataBase/DataBaseName")),
              QStringLiteral("velmar.fdb"));
}
