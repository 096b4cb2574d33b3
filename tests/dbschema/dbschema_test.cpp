#include "db/enginekind.h"
#include "db/schema/databasecreator.h"
#include "support/testenv.h"

#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QUuid>

#include <gtest/gtest.h>

#include <optional>

using namespace q9::db;

namespace {

QString env(const char *name)
{
    return qEnvironmentVariable(name);
}

QString engineName()
{
    const QString engine = env("VQ9_TEST_ENGINE");
    return engine.isEmpty() ? QStringLiteral("embedded") : engine;
}

// A fresh, empty database on the engine the run was registered for, open
// through Qt Sql; dropped again at the end.
class FreshDatabase
{
public:
    // Empty when the engine's server is not configured.
    static QString missingServer()
    {
        const QString engine = engineName();
        if (engine == QLatin1String("fbserver") && env("VQ9_FBSERVER_HOST").isEmpty())
            return QStringLiteral("VQ9_FBSERVER_* not set");
        if (engine == QLatin1String("mariadb") && env("VQ9_MARIADB_HOST").isEmpty())
            return QStringLiteral("VQ9_MARIADB_* not set");
        return {};
    }

    explicit FreshDatabase(const q9::test::TestEnv &testEnv)
        : m_connection(QStringLiteral("dbschema-") + QUuid::createUuid().toString(QUuid::Id128))
    {
        const QString engine = engineName();
        const QString unique = QStringLiteral("vq9_schema_")
                               + QUuid::createUuid().toString(QUuid::Id128).left(12);
        if (engine == QLatin1String("mariadb")) {
            m_kind = EngineKind::dbMySQL;
            m_mysql = MySqlServer{env("VQ9_MARIADB_HOST"), env("VQ9_MARIADB_PORT").toInt(),
                                  env("VQ9_MARIADB_USER"), env("VQ9_MARIADB_PASSWORD")};
            m_mysqlName = unique;
            m_created = DatabaseCreator::createMySql(*m_mysql, unique);
            if (!m_created)
                return;
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QMYSQL"), m_connection);
            db.setHostName(m_mysql->host);
            db.setPort(m_mysql->port);
            db.setUserName(m_mysql->user);
            db.setPassword(m_mysql->password);
            db.setDatabaseName(unique);
            db.setConnectOptions(QStringLiteral("MYSQL_OPT_RECONNECT=0"));
            m_openError = db.open() ? QString() : db.lastError().text();
            if (m_openError.isEmpty()) {
                QSqlQuery(db).exec(QStringLiteral("SET NAMES utf8mb4"));
            }
            return;
        }
        m_kind = EngineKind::dbFirebird;
        FirebirdTarget target;
        if (engine == QLatin1String("fbserver")) {
            target.host = env("VQ9_FBSERVER_HOST");
            target.port = env("VQ9_FBSERVER_PORT").toInt();
            target.user = env("VQ9_FBSERVER_USER");
            target.password = env("VQ9_FBSERVER_PASSWORD");
            target.path = env("VQ9_FBSERVER_DIR") + QLatin1Char('/') + unique + QStringLiteral(".fdb");
        } else {
            target.path = testEnv.userDataDir() + QStringLiteral("velmar.fdb");
        }
        m_firebird = target;
        m_created = DatabaseCreator::createFirebird(target);
        if (!m_created)
            return;
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QIBASE"), m_connection);
        db.setDatabaseName(DatabaseCreator::firebirdConnectString(target));
        db.setUserName(target.user);
        db.setPassword(target.password);
        db.setConnectOptions(QStringLiteral("ISC_DPB_LC_CTYPE=UTF8"));
        m_openError = db.open() ? QString() : db.lastError().text();
    }

    ~FreshDatabase()
    {
        {
            QSqlDatabase db = QSqlDatabase::database(m_connection, false);
            if (db.isValid())
                db.close();
        }
        QSqlDatabase::removeDatabase(m_connection);
        if (!m_created)
            return;
        if (m_firebird)
            DatabaseCreator::dropFirebird(*m_firebird);
        if (m_mysql)
            DatabaseCreator::dropMySql(*m_mysql, m_mysqlName);
    }

    bool ready() const { return m_created.ok && m_openError.isEmpty(); }
    QString error() const { return m_created.ok ? m_openError : m_created.error; }
    QSqlDatabase db() const { return QSqlDatabase::database(m_connection, false); }
    EngineKind kind() const { return m_kind; }
    const std::optional<FirebirdTarget> &firebird() const { return m_firebird; }
    const std::optional<MySqlServer> &mysql() const { return m_mysql; }

private:
    QString m_connection;
    EngineKind m_kind = EngineKind::dbFirebird;
    DbResult m_created;
    QString m_openError;
    std::optional<FirebirdTarget> m_firebird;
    std::optional<MySqlServer> m_mysql;
    QString m_mysqlName;
};

class DbSchema : public ::testing::Test
{
protected:
    void SetUp() override
    {
        const QString missing = FreshDatabase::missingServer();
        if (!missing.isEmpty()) {
            if (q9::test::serversRequired())
                FAIL() << qPrintable(missing);
            GTEST_SKIP() << qPrintable(missing);
        }
        m_db.emplace(m_env);
        ASSERT_TRUE(m_db->ready()) << qPrintable(m_db->error());
    }

    q9::test::TestEnv m_env;
    std::optional<FreshDatabase> m_db;
};

} // namespace

TEST_F(DbSchema, CreatorMakesAnEmptyDatabaseThatRefusesASecondCreate)
{
    QSqlQuery query(m_db->db());
    ASSERT_TRUE(query.exec(m_db->kind() == EngineKind::dbFirebird
                               ? QStringLiteral("SELECT 1 FROM RDB$DATABASE")
                               : QStringLiteral("SELECT 1")))
        << qPrintable(query.lastError().text());
    ASSERT_TRUE(query.next());
    EXPECT_EQ(query.value(0).toInt(), 1);

    if (m_db->firebird()) {
        const DbResult again = DatabaseCreator::createFirebird(*m_db->firebird());
        EXPECT_FALSE(again.ok);
        EXPECT_FALSE(again.error.isEmpty());
        if (m_db->firebird()->host.isEmpty())
            EXPECT_TRUE(QFileInfo::exists(m_db->firebird()->path));
    } else {
        QSqlQuery names(m_db->db());
        ASSERT_TRUE(names.exec(QStringLiteral("SELECT DATABASE()")));
        ASSERT_TRUE(names.next());
        const DbResult again = DatabaseCreator::createMySql(*m_db->mysql(), names.value(0).toString());
        EXPECT_FALSE(again.ok);
        EXPECT_FALSE(again.error.isEmpty());
    }
}

TEST(DatabaseCreator, RejectsTargetsThatCannotBeQuotedSafely)
{
    struct Case { FirebirdTarget target; bool valid; };
    const Case cases[] = {
        {{{}, 3050, QStringLiteral("/data/velmar.fdb"), QStringLiteral("SYSDBA"), {}}, true},
        {{{}, 3050, QStringLiteral("/data/D'Ávila/velmar.fdb"), QStringLiteral("SYSDBA"), {}}, true},
        {{{}, 3050, QString(), QStringLiteral("SYSDBA"), {}}, false},
        {{{}, 3050, QStringLiteral("evil:/etc/x.fdb"), QStringLiteral("SYSDBA"), {}}, false},
        {{{}, 3050, QStringLiteral("/a\nb.fdb"), QStringLiteral("SYSDBA"), {}}, false},
        {{QStringLiteral("127.0.0.1"), 3050, QStringLiteral("/srv/v.fdb"), QStringLiteral("SYSDBA"), QStringLiteral("p'w")}, true},
        {{QStringLiteral("127.0.0.1"), 0, QStringLiteral("/srv/v.fdb"), QStringLiteral("SYSDBA"), {}}, false},
        {{QStringLiteral("host name"), 3050, QStringLiteral("/srv/v.fdb"), QStringLiteral("SYSDBA"), {}}, false},
        {{QStringLiteral("127.0.0.1"), 3050, QStringLiteral("/srv/v.fdb"), QStringLiteral("SYS' OR"), {}}, false},
    };
    for (const Case &c : cases) {
        QString error;
        const QString sql = DatabaseCreator::createDatabaseStatement(c.target, &error);
        EXPECT_EQ(!sql.isEmpty(), c.valid) << qPrintable(c.target.path) << " " << qPrintable(error);
        EXPECT_EQ(error.isEmpty(), c.valid);
    }
    FirebirdTarget quotes{QStringLiteral("127.0.0.1"), 3051, QStringLiteral("/srv/D'Ávila.fdb"),
                          QStringLiteral("SYSDBA"), QStringLiteral("p'w")};
    EXPECT_EQ(DatabaseCreator::createDatabaseStatement(quotes),
              QStringLiteral("CREATE DATABASE '127.0.0.1/3051:/srv/D''Ávila.fdb' USER 'SYSDBA' "
                             "PASSWORD 'p''w' PAGE_SIZE 8192 DEFAULT CHARACTER SET UTF8"));

    for (const QString &name : {QStringLiteral("vq9"), QStringLiteral("A_1"), QString(64, QLatin1Char('x'))})
        EXPECT_TRUE(DatabaseCreator::isValidMySqlName(name)) << qPrintable(name);
    for (const QString &name : {QString(), QStringLiteral("a-b"), QStringLiteral("a`b"),
                                QStringLiteral("x; DROP"), QString(65, QLatin1Char('x'))})
        EXPECT_FALSE(DatabaseCreator::isValidMySqlName(name)) << qPrintable(name);
    EXPECT_FALSE(DatabaseCreator::createMySql(MySqlServer{}, QStringLiteral("bad name")).ok);
}
