// Punch rows written into embedded Firebird in transactions of 100: once
// through the data module's batch, once through a bare prepared QSqlQuery
// (the baseline), each into its own fresh database file.
#include "core/paths.h"
#include "db/schema/databasecreator.h"
#include "db/schema/schema.h"
#include "db/tconnectionmonitor.h"
#include "db/tconnectionq9.h"
#include "db/tdmmain.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <cstdio>

using namespace q9::db;

namespace {

constexpr int kRows = 100000;
constexpr int kPerTransaction = 100;

const QString kInsert = QStringLiteral(
    "INSERT INTO KV22 (KV22_NR_EQUIP, KV22_BL_ISCATRACA, KV22_ST_MATRICULA, KV22_DT_REGISTRO, "
    "KV22_BL_SAIDA, KV22_BL_LIBMASTER, KV22_BL_GIROU, KV22_BL_LIBFUNCAO, KV22_FL_FONTEENT, "
    "KV22_BL_ACESSONEG, KV22_FL_TIPONEG, KV22_NR_FUNCAO, KV22_NR_FLAG, KV22_NR_CONTROLADOR) "
    "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");

QVariantList row(int i)
{
    static const QDateTime start(QDate(2026, 1, 5), QTime(7, 0));
    return {i % 10 + 1, i % 2, QString::number(100000 + i % 5000), start.addSecs(i), i % 2, 0,
            1, 0, 1, 0, 0, i % 100, 0, 0};
}

bool createDatabase(const QString &path, QString *error)
{
    FirebirdTarget target;
    target.path = path;
    const DbResult created = DatabaseCreator::createFirebird(target);
    if (!created) {
        *error = created.error;
        return false;
    }
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QIBASE"), QStringLiteral("ddl"));
    db.setDatabaseName(path);
    db.setUserName(QStringLiteral("SYSDBA"));
    db.setConnectOptions(QStringLiteral("ISC_DPB_LC_CTYPE=UTF8"));
    bool ok = db.open();
    for (const QString &sql :
         Schema::createStatements(*Schema::table(QStringLiteral("KV22")), EngineKind::dbFirebird)) {
        if (!ok)
            break;
        QSqlQuery query(db);
        ok = query.exec(sql);
        if (!ok)
            *error = query.lastError().text();
    }
    if (!ok && error->isEmpty())
        *error = db.lastError().text();
    db.close();
    db = QSqlDatabase();
    QSqlDatabase::removeDatabase(QStringLiteral("ddl"));
    return ok;
}

double runBare(const QString &path, QString *error)
{
    double perSecond = 0;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QIBASE"), QStringLiteral("bare"));
        db.setDatabaseName(path);
        db.setUserName(QStringLiteral("SYSDBA"));
        db.setConnectOptions(QStringLiteral("ISC_DPB_LC_CTYPE=UTF8"));
        if (!db.open()) {
            *error = db.lastError().text();
            return 0;
        }
        QElapsedTimer timer;
        timer.start();
        for (int done = 0; done < kRows; done += kPerTransaction) {
            db.transaction();
            QSqlQuery query(db);
            query.prepare(kInsert);
            for (int i = done; i < done + kPerTransaction; ++i) {
                const QVariantList values = row(i);
                for (int p = 0; p < values.size(); ++p)
                    query.bindValue(p, values[p]);
                if (!query.exec()) {
                    *error = query.lastError().text();
                    return 0;
                }
            }
            query.finish();
            if (!db.commit()) {
                *error = db.lastError().text();
                return 0;
            }
        }
        perSecond = kRows * 1000.0 / std::max<qint64>(1, timer.elapsed());
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("bare"));
    return perSecond;
}

double runLayer(const QString &path, QString *error)
{
    TConnectionCfg cfg;
    cfg.Embedded = true;
    cfg.Local = true;
    cfg.DataBaseName = path;
    cfg.UserName = QStringLiteral("SYSDBA");
    cfg.Protocol = TConnectionQ9::kDefaultProtocol;
    TConnectionQ9::WriteSettings(cfg);

    TConnectionMonitor monitor;
    TdmMain dm(monitor);
    const DbResult connected = dm.Connect();
    if (!connected) {
        *error = connected.error;
        return 0;
    }
    QElapsedTimer timer;
    timer.start();
    for (int done = 0; done < kRows; done += kPerTransaction) {
        QList<SqlStatement> batch;
        batch.reserve(kPerTransaction);
        for (int i = done; i < done + kPerTransaction; ++i)
            batch.append({kInsert, row(i)});
        const ExecResult result = dm.ExecBatch(batch);
        if (!result) {
            *error = result.error;
            return 0;
        }
    }
    return kRows * 1000.0 / std::max<qint64>(1, timer.elapsed());
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    if (!dir.isValid())
        return 1;
    const QString root = dir.path() + QLatin1Char('/');
    qputenv("VELMARQ9_CONFIG_DIR", (root + QStringLiteral("config")).toUtf8());
    q9::core::Paths::overrideUserDataDir(root);

    // Two rounds in the order bare, layer, layer, bare, each on a fresh file,
    // so neither side profits from going second.
    QString error;
    double bare = 0, layer = 0;
    int file = 0;
    auto freshPath = [&] { return root + QStringLiteral("run%1.fdb").arg(file++); };
    for (int round = 0; round < 4 && error.isEmpty(); ++round) {
        const QString path = freshPath();
        if (!createDatabase(path, &error))
            break;
        const bool bareTurn = round == 0 || round == 3;
        const double rate = bareTurn ? runBare(path, &error) : runLayer(path, &error);
        if (rate <= 0)
            break;
        (bareTurn ? bare : layer) += rate / 2;
    }
    if (!error.isEmpty() || bare <= 0 || layer <= 0) {
        std::fprintf(stderr, "bench_db_batch: %s\n", qPrintable(error));
        return 1;
    }
    std::printf("layer_per_s %.0f\n", layer);
    std::printf("bare_per_s %.0f\n", bare);
    std::printf("ratio %.2f\n", layer / bare);
    return 0;
}
