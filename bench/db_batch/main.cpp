// Punch rows written into embedded Firebird in transactions of 100: through
// the data module's batch and, as the baseline, through a bare prepared
// QSqlQuery, each into its own fresh database file. The two sides take turns
// in short blocks so that load from elsewhere on the machine hits both alike.
// Forced writes are switched off on both files when gfix is at hand: the
// figure is the layer's own cost per statement, not the disk's fsync time.
#include "core/paths.h"
#include "db/schema/databasecreator.h"
#include "db/schema/schema.h"
#include "db/tconnectionmonitor.h"
#include "db/tconnectionq9.h"
#include "db/tdmmain.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <cstdio>

using namespace q9::db;

namespace {

constexpr int kRows = 100000;
constexpr int kPerTransaction = 100;
// A turn is 10 transactions, i.e. 1000 rows per side before the sides swap.
constexpr int kTransactionsPerTurn = 10;

const QString kInsert = QStringLiteral(
    "INSERT INTO KV22 (KV22_NR_EQUIP, KV22_BL_ISCATRACA, KV22_ST_MATRICULA, KV22_DT_REGISTRO, "
    "KV22_BL_SAIDA, KV22_BL_LIBMASTER, KV22_BL_GIROU, KV22_BL_LIBFUNCAO, KV22_FL_FONTEENT, "
    "KV22_BL_ACESSONEG, KV22_FL_TIPONEG, KV22_NR_FUNCAO, KV22_NR_FLAG, KV22_NR_CONTROLADOR) "
    "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");

// Fourteen values in kInsert's placeholder order. Device cycles 1..10, badge cycles 5000 values
// from 100000, the timestamp advances one second per row, and the function value cycles 0..99.
QVariantList row(int i)
{
    static const QDateTime start(QDate(2026, 1, 5), QTime(7, 0));
    return {i % 10 + 1, i % 2, QString::number(100000 + i % 5000), start.addSecs(i), i % 2, 0,
            1, 0, 1, 0, 0, i % 100, 0, 0};
}

// Whether the connection opened is not checked here; callers test isOpen().
QSqlDatabase openBare(const QString &name, const QString &path)
{
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QIBASE"), name);
    db.setDatabaseName(path);
    db.setUserName(QStringLiteral("SYSDBA"));
    db.setConnectOptions(QStringLiteral("ISC_DPB_LC_CTYPE=UTF8"));
    db.open();
    return db;
}

// Stops at the first failed DDL statement and leaves its error in error. gfix runs only when the
// whole schema was created.
bool createDatabase(const QString &path, QString *error)
{
    FirebirdTarget target;
    target.path = path;
    const DbResult created = DatabaseCreator::createFirebird(target);
    if (!created) {
        *error = created.error;
        return false;
    }
    bool ok = true;
    {
        QSqlDatabase db = openBare(QStringLiteral("ddl"), path);
        ok = db.isOpen();
        if (!ok)
            *error = db.lastError().text();
        for (const QString &sql : Schema::createStatements(*Schema::table(QStringLiteral("KV22")),
                                                           EngineKind::dbFirebird)) {
            if (!ok)
                break;
            QSqlQuery query(db);
            ok = query.exec(sql);
            if (!ok)
                *error = query.lastError().text();
        }
        db.close();
    }
    // Removed after the scope so no handle to "ddl" is still alive.
    QSqlDatabase::removeDatabase(QStringLiteral("ddl"));
    if (ok) {
        QProcess gfix;
        gfix.start(QStringLiteral("gfix"), {QStringLiteral("-write"), QStringLiteral("async"), path});
        if (!gfix.waitForFinished(30000) || gfix.exitCode() != 0)
            std::fprintf(stderr, "bench_db_batch: forced writes stay on for %s\n", qPrintable(path));
    }
    return ok;
}

// One transaction of rows [first, first + kPerTransaction) the plain Qt way.
bool bareTransaction(QSqlDatabase &db, int first, QString *error)
{
    db.transaction();
    QSqlQuery query(db);
    query.prepare(kInsert);
    for (int i = first; i < first + kPerTransaction; ++i) {
        const QVariantList values = row(i);
        for (int p = 0; p < values.size(); ++p)
            query.bindValue(p, values[p]);
        if (!query.exec()) {
            *error = query.lastError().text();
            return false;
        }
    }
    // The prepared statement is released before committing.
    query.finish();
    if (!db.commit()) {
        *error = db.lastError().text();
        return false;
    }
    return true;
}

// Hands the same 100 rows, as 100 statements of kInsert, to the data module's batch, so both sides
// write identical data.
bool layerTransaction(TdmMain &dm, int first, QString *error)
{
    QList<SqlStatement> batch;
    batch.reserve(kPerTransaction);
    for (int i = first; i < first + kPerTransaction; ++i)
        batch.append({kInsert, row(i)});
    const ExecResult result = dm.ExecBatch(batch);
    if (!result)
        *error = result.error;
    return result.ok;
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
    // Private engine lock tables: the files are ours alone, and an engine
    // stuck in another process must not stall the measurement.
    if (qEnvironmentVariableIsEmpty("FIREBIRD_LOCK"))
        qputenv("FIREBIRD_LOCK", (root + QStringLiteral("firebird-lock")).toUtf8());

    QString error;
    const QString barePath = root + QStringLiteral("bare.fdb");
    const QString layerPath = root + QStringLiteral("layer.fdb");
    // Short-circuit: the layer file is created only if the bare one succeeded.
    if (!createDatabase(barePath, &error) || !createDatabase(layerPath, &error)) {
        std::fprintf(stderr, "bench_db_batch: %s\n", qPrintable(error));
        return 1;
    }

    TConnectionCfg cfg;
    cfg.Embedded = true;
    cfg.Local = true;
    cfg.DataBaseName = layerPath;
    cfg.UserName = QStringLiteral("SYSDBA");
    cfg.Protocol = TConnectionQ9::kDefaultProtocol;
    TConnectionQ9::WriteSettings(cfg);

    qint64 bareNs = 0, layerNs = 0;
    bool ok = true;
    {
        QSqlDatabase bare = openBare(QStringLiteral("bare"), barePath);
        TConnectionMonitor monitor;
        TdmMain dm(monitor);
        const DbResult connected = dm.Connect();
        // The reported error comes from whichever side failed, checking the bare connection first.
        ok = bare.isOpen() && connected.ok;
        if (!ok)
            error = bare.isOpen() ? connected.error : bare.lastError().text();

        const int turnRows = kPerTransaction * kTransactionsPerTurn;
        QElapsedTimer timer;
        for (int first = 0; ok && first < kRows; first += turnRows) {
            // The leading side alternates per block: block 0 (first = 0) starts bare, block 1
            // (first = 1000) starts with the layer.
            const bool bareFirst = (first / turnRows) % 2 == 0;
            for (int side = 0; ok && side < 2; ++side) {
                // When bareFirst is true, side 0 is bare and side 1 is the layer; when it is
                // false, the order is reversed.
                const bool bareTurn = (side == 0) == bareFirst;
                timer.start();
                for (int t = first; ok && t < first + turnRows; t += kPerTransaction)
                    ok = bareTurn ? bareTransaction(bare, t, &error)
                                  : layerTransaction(dm, t, &error);
                (bareTurn ? bareNs : layerNs) += timer.nsecsElapsed();
            }
        }
        bare.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("bare"));
    // Zero totals are rejected before they can become divisors below.
    if (!ok || bareNs <= 0 || layerNs <= 0) {
        std::fprintf(stderr, "bench_db_batch: %s\n", qPrintable(error));
        return 1;
    }
    const double bare = kRows * 1e9 / double(bareNs);
    const double layer = kRows * 1e9 / double(layerNs);
    std::printf("layer_per_s %.0f\n", layer);
    std::printf("bare_per_s %.0f\n", bare);
    // A ratio below 1 means the layer writes fewer rows per second than the bare query.
    std::printf("ratio %.2f\n", layer / bare);
    return 0;
}
