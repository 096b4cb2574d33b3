// Prints templates_send_ms (5,000 templates, fingers A and B and some
// masters, sent to an emulated device over loopback TCP), bip_ms (the
// baseline of the same run: four EnviaBip round trips per template on the
// same channel) and send_ratio; then store_load_ms (the matching store filled
// from 20,000 rows), select_ms (a plain SELECT reading the same rows) and
// store_load_ratio.
#include "biometrics/matchingstoreloader.h"
#include "biometrics/templaterepository.h"
#include "biometrics/templatetransfer.h"
#include "core/clock.h"
#include "db/schema/schema.h"
#include "db/tconnectionmonitor.h"
#include "db/tdmmain.h"
#include "kernel/templatestore.h"
#include "kernel/tkernel.h"
#include "simserver.h"
#include "support/simchannel.h"
#include "support/embeddedbenchdatabase.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <cstdio>

using namespace q9::biometrics;
using namespace q9::kernel;

namespace {

// kTemplates are sent to the emulated device, and kStoreRows fill KV23 for the store load.
constexpr int kTemplates = 5000;
constexpr int kStoreRows = 20000;

QString matricula(int n)
{
    return QString::number(n).rightJustified(20, QLatin1Char('0'));
}

// Two fingers per person, every fifth person also a master template.
QList<StoredTemplate> sendList()
{
    // Every five people yield 11 templates, and the size checks stop at exactly kTemplates even
    // partway through a person. 2,270 people give 4,994 templates, and people 2,271 to 2,273 add
    // the last six.
    QList<StoredTemplate> out;
    for (int n = 1; out.size() < kTemplates; ++n) {
        for (int dedo = 0; dedo < 2 && out.size() < kTemplates; ++dedo)
            out.append({0, n, {}, matricula(n), 3, dedo, false, TemplateStore::sintetico(matricula(n), dedo, 0), {}});
        if (n % 5 == 0 && out.size() < kTemplates)
            out.append({0, n, {}, matricula(n), 3, 0, true, TemplateStore::sintetico(matricula(n), 0, 1), {}});
    }
    return out;
}

// Adds a KV21 row and takes its generated key, then a KV01 row that refers to it through
// KV01_NR_CONFIG. It then saves kStoreRows templates inside one repository batch.
bool fillStore(q9::db::TdmMain &dm, TemplateRepository &repo)
{
    const auto config = dm.InsertReturningKey(
        QStringLiteral("INSERT INTO KV21 (KV21_BL_CTRL_SERVER_MATCH) VALUES (1)"), {}, QStringLiteral("KV21_AT_COD"));
    if (!config) {
        std::fprintf(stderr, "bench_templates: %s\n", qPrintable(config.error));
        return false;
    }
    const auto device = dm.ExecSQL(QStringLiteral("INSERT INTO KV01 (KV01_ST_DESC, KV01_ST_MAC, KV01_NR_TIPOCOM, KV01_NR_MODO, "
                                                  "KV01_NR_CONFIG) VALUES ('Bench', '', 1, 1, ?)"),
                                   {config.value});
    if (!device) {
        std::fprintf(stderr, "bench_templates: %s\n", qPrintable(device.error));
        return false;
    }
    if (!repo.beginBatch())
        return false;
    for (int n = 1; n <= kStoreRows; ++n) {
        // One template per person, 1 to 20,000, finger 0, not a master.
        const auto saved = repo.SaveTemplateQ9({matricula(n), false, TemplateStore::sintetico(matricula(n), 0, 0), 3, 0}, true);
        if (!saved) {
            std::fprintf(stderr, "bench_templates: %s\n", qPrintable(saved.error));
            return false;
        }
    }
    return bool(repo.endBatch());
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const q9::bench::EmbeddedBenchDatabase database(QStringLiteral("templates.fdb"));
    if (!database.ready()) {
        std::fprintf(stderr, "bench_templates: %s\n", qPrintable(database.error()));
        return 1;
    }
    q9::db::TConnectionMonitor monitor;
    q9::db::TdmMain dm(monitor);
    QSqlDatabase db;
    if (dm.Connect())
        db = dm.database();
    if (!db.isOpen() || !q9::db::Schema::create(db, q9::db::EngineKind::dbFirebird)) {
        std::fprintf(stderr, "bench_templates: no database\n");
        return 1;
    }

    // The emulated device gets biometria 3, the same value passed to send and used in the KV23
    // filter below.
    q9::sim::SimServer sim(q9::core::Clock::system());
    q9::sim::SimDeviceConfig dc;
    dc.hardware.biometria = 3;
    const int dev = sim.addDevice(dc);
    QString error;
    if (!sim.start(&error)) {
        std::fprintf(stderr, "bench_templates: emulator: %s\n", qPrintable(error));
        return 1;
    }
    // Room for kTemplates plus 100 more, so all 5,000 fit.
    sim.withMemory(dev, [](q9::sim::DeviceMemory &m) { m.setBioStorageCapacity(kTemplates + 100); });
    TKernel kernel;
    // The channel has already sent 200 warm-up beeps, so the timed beeps below start on a warm
    // connection.
    const int ti = q9::bench::openSimChannel(kernel, sim, dev);
    if (ti < 0) {
        fprintf(stderr, "bench_templates: no channel\n");
        return 1;
    }

    QElapsedTimer timer;
    timer.start();
    // The baseline is 4 × 5,000 = 20,000 beeps, with the second argument alternating between 0 and
    // 1.
    for (int i = 0; i < 4 * kTemplates; ++i) {
        if (!kernel.EnviaBip(ti, i & 1)) {
            std::fprintf(stderr, "bench_templates: EnviaBip failed: %d\n", kernel.UltimoErro(ti));
            return 1;
        }
    }
    const double bipMs = double(timer.nsecsElapsed()) / 1e6;

    TemplateRepository repo(dm);
    TemplateTransfer transfer(kernel, repo, {});
    const QList<StoredTemplate> list = sendList();
    timer.restart();
    // The operation bracket is inside the timed span, so its cost counts toward sendMs.
    kernel.IniciaOperacao(ti);
    const SendResult sent = transfer.send(ti, 3, list);
    kernel.FinalizaOperacao(ti);
    const double sendMs = double(timer.nsecsElapsed()) / 1e6;
    // The run fails unless the send completed and exactly kTemplates went out.
    if (!sent.done() || sent.sent != kTemplates) {
        std::fprintf(stderr, "bench_templates: send stopped at %d (%d sent)\n", sent.failedAt, sent.sent);
        return 1;
    }
    std::printf("templates_send_ms %.1f\n", sendMs);
    std::printf("bip_ms %.1f\n", bipMs);
    // For example, sendMs 800 against bipMs 2,000 prints 0.400.
    std::printf("send_ratio %.3f\n", sendMs / bipMs);

    if (!fillStore(dm, repo)) {
        std::fprintf(stderr, "bench_templates: cannot fill KV23\n");
        return 1;
    }
    const QString select = QStringLiteral("SELECT KV23_BN_TEMPLATE, KV23_ST_MATRICULA, KV23_BL_MASTER, KV23_BL_ALFAA "
                                          "FROM KV23 WHERE KV23_FL_BIOMETRIA = 3");
    // Baseline first, so both read a warm cache.
    timer.restart();
    QSqlQuery plain(dm.database());
    plain.setForwardOnly(true);
    qint64 bytes = 0;
    int rows = 0;
    // Template and badge sizes are summed so each value is really fetched. A zero total fails the
    // check further down.
    if (plain.exec(select)) {
        while (plain.next()) {
            bytes += plain.value(0).toByteArray().size() + plain.value(1).toString().size();
            ++rows;
        }
    }
    const double selectMs = double(timer.nsecsElapsed()) / 1e6;
    plain.finish();

    MatchingStoreLoader loader(dm, kernel);
    timer.restart();
    const MatchingStoreOutcome loaded = loader.LoadMatchingStore();
    const double loadMs = double(timer.nsecsElapsed()) / 1e6;
    // Both the plain read and the loader must see exactly kStoreRows rows.
    if (rows != kStoreRows || loaded.loaded != kStoreRows || bytes == 0) {
        std::fprintf(stderr, "bench_templates: %d rows read, %d loaded\n", rows, loaded.loaded);
        return 1;
    }
    std::printf("store_load_ms %.1f\n", loadMs);
    std::printf("select_ms %.1f\n", selectMs);
    std::printf("store_load_ratio %.3f\n", loadMs / selectMs);
    return 0;
}
