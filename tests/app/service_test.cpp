/*
 * Runs the service as a child process through ServiceProcess and judges it by its log, its exit
 * code and the files it leaves behind. A first start creates the data folders and an embedded
 * Firebird database with every schema table and single default rows, and SIGTERM ends it cleanly.
 * A missing required library stops it with exit 1 before any database exists. An unreachable
 * MariaDB server makes it retry without starting, and SIGTERM still stops it.
 */
#include "core/settingsstore.h"
#include "db/schema/schema.h"
#include "serviceprocess.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

using q9::test::ServiceProcess;

TEST(Service, FirstStartCreatesTheEmbeddedDatabaseAndStopsOnSigterm)
{
    ServiceProcess service;
    service.start();
    ASSERT_TRUE(service.waitForLog(QStringLiteral("Serviço iniciado"), 60000)) << service.log().toStdString();
    service.terminateAndExpectCleanExit();

    // The first start must create each of these folders under the data directory.
    for (const char *dir : {"MeusFirmwares", "MeusLayouts", "MeusArquivosUSB", "MeusArquivosSaida"})
        EXPECT_TRUE(QDir(service.dataDir() + QLatin1String(dir)).exists()) << dir;

    const QString path = service.dataDir() + QStringLiteral("velmar.fdb");
    ASSERT_TRUE(QFile::exists(path));
    {
        // A separately named connection keeps this check apart from the default one. The inner
        // block destroys the QSqlDatabase handle before removeDatabase runs, because Qt expects no
        // handle to that connection to be alive at that point.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QIBASE"), QStringLiteral("check"));
        db.setDatabaseName(path);
        db.setUserName(QStringLiteral("SYSDBA"));
        ASSERT_TRUE(db.open());
        // An empty list means every table the schema declares exists.
        EXPECT_TRUE(q9::db::Schema::missingTables(db).isEmpty());
        QSqlQuery q(db);
        ASSERT_TRUE(q.exec(QStringLiteral("SELECT KV00_NR_VERSAO FROM KV00")));
        ASSERT_TRUE(q.next());
        EXPECT_EQ(q.value(0).toInt(), 7076);
        // The second next() failing proves that KV00 holds exactly one row.
        EXPECT_FALSE(q.next());
        ASSERT_TRUE(q.exec(QStringLiteral("SELECT KV17_ST_DESCRICAO, KV17_BL_READONLY FROM KV17")));
        ASSERT_TRUE(q.next());
        EXPECT_EQ(q.value(0).toString(), QStringLiteral("VelmarQ9 (Padrão)"));
        EXPECT_EQ(q.value(1).toInt(), 1);
        // KV17 likewise holds exactly one row, the read-only default.
        EXPECT_FALSE(q.next());
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("check"));
}

TEST(Service, RefusesToStartWhenARequiredLibraryIsMissing)
{
    ServiceProcess service;
    service.useRelocatedProgram();
    service.start();
    // Exit code 1 within 30 s.
    EXPECT_EQ(service.waitForExit(30000), 1);
    const QString log = service.log();
    EXPECT_TRUE(log.contains(QStringLiteral("Biblioteca requerida não encontrada: "))) << log.toStdString();
    EXPECT_TRUE(log.contains(QStringLiteral("libvlgvelmar.so"))) << log.toStdString();
    EXPECT_FALSE(log.contains(QStringLiteral("Serviço iniciado")));
    // The refusal comes before any database file is created.
    EXPECT_FALSE(QFile::exists(service.dataDir() + QStringLiteral("velmar.fdb")));
}

TEST(Service, WaitsForAnUnreachableDatabaseAndStillStopsOnSigterm)
{
    // A MariaDB server that hangs up on every connection: each attempt of the
    // service is counted here, so the test waits for retries, not for time.
    QTcpServer unreachable;
    // Port 0 lets the system pick a free port, which is then read back with serverPort().
    ASSERT_TRUE(unreachable.listen(QHostAddress(QStringLiteral("127.0.0.1")), 0));
    ServiceProcess service;
    {
        QDir().mkpath(service.home() + QStringLiteral("/.config/Velmar"));
        q9::core::SettingsStore user(service.userSettings());
        // The user settings are written before start, so the service's first connection goes to
        // this server instead of the embedded file.
        user.setValue(QStringLiteral("DataBase/Embedded"), 0);
        user.setValue(QStringLiteral("DataBase/Protocol"), QStringLiteral("mysql-5"));
        user.setValue(QStringLiteral("DataBase/IPServidor"),
                      QStringLiteral("127.0.0.1:%1").arg(unreachable.serverPort()));
        user.setValue(QStringLiteral("DataBase/DataBaseName"), QStringLiteral("velmar"));
        user.setValue(QStringLiteral("DataBase/UserName"), QStringLiteral("q9"));
        user.setValue(QStringLiteral("DataBase/Password"), QStringLiteral("segredo-de-teste"));
        user.sync();
    }
    service.start();
    // The first attempt and two retries.
    for (int attempts = 0; attempts < 3; ++attempts) {
        // Each accepted connection is one attempt by the service; waiting for three means the test
        // waits for retries rather than for a fixed time.
        ASSERT_TRUE(unreachable.waitForNewConnection(20000)) << "attempt " << attempts;
        // Aborting each peer makes the attempt fail at once.
        while (QTcpSocket *peer = unreachable.nextPendingConnection())
            peer->abort();
    }
    ASSERT_TRUE(service.waitForLog(QStringLiteral("reconetando"), 20000)) << service.log().toStdString();
    service.terminateAndExpectCleanExit();
    const QString log = service.log();
    // The reconnect notice is logged exactly once across the three attempts.
    EXPECT_EQ(log.count(QStringLiteral("Falha de conexão com banco de dados, reconetando")), 1);
    EXPECT_FALSE(log.contains(QStringLiteral("Serviço iniciado")));
    // The configured password must never be written to the log.
    EXPECT_FALSE(log.contains(QStringLiteral("segredo-de-teste")));
}

} // namespace
