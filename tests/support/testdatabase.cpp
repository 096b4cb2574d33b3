/*
 * Builds a throwaway database for the database tests on the engine named by VQ9_TEST_ENGINE: an
 * embedded Firebird file inside the test environment, or a uniquely named database on a Firebird
 * or MariaDB server described by VQ9_* variables. Setup creates the database, writes the
 * connection settings, connects a data module through a connection monitor and, unless the content
 * is Empty, creates the schema. A failing step records m_error and stops the later ones, and
 * missing server variables mark the run as skipped instead. The destructor closes the data module
 * and drops what was created, and stopServer and startServer run an external services script so
 * tests can take the server away.
 */
#include "support/testdatabase.h"

#include "db/schema/schema.h"
#include "db/tconnectionmonitor.h"
#include "db/tconnectionq9.h"
#include "db/tdmmain.h"

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QSqlDatabase>
#include <QTcpSocket>
#include <QThread>

namespace q9::test {

namespace {

QString variable(const char *name)
{
    return qEnvironmentVariable(name);
}

QString uniqueName()
{
    // The process id keeps parallel test processes apart and the random part, below 2^30, keeps
    // databases within one process apart.
    return QStringLiteral("q9test_%1_%2")
        .arg(QCoreApplication::applicationPid())
        .arg(QRandomGenerator::global()->bounded(1u << 30));
}

} // namespace

TestEngine testEngineFromEnv()
{
    // Case and surrounding spaces are ignored, so " MariaDB " selects MariaDb; anything unset or
    // unknown falls back to Embedded.
    const QString name = variable("VQ9_TEST_ENGINE").trimmed().toLower();
    if (name == QLatin1String("fbserver"))
        return TestEngine::FbServer;
    if (name == QLatin1String("mariadb"))
        return TestEngine::MariaDb;
    return TestEngine::Embedded;
}

QString testEngineName(TestEngine engine)
{
    switch (engine) {
    case TestEngine::Embedded: return QStringLiteral("embedded");
    case TestEngine::FbServer: return QStringLiteral("fbserver");
    case TestEngine::MariaDb: return QStringLiteral("mariadb");
    }
    return {};
}

TestDatabase::TestDatabase(TestEngine engine, Content content) : m_engine(engine), m_content(content)
{
    setUp();
}

void TestDatabase::setUp()
{
    db::TConnectionCfg cfg;
    cfg.Local = true;
    switch (m_engine) {
    case TestEngine::Embedded:
        m_firebird.path = m_env.userDataDir() + QStringLiteral("test.fdb");
        cfg.Embedded = true;
        cfg.Protocol = db::TConnectionQ9::kDefaultProtocol;
        cfg.DataBaseName = m_firebird.path;
        cfg.UserName = QStringLiteral("SYSDBA");
        break;
    case TestEngine::FbServer: {
        const QString dir = variable("VQ9_FBSERVER_DIR");
        m_firebird.host = variable("VQ9_FBSERVER_HOST");
        m_firebird.port = variable("VQ9_FBSERVER_PORT").toInt();
        m_firebird.user = variable("VQ9_FBSERVER_USER");
        m_firebird.password = variable("VQ9_FBSERVER_PASSWORD");
        // toInt gives 0 for an unset or non-numeric port, so port <= 0 also catches those.
        if (dir.isEmpty() || m_firebird.host.isEmpty() || m_firebird.port <= 0) {
            m_skipped = true;
            m_error = QStringLiteral("VQ9_FBSERVER_* variables are not set");
            return;
        }
        m_firebird.path = dir + QLatin1Char('/') + uniqueName() + QStringLiteral(".fdb");
        cfg.Protocol = db::TConnectionQ9::kDefaultProtocol;
        cfg.DataBaseName = m_firebird.path;
        // The Firebird server address is written host/port, while MariaDB below uses host:port.
        cfg.IPServidor = m_firebird.host + QLatin1Char('/') + QString::number(m_firebird.port);
        cfg.UserName = m_firebird.user;
        cfg.Password = m_firebird.password;
        break;
    }
    case TestEngine::MariaDb:
        m_mysql.host = variable("VQ9_MARIADB_HOST");
        m_mysql.port = variable("VQ9_MARIADB_PORT").toInt();
        m_mysql.user = variable("VQ9_MARIADB_USER");
        m_mysql.password = variable("VQ9_MARIADB_PASSWORD");
        if (m_mysql.host.isEmpty() || m_mysql.port <= 0 || m_mysql.user.isEmpty()) {
            m_skipped = true;
            m_error = QStringLiteral("VQ9_MARIADB_* variables are not set");
            return;
        }
        m_mysqlName = uniqueName();
        cfg.Protocol = QStringLiteral("mysql-5");
        cfg.DataBaseName = m_mysqlName;
        cfg.IPServidor = m_mysql.host + QLatin1Char(':') + QString::number(m_mysql.port);
        cfg.UserName = m_mysql.user;
        cfg.Password = m_mysql.password;
        break;
    }

    const db::DbResult created = m_engine == TestEngine::MariaDb
                                     ? db::DatabaseCreator::createMySql(m_mysql, m_mysqlName)
                                     : db::DatabaseCreator::createFirebird(m_firebird);
    if (!created) {
        m_error = QStringLiteral("cannot create the %1 database: %2")
                      .arg(testEngineName(m_engine), created.error);
        return;
    }
    // Set as soon as the database exists, so the destructor drops it even when a later step fails.
    m_created = true;
    if (!db::TConnectionQ9::WriteSettings(cfg)) {
        m_error = QStringLiteral("cannot write the connection settings");
        return;
    }

    m_monitor = std::make_unique<db::TConnectionMonitor>();
    m_dm = std::make_unique<db::TdmMain>(*m_monitor);
    const db::DbResult connected = m_dm->Connect();
    if (!connected) {
        m_error = QStringLiteral("cannot connect: ") + connected.error;
        return;
    }
    if (m_content == Content::Empty)
        return;
    QSqlDatabase connection = m_dm->database();
    const db::DbResult schema = db::Schema::create(connection, m_dm->engineKind());
    if (!schema)
        m_error = QStringLiteral("cannot create the schema: %1 (%2)").arg(schema.error,
                                                                          schema.statement);
}

TestDatabase::~TestDatabase()
{
    // The connection must close before the database is dropped or deleted.
    m_dm.reset(); // closes the connection before the database goes
    if (!m_created)
        return;
    // If dropping an embedded database fails, its file is removed directly; a server-side Firebird
    // file is left in place.
    if (m_engine == TestEngine::MariaDb)
        db::DatabaseCreator::dropMySql(m_mysql, m_mysqlName);
    else if (!db::DatabaseCreator::dropFirebird(m_firebird) && m_engine == TestEngine::Embedded)
        QFile::remove(m_firebird.path);
}

std::unique_ptr<db::TdmMain> TestDatabase::newDataModule()
{
    // Each new data module shares the fixture's connection monitor.
    return std::make_unique<db::TdmMain>(*m_monitor);
}

bool TestDatabase::runServices(const char *action)
{
    const QString script = variable("VQ9_SERVICES_SCRIPT");
    // There is nothing to stop or start for the embedded engine, so it reports failure, as a
    // missing script does.
    if (script.isEmpty() || m_engine == TestEngine::Embedded)
        return false;
    const QString server = m_engine == TestEngine::MariaDb ? QStringLiteral("mariadb")
                                                           : QStringLiteral("firebird");
    QProcess process;
    process.start(QStringLiteral("bash"), {script, QLatin1String(action), server});
    // Success needs the script to finish within 120 s with a normal exit and code 0.
    return process.waitForFinished(120000) && process.exitStatus() == QProcess::NormalExit
           && process.exitCode() == 0;
}

// True while something accepts connections on the engine's port.
static bool listening(const QString &host, int port)
{
    QTcpSocket socket;
    socket.connectToHost(host, quint16(port));
    return socket.waitForConnected(1000);
}

bool TestDatabase::stopServer()
{
    if (!runServices("stop"))
        return false;
    // The script stops the server it started; one started some other way
    // keeps listening, and the test would prove nothing.
    const QString host = m_engine == TestEngine::MariaDb ? m_mysql.host : m_firebird.host;
    const int port = m_engine == TestEngine::MariaDb ? m_mysql.port : m_firebird.port;
    // Polls up to 50 times with a 200 ms pause, besides up to 1 s per connection attempt, before
    // deciding the server is still up.
    for (int i = 0; i < 50; ++i) {
        if (!listening(host, port))
            return true;
        QThread::msleep(200);
    }
    return false;
}

bool TestDatabase::startServer()
{
    return runServices("start");
}

void DatabaseTest::SetUp()
{
    m_db = std::make_unique<TestDatabase>();
    if (m_db->ready())
        return;
    const std::string why = m_db->error().toStdString();
    // Only missing server variables can turn into a skip, and then only when serversRequired() is
    // false; a creation, connection or schema error always fails.
    const bool skip = m_db->skipped() && !serversRequired();
    m_db.reset();
    if (skip)
        GTEST_SKIP() << why;
    // GTEST_SKIP returns from SetUp, so this is reached only when the run is not skipped.
    FAIL() << why;
}

} // namespace q9::test
