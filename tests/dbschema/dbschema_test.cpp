/*
 * Tests the schema descriptor (Schema) and database creation (DatabaseCreator) against a real
 * engine. VQ9_TEST_ENGINE picks embedded Firebird by default, "fbserver" or "mariadb", and the
 * server engines read their host and login from VQ9_* variables. FreshDatabase creates a uniquely
 * named empty database, opens it under a unique Qt Sql connection name, and closes and drops it in
 * its destructor. DbSchema builds one per test, or skips or fails when the server is not
 * configured. DbSchemaCreated also runs Schema::create and adds bound-value helpers. The
 * SchemaDescriptor and DatabaseCreator tests check generated text and need no database.
 */
#include "db/enginekind.h"
#include "db/mariadbtext.h"
#include "db/schema/databasecreator.h"
#include "db/schema/schema.h"
#include "support/testenv.h"

#include <QDate>
#include <QDateTime>
#include <QFileInfo>
#include <QSet>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlField>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTime>
#include <QUuid>

#include <gtest/gtest.h>

#include <optional>

using namespace q9::db;

namespace {

QString env(const char *name)
{
    // An unset variable gives an empty string.
    return qEnvironmentVariable(name);
}

QString engineName()
{
    const QString engine = env("VQ9_TEST_ENGINE");
    // An unset or empty VQ9_TEST_ENGINE means the embedded engine.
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
        // Only the host variable decides whether a server counts as configured. Embedded never
        // needs one.
        const QString engine = engineName();
        if (engine == QLatin1String("fbserver") && env("VQ9_FBSERVER_HOST").isEmpty())
            return QStringLiteral("VQ9_FBSERVER_* not set");
        if (engine == QLatin1String("mariadb") && env("VQ9_MARIADB_HOST").isEmpty())
            return QStringLiteral("VQ9_MARIADB_* not set");
        return {};
    }

    // The UUID in the connection name keeps each instance's Qt Sql connection apart.
    explicit FreshDatabase(const q9::test::TestEnv &testEnv)
        : m_connection(QStringLiteral("dbschema-") + QUuid::createUuid().toString(QUuid::Id128))
    {
        const QString engine = engineName();
        // Id128 gives 32 hex digits with no braces or dashes. Twelve of them after "vq9_schema_"
        // make a database name that is unique per run and valid for MySQL.
        const QString unique = QStringLiteral("vq9_schema_")
                               + QUuid::createUuid().toString(QUuid::Id128).left(12);
        if (engine == QLatin1String("mariadb")) {
            m_kind = EngineKind::dbMySQL;
            m_mysql = MySqlServer{env("VQ9_MARIADB_HOST"), env("VQ9_MARIADB_PORT").toInt(),
                                  env("VQ9_MARIADB_USER"), env("VQ9_MARIADB_PASSWORD")};
            m_mysqlName = unique;
            // The database is created before connecting. On failure m_created keeps the error, and
            // no connection is added.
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
                // Sets the session character set so accents and four-byte characters reach the
                // server unchanged.
                QSqlQuery(db).exec(QStringLiteral("SET NAMES utf8mb4"));
            }
            return;
        }
        m_kind = EngineKind::dbFirebird;
        // The host stays empty for the embedded engine, which the tests later use to tell it from
        // a server.
        FirebirdTarget target;
        if (engine == QLatin1String("fbserver")) {
            target.host = env("VQ9_FBSERVER_HOST");
            target.port = env("VQ9_FBSERVER_PORT").toInt();
            target.user = env("VQ9_FBSERVER_USER");
            target.password = env("VQ9_FBSERVER_PASSWORD");
            // On a server the file goes under VQ9_FBSERVER_DIR with the unique name.
            target.path = env("VQ9_FBSERVER_DIR") + QLatin1Char('/') + unique + QStringLiteral(".fdb");
        } else {
            // The embedded file has a fixed name inside the test environment's user data
            // directory.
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
        // Opens with UTF8 as the connection character set.
        db.setConnectOptions(QStringLiteral("ISC_DPB_LC_CTYPE=UTF8"));
        m_openError = db.open() ? QString() : db.lastError().text();
    }

    ~FreshDatabase()
    {
        {
            // Inner scope: this handle must be released before removeDatabase, which Qt warns
            // about while a handle to the connection is still alive.
            QSqlDatabase db = QSqlDatabase::database(m_connection, false);
            if (db.isValid())
                db.close();
        }
        QSqlDatabase::removeDatabase(m_connection);
        // Only a database this instance created is dropped.
        if (!m_created)
            return;
        if (m_firebird)
            DatabaseCreator::dropFirebird(*m_firebird);
        if (m_mysql)
            DatabaseCreator::dropMySql(*m_mysql, m_mysqlName);
    }

    bool ready() const { return m_created.ok && m_openError.isEmpty(); }
    // A creation error takes priority, because no open was attempted after one.
    QString error() const { return m_created.ok ? m_openError : m_created.error; }
    // False asks Qt not to open the connection when it is fetched.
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
            // When servers are required, a missing configuration fails the test instead of
            // skipping it.
            if (q9::test::serversRequired())
                FAIL() << qPrintable(missing);
            GTEST_SKIP() << qPrintable(missing);
        }
        // Built only after the configuration check, so a skipped test creates no database.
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
    // A minimal query on each engine. RDB$DATABASE is Firebird's one-row system table.
    ASSERT_TRUE(query.exec(m_db->kind() == EngineKind::dbFirebird
                               ? QStringLiteral("SELECT 1 FROM RDB$DATABASE")
                               : QStringLiteral("SELECT 1")))
        << qPrintable(query.lastError().text());
    ASSERT_TRUE(query.next());
    EXPECT_EQ(query.value(0).toInt(), 1);

    if (m_db->firebird()) {
        // Creating again on the same target must fail with a message.
        const DbResult again = DatabaseCreator::createFirebird(*m_db->firebird());
        EXPECT_FALSE(again.ok);
        EXPECT_FALSE(again.error.isEmpty());
        if (m_db->firebird()->host.isEmpty()) {
            // For embedded targets the refused second create must leave the existing file in
            // place.
            EXPECT_TRUE(QFileInfo::exists(m_db->firebird()->path));
        }
    } else {
        QSqlQuery names(m_db->db());
        ASSERT_TRUE(names.exec(QStringLiteral("SELECT DATABASE()")));
        ASSERT_TRUE(names.next());
        // The current database name comes from the server, so the second create aims at exactly
        // the same database.
        const DbResult again = DatabaseCreator::createMySql(*m_db->mysql(), names.value(0).toString());
        EXPECT_FALSE(again.ok);
        EXPECT_FALSE(again.error.isEmpty());
    }
}

TEST_F(DbSchema, FirebirdCreateAndDropHandleQuotesAndAccentsInThePath)
{
    if (!m_db->firebird())
        GTEST_SKIP() << "Firebird only";
    FirebirdTarget target = *m_db->firebird();
    // Embedded files go under the test root. A server needs a path in its own directory.
    const QString folder = target.host.isEmpty() ? m_env.root() : env("VQ9_FBSERVER_DIR") + QLatin1Char('/');
    // A quote, an accent, a semicolon, a percent sign and spaces in the file name test the quoting
    // in create and drop.
    target.path = folder + QStringLiteral("D'Ávila; 100% ç ") + QUuid::createUuid().toString(QUuid::Id128) + QStringLiteral(".fdb");
    const DbResult created = DatabaseCreator::createFirebird(target);
    ASSERT_TRUE(created.ok) << qPrintable(created.error);
    EXPECT_TRUE(QFileInfo::exists(target.path));

    const DbResult dropped = DatabaseCreator::dropFirebird(target);
    EXPECT_TRUE(dropped.ok) << qPrintable(dropped.error);
    EXPECT_FALSE(QFileInfo::exists(target.path));
    // A second drop fails because the file is already gone.
    EXPECT_FALSE(DatabaseCreator::dropFirebird(target).ok);
}

TEST(DatabaseCreator, RejectsTargetsThatCannotBeQuotedSafely)
{
    struct Case { FirebirdTarget target; bool valid; };
    // Fields are host, port, path, user and password, in that order. The invalid cases are an
    // empty path, a colon in a hostless path, a newline, port 0 with a host, a space in the host
    // and a quote in the user. A quote in the path or password is allowed.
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
        // A statement comes back exactly when the target is valid, and an error text exactly when
        // it is not.
        EXPECT_EQ(!sql.isEmpty(), c.valid) << qPrintable(c.target.path) << " " << qPrintable(error);
        EXPECT_EQ(error.isEmpty(), c.valid);
    }
    FirebirdTarget quotes{QStringLiteral("127.0.0.1"), 3051, QStringLiteral("/srv/D'Ávila.fdb"),
                          QStringLiteral("SYSDBA"), QStringLiteral("p'w")};
    // Shows the "host/port:path" form, doubled single quotes, page size 8192 and the UTF8 default
    // character set.
    EXPECT_EQ(DatabaseCreator::createDatabaseStatement(quotes),
              QStringLiteral("CREATE DATABASE '127.0.0.1/3051:/srv/D''Ávila.fdb' USER 'SYSDBA' "
                             "PASSWORD 'p''w' PAGE_SIZE 8192 DEFAULT CHARACTER SET UTF8"));

    // Names of letters, digits and underscores pass up to 64 characters. A 65-character name
    // fails.
    for (const QString &name : {QStringLiteral("vq9"), QStringLiteral("A_1"), QString(64, QLatin1Char('x'))})
        EXPECT_TRUE(DatabaseCreator::isValidMySqlName(name)) << qPrintable(name);
    for (const QString &name : {QString(), QStringLiteral("a-b"), QStringLiteral("a`b"),
                                QStringLiteral("x; DROP"), QString(65, QLatin1Char('x'))})
        EXPECT_FALSE(DatabaseCreator::isValidMySqlName(name)) << qPrintable(name);
    // The bad name makes createMySql fail even with an empty server description.
    EXPECT_FALSE(DatabaseCreator::createMySql(MySqlServer{}, QStringLiteral("bad name")).ok);
}

namespace {

// A database with the schema in place.
class DbSchemaCreated : public DbSchema
{
protected:
    void SetUp() override
    {
        DbSchema::SetUp();
        // A fatal assertion in the base SetUp only returns from that function, so this one has to
        // check and stop as well.
        if (IsSkipped() || HasFatalFailure())
            return;
        m_sql = m_db->db();
        const DbResult created = Schema::create(m_sql, m_db->kind());
        // The failing statement is printed with the error.
        ASSERT_TRUE(created.ok) << qPrintable(created.error) << "\n" << qPrintable(created.statement);
    }

    bool firebird() const { return m_db->kind() == EngineKind::dbFirebird; }

    // Runs one statement with bound values; returns the error text, empty on success.
    QString exec(const QString &sql, const QVariantList &values = {})
    {
        QSqlQuery query(m_sql);
        if (!query.prepare(sql))
            return query.lastError().text() + QStringLiteral(" [prepare]");
        for (const QVariant &v : values)
            query.addBindValue(v);
        return query.exec() ? QString() : query.lastError().text();
    }

    // Reads every column of every row into QVariants. Failures are recorded with EXPECT, and
    // whatever rows came back are returned.
    QList<QVariantList> rows(const QString &sql, const QVariantList &values = {})
    {
        QSqlQuery query(m_sql);
        query.setForwardOnly(true);
        if (m_sql.driverName() == QLatin1String("QMYSQL")) {
            // As the program reads MariaDB: values inlined, text protocol.
            const QString text = q9::db::MariaDbText::inlineValues(sql, values);
            EXPECT_TRUE(query.exec(text)) << qPrintable(query.lastError().text()) << " " << qPrintable(text);
        } else {
            EXPECT_TRUE(query.prepare(sql)) << qPrintable(query.lastError().text()) << " " << qPrintable(sql);
            for (const QVariant &v : values)
                query.addBindValue(v);
            EXPECT_TRUE(query.exec()) << qPrintable(query.lastError().text()) << " " << qPrintable(sql);
        }
        QList<QVariantList> result;
        while (query.next()) {
            QVariantList row;
            for (int i = 0; i < query.record().count(); ++i)
                row << query.value(i);
            result << row;
        }
        return result;
    }

    // INSERT INTO table (columns) VALUES (?, ...)
    QString insert(const QString &table, const QStringList &columns, const QVariantList &values)
    {
        // One placeholder per column. The values are bound in order, so both lists must have the
        // same length.
        QStringList marks;
        for (qsizetype i = 0; i < columns.size(); ++i)
            marks << QStringLiteral("?");
        return exec(QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                        .arg(table, columns.join(QStringLiteral(", ")), marks.join(QStringLiteral(", "))),
                    values);
    }

    QSqlDatabase m_sql;
};

// A non-null value of each column type, used to fill required columns. Any type not listed gives a
// null QVariant.
QVariant sampleValue(const ColumnDef &column)
{
    switch (column.type) {
    case ColumnType::Integer:
    case ColumnType::SmallInt:
        return 1;
    case ColumnType::VarChar:
        return QStringLiteral("1");
    case ColumnType::Date:
        return QDate(2024, 3, 14);
    case ColumnType::Time:
        return QTime(8, 5);
    case ColumnType::Timestamp:
        return QDateTime(QDate(2024, 3, 14), QTime(8, 5, 9));
    case ColumnType::Blob:
        return QByteArray("\x01\x02", 2);
    }
    return {};
}

// Which Qt value types count as each schema type. Integers may come back as Int, Short, UInt or
// LongLong depending on the driver.
bool typeMatches(ColumnType type, QMetaType::Type actual, EngineKind kind)
{
    switch (type) {
    case ColumnType::Integer:
    case ColumnType::SmallInt:
        return actual == QMetaType::Int || actual == QMetaType::Short || actual == QMetaType::UInt
               || actual == QMetaType::LongLong;
    case ColumnType::VarChar:
        return actual == QMetaType::QString;
    case ColumnType::Date:
        return actual == QMetaType::QDate;
    case ColumnType::Time:
        // QMYSQL hands TIME out as text: a MySQL TIME may exceed 24 hours.
        return actual == QMetaType::QTime
               || (kind == EngineKind::dbMySQL && actual == QMetaType::QString);
    case ColumnType::Timestamp:
        return actual == QMetaType::QDateTime;
    case ColumnType::Blob:
        return actual == QMetaType::QByteArray;
    }
    return false;
}

} // namespace

TEST(SchemaDescriptor, HoldsTheTablesWithConventionalNamesAndKeys)
{
    // KV00..KV40, then the record store's state (stored sequences, committed
    // output file sizes).
    QStringList expected;
    // 0 through 42 inclusive: 43 names, KV00 to KV42, zero-padded to two digits.
    for (int i = 0; i <= 42; ++i)
        expected << QStringLiteral("KV%1").arg(i, 2, 10, QLatin1Char('0'));
    EXPECT_EQ(Schema::tableNames(), expected);

    for (const TableDef &t : Schema::tables()) {
        QSet<QString> seen;
        for (const ColumnDef &c : t.columns) {
            EXPECT_TRUE(c.name.startsWith(t.name + QLatin1Char('_'))) << qPrintable(c.name);
            EXPECT_FALSE(seen.contains(c.name)) << "duplicate " << qPrintable(c.name);
            seen.insert(c.name);
            // A VarChar column has a positive length and no other column has one.
            EXPECT_EQ(c.type == ColumnType::VarChar, c.length > 0) << qPrintable(c.name);
            // Every AT column is its table's key, and every key is AT_COD.
            EXPECT_EQ(c.name.mid(5, 3) == QLatin1String("AT_"), c.name == t.keyColumn())
                << qPrintable(c.name);
        }
        // A table with a key lists it first, as NOT NULL.
        if (t.hasKey()) {
            ASSERT_FALSE(t.columns.isEmpty());
            EXPECT_EQ(t.columns.first().name, t.keyColumn());
            EXPECT_TRUE(t.columns.first().notNull);
        }
    }
    // These three tables consist of their key column alone.
    for (const char *name : {"KV30", "KV31", "KV35"}) {
        ASSERT_NE(Schema::table(QLatin1String(name)), nullptr);
        EXPECT_EQ(Schema::table(QLatin1String(name))->columns.size(), 1) << name;
    }
    for (const char *name : {"KV00", "KV24", "KV26", "KV28", "KV32", "KV38", "KV40"})
        EXPECT_FALSE(Schema::table(QLatin1String(name))->hasKey()) << name;
    EXPECT_EQ(Schema::table(QStringLiteral("KV27"))->keyKind, KeyKind::Generated);
    // An unknown table name gives nullptr.
    EXPECT_EQ(Schema::table(QStringLiteral("kv99")), nullptr);
}

TEST(SchemaDescriptor, WritesTheFirebirdKeyObjectsAndMariaDbAutoIncrement)
{
    // Shows the naming rule: the generator is "<key>_GEN" and the trigger is "BI_<table>_<key>".
    const QStringList kv39 = Schema::createStatements(*Schema::table(QStringLiteral("KV39")),
                                                      EngineKind::dbFirebird);
    EXPECT_TRUE(kv39.contains(QStringLiteral("CREATE GENERATOR KV39_AT_COD_GEN")));
    EXPECT_TRUE(kv39.contains(QStringLiteral(
        "CREATE TRIGGER BI_KV39_KV39_AT_COD FOR KV39 ACTIVE BEFORE INSERT POSITION 0 AS BEGIN IF "
        "(NEW.KV39_AT_COD IS NULL) THEN NEW.KV39_AT_COD = GEN_ID(KV39_AT_COD_GEN, 1); END")));

    const QStringList kv27 = Schema::createStatements(*Schema::table(QStringLiteral("KV27")),
                                                      EngineKind::dbFirebird);
    EXPECT_TRUE(kv27.contains(QStringLiteral("CREATE GENERATOR KV27_AT_COD_GEN")));
    EXPECT_TRUE(kv27.contains(QStringLiteral(
        "CREATE TRIGGER BI_KV27_KV27_AT_COD FOR KV27 ACTIVE BEFORE INSERT POSITION 0 AS BEGIN IF "
        "(NEW.KV27_AT_COD IS NULL) THEN NEW.KV27_AT_COD = GEN_ID(KV27_AT_COD_GEN, 1); END")));

    // For MySQL the first statement is the CREATE TABLE itself.
    const QString mysql = Schema::createStatements(*Schema::table(QStringLiteral("KV01")),
                                                   EngineKind::dbMySQL).first();
    EXPECT_TRUE(mysql.contains(QLatin1String("KV01_AT_COD INT NOT NULL AUTO_INCREMENT")));
    EXPECT_TRUE(mysql.contains(QLatin1String("ENGINE=InnoDB")));
    EXPECT_TRUE(mysql.contains(QLatin1String("utf8mb4")));
    // An engine with no schema support yields no statements.
    EXPECT_TRUE(Schema::createStatements(EngineKind::dbMSSQL).isEmpty());

    // The fields are name, type, length, default and not-null. The default's quote comes out
    // doubled.
    ColumnDef quoted{QStringLiteral("KV99_ST_X"), ColumnType::VarChar, 10, QStringLiteral("it's"), true};
    EXPECT_EQ(Schema::columnDefinition(quoted, EngineKind::dbFirebird),
              QStringLiteral("KV99_ST_X VARCHAR(10) DEFAULT 'it''s' NOT NULL"));
}

TEST_F(DbSchemaCreated, EveryTableAndColumnExistsWithItsTypeAndNullability)
{
    EXPECT_EQ(Schema::missingTables(m_sql), QStringList());
    EXPECT_EQ(Schema::missingColumns(m_sql), QStringList());
    for (const TableDef &t : Schema::tables()) {
        // Equal column counts mean the created tables have no extra columns.
        const QSqlRecord record = m_sql.record(t.name);
        ASSERT_EQ(record.count(), t.columns.size()) << qPrintable(t.name);
        for (const ColumnDef &c : t.columns) {
            const QSqlField field = record.field(c.name);
            ASSERT_TRUE(field.isValid()) << qPrintable(c.name);
            EXPECT_TRUE(typeMatches(c.type, QMetaType::Type(field.metaType().id()), m_db->kind()))
                << qPrintable(c.name) << " is " << field.metaType().name();
            // An unknown required status would make the nullability comparison meaningless, so it
            // stops the test.
            ASSERT_NE(field.requiredStatus(), QSqlField::Unknown) << qPrintable(c.name);
            EXPECT_EQ(field.requiredStatus() == QSqlField::Required, c.notNull) << qPrintable(c.name);
        }
    }
}

TEST_F(DbSchemaCreated, ColumnsLeftOutOfAnInsertTakeTheirDefaults)
{
    struct Case
    {
        QString table;
        QStringList columns;
        QVariantList values;
        QList<QPair<QString, QVariant>> expected;
    };
    const QTime eight(8, 0);
    // Each case inserts only the given columns and then reads the listed ones, which must hold
    // their defaults.
    const QList<Case> cases{
        {"KV00", {"KV00_NR_VERSAO"}, {7076},
         {{"KV00_BL_GRAVABANCO", 1}, {"KV00_BL_GRAVATXT", 1}, {"KV00_NR_TEMPODISPLAY", 5},
          {"KV00_FL_LIBERACAOGIRO", 2}, {"KV00_BL_LARGEICONS", 1}, {"KV00_BL_FIRSTHIDE", 1},
          {"KV00_FL_ONDETECTOFF", 1}, {"KV00_ST_IDIOMA", "Portugues_Brasil.vlg"},
          {"KV00_FL_MSGUP_STYLE", 0}, {"KV00_FL_MSGDOWN_STYLE", 2}, {"KV00_NR_NIVELSECBIO", 4},
          {"KV00_NR_BIOQUALIDADE", 70}, {"KV00_BL_PASSREQUIRED", 0}}},
        {"KV01", {"KV01_NR_NUM", "KV01_ST_DESC", "KV01_ST_MAC"}, {1, "Portaria", ""},
         {{"KV01_NR_TCPPORT", 3000}, {"KV01_NR_MODELO", -1}, {"KV01_BL_CONECTADO", 1},
          {"KV01_BL_ICMP", 1}, {"KV01_BL_ATIVO", 1}, {"KV01_BL_TARVIK", 0}}},
        {"KV02", {"KV02_ST_MATRICULA", "KV02_FL_ACESSO", "KV02_DT_DENTRO"},
         {"00000000000000001234", 126, QDateTime(QDate(2024, 3, 14), QTime(8, 5, 9))},
         {{"KV02_NR_EMPRESA", 0}, {"KV02_FL_TPUSER", 0}, {"KV02_NR_HORARIO", 0},
          {"KV02_BL_BLOQENABLED", 0}, {"KV02_ST_CTRLS", ""}}},
        {"KV02", {"KV02_ST_MATRICULA", "KV02_ST_NOME", "KV02_ST_PIS", "KV02_BL_VERIFDIG"},
         {"00000000000000005678", "ANA", "000000000000", 1},
         {{"KV02_FL_ACESSO", 126}, {"KV02_BL_DENTRO", 0}}},
        {"KV06", {"KV06_NR_SEC_LEVEL"}, {0},
         {{"KV06_NR_IMG_QUALITY", 1}, {"KV06_NR_LIGHTING_CONDITION", 1}}},
        {"KV21", {"KV21_NR_TECLADO"}, {0},
         {{"KV21_ST_DIGSEL", ""}, {"KV21_ST_CTRLS", ""}, {"KV21_NR_PROC_ONLINE_TIMEOUT", 3},
          {"KV21_NR_LATENCIA_OFFLINE", 5}, {"KV21_FL_RELE5_STATUS", 0}, {"KV21_BL_FAIXA", 0}}},
        {"KV22", {"KV22_NR_EQUIP", "KV22_ST_MATRICULA"}, {1, "00000000000000001234"},
         {{"KV22_NR_CONTROLADOR", 0}, {"KV22_NR_FLAG", 0}, {"KV22_FL_ORDEM", 0},
          {"KV22_BL_EXPORTADO", 0}}},
        {"KV27", {"KV27_AT_COD"}, {1},
         {{"KV27_ST_DESC", ""}, {"KV27_NR_INDEX", 0}, {"KV27_ST_LEITORA1", ""}, {"KV27_ST_FACILITY", ""}}},
        {"KV36", {"KV36_NR_EQUIP", "KV36_ST_MAT_INI", "KV36_ST_MAT_FIM"}, {1, "1", "9"},
         {{"KV36_BL_VERDIG", 1}, {"KV36_BL_LISTADO", 1}, {"KV36_ST_RELES", ""}, {"KV36_FL_ACESSO", 0}}},
        {"KV38", {"KV38_ST_CAMINHO"}, {"/tmp"}, {{"KV38_NR_EQUIP", 0}, {"KV38_BL_NOME_DINAMICO", 1}}},
        {"KV39", {"KV39_NR_EQUIP", "KV39_HR_ENVIO"}, {1, eight},
         {{"KV39_NR_LAST_ID", -1}, {"KV39_NR_SEND", 0}, {"KV39_ST_DIAS", ""}, {"KV39_ST_FILE", ""}}},
        {"KV25", {"KV25_NR_EQUIP", "KV25_HR_COLETA"}, {1, eight}, {{"KV25_ST_DIAS", ""}}},
        {"KV17", {"KV17_ST_DESCRICAO"}, {"x"},
         {{"KV17_BL_READONLY", 0}, {"KV17_BL_NAOGIROU", 0}, {"KV17_BL_FUNCAOEXCLUSIVE", 0}}},
    };
    for (const Case &c : cases) {
        ASSERT_EQ(insert(c.table, c.columns, c.values), QString()) << qPrintable(c.table);
        QStringList names;
        for (const auto &e : c.expected)
            names << e.first;
        // The row just inserted: the one whose first given column has the given value.
        const auto found = rows(QStringLiteral("SELECT %1 FROM %2 WHERE %3 = ?")
                                    .arg(names.join(QStringLiteral(", ")), c.table, c.columns.first()),
                                {c.values.first()});
        // Exactly one match, so a first given value must not repeat within its table: the two KV02
        // cases use different registration numbers.
        ASSERT_EQ(found.size(), 1) << qPrintable(c.table);
        for (qsizetype i = 0; i < c.expected.size(); ++i) {
            const QVariant &want = c.expected[i].second;
            const QVariant &got = found.first()[i];
            // A null here means the column has no default.
            EXPECT_FALSE(got.isNull()) << qPrintable(names[i]);
            // Strings are compared as text, and everything else as integers through toLongLong, so
            // a 1 matches whatever integer type the driver returns.
            if (want.typeId() == QMetaType::QString) {
                EXPECT_EQ(got.toString(), want.toString()) << qPrintable(names[i]);
            } else {
                EXPECT_EQ(got.toLongLong(), want.toLongLong()) << qPrintable(names[i]);
            }
        }
    }
}

TEST_F(DbSchemaCreated, NotNullColumnsRefuseNull)
{
    // NULL is written as a literal: QIBASE turns a NULL bound to a NOT NULL
    // column into 0 or '' (with a warning) instead of passing it on.
    struct Case { QString table; QString columns; QString values; QVariantList bound; };
    const QList<Case> cases{
        {"KV36", "KV36_NR_EQUIP, KV36_ST_MAT_INI, KV36_ST_MAT_FIM", "?, NULL, ?", {1, "9"}},
        {"KV40", "KV40_NR_ID, KV40_NR_NUM", "?, NULL", {1}},
        {"KV01", "KV01_NR_NUM, KV01_ST_MAC", "?, NULL", {1}},
        {"KV08", "KV08_ST_DESCRICAO", "NULL", {}},
        {"KV28", "KV28_DT_DIA", "NULL", {}},
        {"KV23", "KV23_ST_MATRICULA, KV23_BN_TEMPLATE, KV23_DT_LASTEDIT", "?, NULL, ?",
         {"1", QDateTime(QDate(2024, 3, 14), QTime(8, 5))}},
        {"KV25", "KV25_NR_EQUIP, KV25_HR_COLETA", "?, NULL", {1}},
    };
    for (const Case &c : cases) {
        EXPECT_NE(exec(QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)").arg(c.table, c.columns, c.values),
                       c.bound),
                  QString())
            << qPrintable(c.table);
        // The refused insert must leave the table empty.
        EXPECT_TRUE(rows(QStringLiteral("SELECT * FROM %1").arg(c.table)).isEmpty()) << qPrintable(c.table);
    }
}

TEST_F(DbSchemaCreated, InsertsWithoutKeyGetIncreasingGeneratedKeys)
{
    for (const TableDef &t : Schema::tables()) {
        if (t.keyKind != KeyKind::Generated)
            continue;
        QStringList columns;
        QVariantList values;
        for (const ColumnDef &c : t.columns) {
            // Fills only required columns without a default, leaving out the key.
            if (c.name != t.keyColumn() && c.notNull && !c.hasDefault()) {
                columns << c.name;
                values << sampleValue(c);
            }
        }
        // Key-only tables: a NULL key asks for a generated one.
        const QString sql = columns.isEmpty()
                                ? QStringLiteral("INSERT INTO %1 (%2) VALUES (NULL)").arg(t.name, t.keyColumn())
                                : QString();
        for (int i = 0; i < 3; ++i) {
            ASSERT_EQ(sql.isEmpty() ? insert(t.name, columns, values) : exec(sql), QString())
                << qPrintable(t.name);
        }
        const auto keys = rows(QStringLiteral("SELECT %1 FROM %2 ORDER BY %1").arg(t.keyColumn(), t.name));
        ASSERT_EQ(keys.size(), 3) << qPrintable(t.name);
        // Generated keys are positive and strictly increasing across the three inserts.
        EXPECT_GT(keys[0][0].toInt(), 0) << qPrintable(t.name);
        EXPECT_LT(keys[0][0].toInt(), keys[1][0].toInt()) << qPrintable(t.name);
        EXPECT_LT(keys[1][0].toInt(), keys[2][0].toInt()) << qPrintable(t.name);

        if (firebird()) {
            // The generator and trigger carry the names other code relies on.
            const auto gen = rows(QStringLiteral("SELECT GEN_ID(%1, 0) FROM RDB$DATABASE").arg(t.generatorName()));
            ASSERT_EQ(gen.size(), 1) << qPrintable(t.generatorName());
            // The generator's current value equals the highest key it gave.
            EXPECT_EQ(gen[0][0].toInt(), keys[2][0].toInt()) << qPrintable(t.generatorName());
            const auto trigger = rows(QStringLiteral("SELECT RDB$RELATION_NAME FROM RDB$TRIGGERS WHERE RDB$TRIGGER_NAME = ?"),
                                      {t.triggerName()});
            ASSERT_EQ(trigger.size(), 1) << qPrintable(t.triggerName());
            // RDB$RELATION_NAME is a space-padded CHAR, hence the trim.
            EXPECT_EQ(trigger[0][0].toString().trimmed(), t.name);
        }
    }
}

TEST_F(DbSchemaCreated, Kv27KeysComeFromTheEngineAndExplicitKeysStillWork)
{
    // Explicit keys go in out of order, 5 then 3.
    for (int key : {5, 3})
        ASSERT_EQ(insert(QStringLiteral("KV27"), {QStringLiteral("KV27_AT_COD"), QStringLiteral("KV27_NR_INDEX")},
                         {key, key}), QString());
    const auto keys = rows(QStringLiteral("SELECT KV27_AT_COD, KV27_NR_INDEX FROM KV27 ORDER BY KV27_AT_COD"));
    ASSERT_EQ(keys.size(), 2);
    EXPECT_EQ(keys[0][0].toInt(), 3);
    EXPECT_EQ(keys[1][0].toInt(), 5);
    // A duplicate explicit key is refused: the key is a primary key.
    EXPECT_NE(insert(QStringLiteral("KV27"), {QStringLiteral("KV27_AT_COD")}, {5}), QString());

    // Leaving the key out lets the engine give one.
    ASSERT_EQ(insert(QStringLiteral("KV27"), {QStringLiteral("KV27_NR_INDEX")}, {7}), QString());
    const auto given = rows(QStringLiteral("SELECT KV27_AT_COD FROM KV27 WHERE KV27_NR_INDEX = 7"));
    ASSERT_EQ(given.size(), 1);
    EXPECT_GT(given[0][0].toInt(), 0);
    // The engine's key must differ from both explicit keys.
    EXPECT_NE(given[0][0].toInt(), 3);
    EXPECT_NE(given[0][0].toInt(), 5);
}

TEST_F(DbSchemaCreated, TextAndBinaryValuesRoundTripExactly)
{
    const QString name = QStringLiteral("D'Ávila; 100% ç");
    const QString fullWidth = QString(52, QChar(0x00E7)); // 52 two-byte characters fill VARCHAR(52)
    ASSERT_EQ(insert(QStringLiteral("KV02"), {QStringLiteral("KV02_ST_MATRICULA"), QStringLiteral("KV02_ST_NOME")},
                     {QStringLiteral("1"), name}), QString());
    ASSERT_EQ(insert(QStringLiteral("KV02"), {QStringLiteral("KV02_ST_MATRICULA"), QStringLiteral("KV02_ST_NOME")},
                     {QStringLiteral("2"), fullWidth}), QString());
    // A bound text value with quote, semicolon and accents finds its row.
    const auto byName = rows(QStringLiteral("SELECT KV02_ST_MATRICULA, KV02_ST_NOME FROM KV02 WHERE KV02_ST_NOME = ?"), {name});
    ASSERT_EQ(byName.size(), 1);
    EXPECT_EQ(byName[0][0].toString(), QStringLiteral("1"));
    EXPECT_EQ(byName[0][1].toString(), name);
    // The name comes back as text, not as bytes.
    EXPECT_EQ(byName[0][1].typeId(), QMetaType::QString);
    const auto wide = rows(QStringLiteral("SELECT KV02_ST_NOME FROM KV02 WHERE KV02_ST_MATRICULA = ?"), {QStringLiteral("2")});
    ASSERT_EQ(wide.size(), 1);
    EXPECT_EQ(wide[0][0].toString(), fullWidth);

    QByteArray template_;
    // 1024 bytes that cycle through 0 to 255 four times, zero bytes included.
    for (int i = 0; i < 1024; ++i)
        template_.append(char(i % 256));
    const QDateTime edited(QDate(2024, 3, 14), QTime(8, 5, 9));
    ASSERT_EQ(insert(QStringLiteral("KV23"),
                     {QStringLiteral("KV23_ST_MATRICULA"), QStringLiteral("KV23_BN_TEMPLATE"), QStringLiteral("KV23_DT_LASTEDIT")},
                     {QStringLiteral("1"), template_, edited}), QString());
    const auto stored = rows(QStringLiteral("SELECT KV23_BN_TEMPLATE, KV23_DT_LASTEDIT FROM KV23"));
    ASSERT_EQ(stored.size(), 1);
    EXPECT_EQ(stored[0][0].toByteArray(), template_);
    EXPECT_EQ(stored[0][1].toDateTime(), edited);
    // A date as a search value finds its row, and reads back whole.
    const auto byDate = rows(QStringLiteral("SELECT KV23_DT_LASTEDIT FROM KV23 WHERE KV23_DT_LASTEDIT = ?"), {edited});
    ASSERT_EQ(byDate.size(), 1);
    EXPECT_EQ(byDate[0][0].toDateTime(), edited);
}

TEST_F(DbSchemaCreated, TableCheckNamesEveryMissingTableIncludingKv40)
{
    for (const char *name : {"KV40", "KV30"})
        ASSERT_EQ(exec(QStringLiteral("DROP TABLE %1").arg(QLatin1String(name))), QString()) << name;
    // The names come in the schema's table order, not in the order they were dropped.
    EXPECT_EQ(Schema::missingTables(m_sql), (QStringList{QStringLiteral("KV30"), QStringLiteral("KV40")}));
    const QStringList columns = Schema::missingColumns(m_sql);
    EXPECT_TRUE(columns.contains(QStringLiteral("KV40.KV40_NR_ID")));
    EXPECT_TRUE(columns.contains(QStringLiteral("KV30.KV30_AT_COD")));
    // Three entries: KV30's single key column plus KV40's two columns, KV40_NR_ID and KV40_NR_NUM.
    EXPECT_EQ(columns.size(), 3);
}

TEST_F(DbSchemaCreated, CreatingTwiceFailsAndNamesTheStatement)
{
    const DbResult again = Schema::create(m_sql, m_db->kind());
    EXPECT_FALSE(again.ok);
    EXPECT_FALSE(again.error.isEmpty());
    // The second create stops at its first statement, KV00's CREATE TABLE, and reports that
    // statement.
    EXPECT_TRUE(again.statement.startsWith(QLatin1String("CREATE TABLE KV00 ("))) << qPrintable(again.statement);
    // The failed second create leaves every table in place.
    EXPECT_EQ(Schema::missingTables(m_sql), QStringList());
}
