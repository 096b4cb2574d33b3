#pragma once

#include "db/schema/databasecreator.h"
#include "support/testenv.h"

#include <QString>
#include <gtest/gtest.h>
#include <memory>

namespace q9::db {
class TConnectionMonitor;
class TdmMain;
}

namespace q9::test {

// The engine a database test runs on: VQ9_TEST_ENGINE = embedded | fbserver | mariadb.
enum class TestEngine { Embedded, FbServer, MariaDb };

TestEngine testEngineFromEnv();
QString testEngineName(TestEngine engine);

// A new, empty database with the whole schema, reached the way the program
// reaches it: connection settings in the (isolated) user store, then a data
// module. The database is dropped again at the end.
class TestDatabase
{
public:
    enum class Content { Schema, Empty };

    explicit TestDatabase(TestEngine engine = testEngineFromEnv(), Content content = Content::Schema);
    ~TestDatabase();
    TestDatabase(const TestDatabase &) = delete;
    TestDatabase &operator=(const TestDatabase &) = delete;

    // Empty when ready. skipped() tells a missing server set-up from a fault.
    QString error() const { return m_error; }
    bool skipped() const { return m_skipped; }
    bool ready() const { return m_error.isEmpty(); }

    TestEngine engine() const { return m_engine; }
    TestEnv &env() { return m_env; }
    db::TConnectionMonitor &monitor() { return *m_monitor; }
    db::TdmMain &dm() { return *m_dm; }
    // Another data module on the same database (for another thread).
    std::unique_ptr<db::TdmMain> newDataModule();

    // Stops or starts this engine's server through the services script;
    // false for the embedded engine or when the script fails.
    bool stopServer();
    bool startServer();

private:
    void setUp();
    bool runServices(const char *action);

    TestEngine m_engine;
    Content m_content = Content::Schema;
    TestEnv m_env;
    std::unique_ptr<db::TConnectionMonitor> m_monitor;
    std::unique_ptr<db::TdmMain> m_dm;
    db::FirebirdTarget m_firebird;
    db::MySqlServer m_mysql;
    QString m_mysqlName;
    bool m_created = false;
    bool m_skipped = false;
    QString m_error;
};

// Base for database tests: a fresh database per test, skipped when the
// engine's server is not configured (failed instead when servers are required).
class DatabaseTest : public ::testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override { m_db.reset(); }

    TestDatabase &database() { return *m_db; }
    db::TdmMain &dm() { return m_db->dm(); }

private:
    std::unique_ptr<TestDatabase> m_db;
};

} // namespace q9::test
