// Collection of 100,000 records from an emulated model 1 clock over loopback
// TCP into embedded Firebird, with two output configurations, through the
// whole exactly-once path (store, fsync'ed lines, state commit, delete).
// The device holds fewer records than that, so it is refilled between
// collections; only the collections are timed.
// Baseline, same run: the same number of KV22 rows through one prepared
// INSERT in transactions of 100 into a database file of its own.
// Forced writes are off on both files when gfix is at hand.
//   collect_per_s   records per second through the collection
//   baseline_per_s  rows per second through the bare INSERT
//   ratio           collect_per_s / baseline_per_s
//   peak_rss_mb     peak memory of the process
//   reads_ms, updates_ms, files_ms, device_ms, format_ms, insert_ms
//                   where a packet's time goes, per packet of 100 records:
//                   state reads, presence/range/file-size updates, appends
//                   and waits on their flushes, device round trips, line
//                   formatting, the KV22 inserts and the commit
#include "core/clock.h"
#include "core/paths.h"
#include "db/schema/databasecreator.h"
#include "db/schema/schema.h"
#include "db/tconnectionmonitor.h"
#include "db/tconnectionq9.h"
#include "db/tdmmain.h"
#include "device/criaequipamento.h"
#include "device/deviceregistry.h"
#include "devicememory.h"
#include "kernel/tkernel.h"
#include "collection/recordcollection.h"
#include "records/packettimings.h"
#include "records/tvq9layout.h"
#include "simserver.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTimer>
#include <cstdio>
#include <sys/resource.h>

using namespace q9;

namespace {

// The total across all refills; one collection may take fewer records than this.
constexpr int kRecords = 100000;
// Used both for counting collection packets and as the baseline's transaction size.
constexpr int kPerTransaction = 100;

const QString kInsert = QStringLiteral(
    "INSERT INTO KV22 (KV22_NR_EQUIP, KV22_BL_ISCATRACA, KV22_ST_MATRICULA, KV22_DT_REGISTRO, "
    "KV22_BL_SAIDA, KV22_BL_LIBMASTER, KV22_BL_GIROU, KV22_BL_LIBFUNCAO, KV22_FL_FONTEENT, "
    "KV22_BL_ACESSONEG, KV22_FL_TIPONEG, KV22_NR_FUNCAO, KV22_NR_FLAG, KV22_NR_CONTROLADOR) "
    "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");

// If gfix is missing, times out after 30 s or fails, only a warning is printed and the run goes on
// with forced writes.
void asyncWrites(const QString &path)
{
    QProcess gfix;
    gfix.start(QStringLiteral("gfix"), {QStringLiteral("-write"), QStringLiteral("async"), path});
    if (!gfix.waitForFinished(30000) || gfix.exitCode() != 0)
        std::fprintf(stderr, "bench_collect: forced writes stay on for %s\n", qPrintable(path));
}

// Always returns false, so every `fail(...) ? 0 : 1` in main yields 1.
bool fail(const QString &what)
{
    std::fprintf(stderr, "bench_collect: %s\n", qPrintable(what));
    return false;
}

// The rows a collection of the emulator's records writes, one prepared statement.
bool baseline(const QString &path, qint64 *ns)
{
    db::FirebirdTarget target;
    target.path = path;
    if (!db::DatabaseCreator::createFirebird(target))
        return fail(QStringLiteral("cannot create ") + path);
    bool ok = true;
    {
        // A named connection avoids clashing with the data module's. It is removed only after this
        // scope ends, once the local handle is gone.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QIBASE"), QStringLiteral("bare"));
        db.setDatabaseName(path);
        db.setUserName(QStringLiteral("SYSDBA"));
        db.setConnectOptions(QStringLiteral("ISC_DPB_LC_CTYPE=UTF8"));
        ok = db.open();
        for (const QString &sql : db::Schema::createStatements(*db::Schema::table(QStringLiteral("KV22")),
                                                               db::EngineKind::dbFirebird)) {
            QSqlQuery ddl(db);
            ok = ok && ddl.exec(sql);
        }
        // The connection is closed while gfix changes the file's write mode and reopened
        // afterwards.
        db.close();
        asyncWrites(path);
        ok = ok && db.open();
        const QDateTime start(QDate(2026, 1, 5), QTime(7, 0));
        QElapsedTimer timer;
        timer.start();
        for (int first = 0; ok && first < kRecords; first += kPerTransaction) {
            db.transaction();
            QSqlQuery query(db);
            query.prepare(kInsert);
            for (int i = first; ok && i < first + kPerTransaction; ++i) {
                // Badges cycle through 50 values (1000..1049, zero-padded to 20 digits).
                // Timestamps advance one second per row. The fifth value flips every 50 rows: i
                // 0–49 gives 0, i 50–99 gives 1.
                const QVariantList values{1, 0, QStringLiteral("%1").arg(1000 + i % 50, 20, 10, QLatin1Char('0')),
                                          start.addSecs(i), (i / 50) % 2, 0, 0, 0, 1, 0, 4, 255, 0, 0};
                for (int p = 0; p < values.size(); ++p)
                    query.bindValue(p, values[p]);
                ok = query.exec();
                if (!ok)
                    fail(query.lastError().text());
            }
            // The statement is released before the commit.
            query.finish();
            ok = ok && db.commit();
        }
        *ns = timer.nsecsElapsed();
        // The timer covers only the insert loop, not database creation or DDL.
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("bare"));
    return ok;
}

// Polls done() roughly every 20 ms. Between checks it runs a short event loop so queued events,
// such as the emulator's socket traffic, get processed. The return value is the final state of
// done().
bool waitFor(const std::function<bool()> &done, int ms)
{
    QElapsedTimer t;
    t.start();
    while (!done() && t.elapsed() < ms) {
        QEventLoop loop;
        QTimer::singleShot(20, &loop, &QEventLoop::quit);
        loop.exec();
    }
    return done();
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    if (!dir.isValid())
        return 1;
    const QString root = dir.path() + QLatin1Char('/');
    // Configuration, user data and, unless already set, the engine lock directory all live inside
    // the temporary directory.
    qputenv("VELMARQ9_CONFIG_DIR", (root + QStringLiteral("config")).toUtf8());
    core::Paths::overrideUserDataDir(root);
    if (qEnvironmentVariableIsEmpty("FIREBIRD_LOCK"))
        qputenv("FIREBIRD_LOCK", (root + QStringLiteral("firebird-lock")).toUtf8());

    // The collection's database: the whole schema, forced writes off.
    const QString dbPath = root + QStringLiteral("collect.fdb");
    db::FirebirdTarget target;
    target.path = dbPath;
    if (!db::DatabaseCreator::createFirebird(target))
        return fail(QStringLiteral("cannot create the database")) ? 0 : 1;
    asyncWrites(dbPath);
    db::TConnectionCfg cfg;
    cfg.Embedded = true;
    cfg.Local = true;
    cfg.DataBaseName = dbPath;
    cfg.UserName = QStringLiteral("SYSDBA");
    cfg.Protocol = db::TConnectionQ9::kDefaultProtocol;
    // The settings are written before the data module is created and connected.
    db::TConnectionQ9::WriteSettings(cfg);
    db::TConnectionMonitor monitor;
    db::TdmMain dm(monitor);
    if (!dm.Connect())
        return fail(QStringLiteral("cannot connect")) ? 0 : 1;
    {
        QSqlDatabase connection = dm.database();
        if (!db::Schema::create(connection, db::EngineKind::dbFirebird))
            return fail(QStringLiteral("cannot create the schema")) ? 0 : 1;
    }

    // The layout is saved to a file, and both KV17 output rows store its path.
    const QString layout = root + QStringLiteral("padrao.layQ9");
    records::TVQ9Layout::SaveLayout(layout, records::TVQ9Layout::DefaultLayout());
    QList<int> outputs;
    // Two output configurations writing a.txt and b.txt under saida/. Their generated keys are
    // attached to the device through configuracoesSaida.
    for (const char *name : {"a.txt", "b.txt"}) {
        const db::ReadResult<qint64> key = dm.InsertReturningKey(
            QStringLiteral("INSERT INTO KV17 (KV17_ST_DESCRICAO, KV17_ST_LOCAL, KV17_ST_LAYOUT, KV17_ST_FUNCOES, "
                           "KV17_FL_TIPOS, KV17_BL_NAOGIROU) VALUES ('b', ?, ?, '', 255, 1)"),
            {QVariant(root + QStringLiteral("saida/") + QLatin1String(name)), layout}, QStringLiteral("KV17_AT_COD"));
        if (!key)
            return fail(key.error) ? 0 : 1;
        outputs << int(key.value);
    }

    // The emulator is driven by a manual clock that starts at a fixed time.
    core::ManualClock clock(QDateTime(QDate(2026, 1, 5), QTime(7, 0)));
    sim::SimServer server(clock);
    sim::SimDeviceConfig device;
    device.modelo = 1;
    device.modo = 0;
    const int sim = server.addDevice(device);
    if (!server.start())
        return fail(QStringLiteral("emulator")) ? 0 : 1;
    kernel::TKernel kernel;
    device::DeviceRegistry registry(dm, kernel);
    device::NovoEquipamento novo;
    novo.nome = QStringLiteral("Bench");
    novo.tipoCom = kernel::ComTcpIp;
    novo.modelo = 1;
    novo.numeros = {1};
    novo.ip = QStringLiteral("127.0.0.1");
    novo.portaTcp = server.port(sim);
    novo.configuracoesSaida = outputs;
    const auto created = device::CriaEquipamento(dm, novo);
    if (!created.ok || created.value.isEmpty() || !registry.CarregaEquipamentos(created.value[0]))
        return fail(QStringLiteral("cannot register the device")) ? 0 : 1;
    const int code = created.value[0];
    // Waits up to 5 s for the device to connect; the result is not checked here.
    waitFor([&] { return server.connectionCount(sim) > 0; }, 5000);

    int collected = 0;
    int packets = 0;
    records::PacketTimings timings;
    qint64 collectNs = 0;
    QElapsedTimer timer;
    // Each round refills the emulated memory with min(remaining, capacity) records. For example, a
    // capacity of 40,000 gives rounds of 40,000, 40,000 and 20,000.
    while (collected < kRecords) {
        int stored = 0;
        server.withMemory(sim, [&](sim::DeviceMemory &m) {
            m.fillRecords(std::min(kRecords - collected, m.capacidadeRegistros()));
            stored = m.QuantidadeRegistros();
        });
        if (stored == 0)
            return fail(QStringLiteral("the device holds no record")) ? 0 : 1;
        // A fresh collection is built for each round from the registry's current snapshot. The
        // shared timings object accumulates across all rounds.
        collection::RecordCollection collection(kernel, dm, *registry.snapshot(code), db::Q9OptionsData{}, false);
        collection.SetTimings(&timings);
        // The timer starts after the refill, so only Executa is measured.
        timer.start();
        const collection::CollectionOutcome out = collection.Executa();
        collectNs += timer.nsecsElapsed();
        // The round must succeed and collect exactly what was stored.
        if (out.estado != collection::ColetaSucesso || out.coletados != stored)
            return fail(QStringLiteral("collection ended with state %1").arg(out.estado)) ? 0 : 1;
        collected += out.coletados;
        // Packets are rounded up, e.g. 250 records count as 3 packets.
        packets += (out.coletados + kPerTransaction - 1) / kPerTransaction;
    }
    // Checks that the total row count in KV22 matches every record collected.
    const db::ReadResult<int> rows = dm.RecordCount(QStringLiteral("SELECT KV22_AT_COD FROM KV22"));
    if (rows.value != kRecords)
        return fail(QStringLiteral("%1 rows stored").arg(rows.value)) ? 0 : 1;

    qint64 baselineNs = 0;
    // The baseline runs after the collection, in its own file.
    if (!baseline(root + QStringLiteral("bare.fdb"), &baselineNs))
        return 1;

    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    const double collectPerS = kRecords * 1e9 / double(collectNs);
    const double baselinePerS = kRecords * 1e9 / double(baselineNs);
    std::printf("collect_per_s %.0f\n", collectPerS);
    std::printf("baseline_per_s %.0f\n", baselinePerS);
    std::printf("ratio %.2f\n", collectPerS / baselinePerS);
    // ru_maxrss is in kilobytes on Linux, so dividing by 1024 gives megabytes.
    std::printf("peak_rss_mb %.1f\n", usage.ru_maxrss / 1024.0);
    for (int phase = 0; phase < records::PacketTimings::PhaseCount; ++phase) {
        const auto p = records::PacketTimings::Phase(phase);
        // Each phase's total is averaged per packet; max(packets, 1) prevents a division by zero.
        std::printf("%s_ms %.2f\n", records::PacketTimings::name(p), timings.ns(p) / 1e6 / std::max(packets, 1));
    }
    std::printf("packet_ms %.2f\n", collectNs / 1e6 / std::max(packets, 1));
    // Divides by the 1000 baseline transactions, each the size of one packet.
    std::printf("baseline_packet_ms %.2f\n", baselineNs / 1e6 / (kRecords / kPerTransaction));
    return 0;
}
