// A database of schema 7000 holding 1,000,000 records upgraded to the current
// schema (chain, completion and the backup copy included). The baseline,
// on the same file in the same run, is one full
// "UPDATE KV22 SET KV22_NR_FLAG = KV22_NR_FLAG". Forced writes are switched
// off when gfix is at hand, as in bench_db_batch: the figure is the upgrade's
// own work, not the disk's fsync time. Prints upgrade_ratio and peak_rss_mb.
#include "olddatabase.h"
#include "support/embeddedbenchdatabase.h"

#include "db/tconnectionmonitor.h"
#include "db/tdmmain.h"
#include "db/upgrade/schemaupgrade.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QFile>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <cstdio>

using namespace q9::db;

namespace {

// 1,000,000 rows at 20,000 per transaction make 50 commits.
constexpr int kRecords = 1000000;
constexpr int kPerTransaction = 20000;

// VmHWM is the peak resident size in kB. A line of "VmHWM:  204800 kB" gives 200.0. The result is
// -1 when the file or the line is missing.
double peakRssMb()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').first().toDouble() / 1024.0;
    }
    return -1;
}

// Row i gets device i % 10 + 1, the badge of i % 1000 (1,000 people) and flag i % 3. Its timestamp
// is i minutes after start, so the last row falls about 694 days later.
bool fill(QSqlDatabase db, QString *error)
{
    const QDateTime start(QDate(2019, 1, 2), QTime(7, 0));
    for (int first = 0; first < kRecords; first += kPerTransaction) {
        db.transaction();
        QSqlQuery query(db);
        query.prepare(QStringLiteral("INSERT INTO KV22 (KV22_NR_EQUIP, KV22_ST_MATRICULA, KV22_DT_REGISTRO, KV22_BL_GIROU, "
                                     "KV22_BL_ACESSONEG, KV22_NR_FLAG) VALUES (?, ?, ?, 1, 0, ?)"));
        for (int i = first; i < first + kPerTransaction; ++i) {
            query.addBindValue(i % 10 + 1);
            query.addBindValue(QStringLiteral("%1").arg(i % 1000, 20, 10, QLatin1Char('0')));
            query.addBindValue(start.addSecs(qint64(i) * 60));
            query.addBindValue(i % 3);
            // Only the current batch of 20,000 is rolled back; batches already committed stay in
            // the file.
            if (!query.exec()) {
                *error = query.lastError().text();
                db.rollback();
                return false;
            }
        }
        query.finish();
        if (!db.commit()) {
            *error = db.lastError().text();
            return false;
        }
    }
    return true;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const q9::bench::EmbeddedBenchDatabase database(QStringLiteral("v7000.fdb"));
    if (!database.ready()) {
        std::fprintf(stderr, "%s\n", qPrintable(database.error()));
        return 1;
    }
    TConnectionMonitor monitor;
    TdmMain dm(monitor);
    QString error;
    // build7000 returns error text, empty on success, and the assignment keeps it for the message.
    // When Connect fails, error stays empty.
    if (!dm.Connect() || !(error = q9::test::OldDatabase::build7000(dm)).isEmpty() || !fill(dm.database(), &error)) {
        std::fprintf(stderr, "bench_upgrade: %s\n", qPrintable(error));
        return 1;
    }

    QElapsedTimer timer;
    timer.start();
    QSqlQuery baseline(dm.database());
    // The self-assignment rewrites every KV22 row. finish is inside the timed span.
    if (!baseline.exec(QStringLiteral("UPDATE KV22 SET KV22_NR_FLAG = KV22_NR_FLAG"))) {
        std::fprintf(stderr, "bench_upgrade: %s\n", qPrintable(baseline.lastError().text()));
        return 1;
    }
    baseline.finish();
    const qint64 baselineNs = timer.nsecsElapsed();

    timer.start();
    // The upgrade runs on the same file right after the baseline, so both are timed on the same
    // rows.
    const SchemaUpgrade::Outcome outcome = SchemaUpgrade::UpgradeSchema(dm);
    const qint64 upgradeNs = timer.nsecsElapsed();
    // Success requires the upgrade to end exactly at version 7076.
    if (!outcome.ok || outcome.version != 7076) {
        std::fprintf(stderr, "bench_upgrade: %s\n", qPrintable(outcome.error));
        return 1;
    }
    std::printf("records %d\n", kRecords);
    std::printf("baseline_update_s %.2f\n", baselineNs / 1e9);
    std::printf("upgrade_s %.2f\n", upgradeNs / 1e9);
    // For example, a 40 s upgrade against a 10 s update prints 4.00.
    std::printf("upgrade_ratio %.2f\n", double(upgradeNs) / double(baselineNs));
    std::printf("peak_rss_mb %.1f\n", peakRssMb());
    return 0;
}
