// TDBIndexer over 124,000 accepted records (1,000 badges × 31 days × 4) in
// embedded Firebird. The baseline, in the same run, is a plain SELECT of the
// same rows. The first run writes every order; the second must write none.
// Forced writes are off when gfix is at hand (see bench_db_batch).
#include "db/schema/schema.h"
#include "db/tconnectionmonitor.h"
#include "db/tdbindexer.h"
#include "db/tdmmain.h"
#include "support/embeddedbenchdatabase.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <cstdio>

using namespace q9::db;

namespace {

constexpr int kBadges = 1000;
constexpr int kDays = 31;

bool fill(QSqlDatabase db, QString *error)
{
    const QDate first(2024, 3, 1);
    for (int badge = 0; badge < kBadges; ++badge) {
        db.transaction();
        QSqlQuery query(db);
        query.prepare(QStringLiteral("INSERT INTO KV22 (KV22_ST_MATRICULA, KV22_DT_REGISTRO, KV22_BL_GIROU, "
                                     "KV22_BL_ACESSONEG, KV22_FL_ORDEM) VALUES (?, ?, 1, 0, 0)"));
        for (int day = 0; day < kDays; ++day) {
            // Four a day, inserted out of time order, as records of several devices arrive.
            for (int punch : {3, 0, 2, 1}) {
                query.addBindValue(QStringLiteral("%1").arg(badge, 20, 10, QLatin1Char('0')));
                query.addBindValue(QDateTime(first.addDays(day), QTime(7 + punch * 3, badge % 60)));
                if (!query.exec()) {
                    *error = query.lastError().text();
                    return false;
                }
            }
        }
        query.finish();
        db.commit();
    }
    return true;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const q9::bench::EmbeddedBenchDatabase database(QStringLiteral("indexer.fdb"));
    if (!database.ready()) {
        std::fprintf(stderr, "%s\n", qPrintable(database.error()));
        return 1;
    }
    TConnectionMonitor monitor;
    TdmMain dm(monitor);
    QString error;
    QSqlDatabase db;
    if (dm.Connect()) {
        db = dm.database();
        Schema::create(db, EngineKind::dbFirebird);
    }
    if (!db.isOpen() || !fill(db, &error)) {
        std::fprintf(stderr, "bench_indexer: %s\n", qPrintable(error));
        return 1;
    }

    QElapsedTimer timer;
    timer.start();
    const ReadResult<int> first = TDBIndexer().Execute(dm);
    const qint64 firstNs = timer.nsecsElapsed();

    // The baseline reads what the indexer reads, with the cache as warm as
    // the second run finds it.
    timer.start();
    int rows = 0;
    {
        QSqlQuery plain(db);
        plain.setForwardOnly(true);
        plain.exec(QStringLiteral("SELECT KV22_AT_COD, KV22_DT_REGISTRO, KV22_ST_MATRICULA, KV22_FL_ORDEM FROM KV22 "
                                  "WHERE KV22_BL_ACESSONEG = 0 and KV22_BL_GIROU = 1"));
        while (plain.next())
            ++rows;
    }
    const qint64 baselineNs = timer.nsecsElapsed();

    timer.start();
    const ReadResult<int> second = TDBIndexer().Execute(dm);
    const qint64 secondNs = timer.nsecsElapsed();
    if (!first || !second) {
        std::fprintf(stderr, "bench_indexer: %s\n", qPrintable(first ? second.error : first.error));
        return 1;
    }
    std::printf("rows %d\n", rows);
    std::printf("baseline_select_ms %.1f\n", baselineNs / 1e6);
    std::printf("first_run_ms %.1f\n", firstNs / 1e6);
    std::printf("first_run_rows %d\n", first.value);
    std::printf("second_run_ms %.1f\n", secondNs / 1e6);
    std::printf("indexer_ratio %.2f\n", double(secondNs) / double(baselineNs));
    std::printf("first_run_ratio %.2f\n", double(firstNs) / double(baselineNs));
    std::printf("second_run_rows %d\n", second.value);
    return 0;
}
