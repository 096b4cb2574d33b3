// Online requests at an aggregate 300 per second for 30 seconds from 72
// places that ask: 32 TCP readers, 4 concentrators of 8 controllers and 2
// RS-485 lines of 4 clocks, against 100,000 employees with schedules, ranges
// and holidays in embedded Firebird: request-to-answer latency as the
// emulator sees it, and every answer checked against the badge that asked
// (`mismatched`: the controller, or the badge the display shows, is another
// request's; denials show no badge, so only their kind is checked).
// Punches are stored as the program's defaults say, in the database and in
// text: the 32 devices share one output file. Meanwhile a 33rd device (a
// clock with an output file of its own) is collected, 100,000 records, on a
// worker thread and connection of its own, as the program's workers run.
// Baseline from the same run: a bare TCP echo over loopback.
//
// The database runs as the program's embedded one does, with the engine's
// forced writes on: the figure includes the disk's synchronous writes.
// Options: --seconds N, --rate N (requests per second), --employees N,
// --collect N (records collected meanwhile; 0 for none), --async-writes
// (forced writes off: the program's own cost without the disk's), --onoff
// (the devices work on/off: a request not answered in time stays on the
// device as an offline record; every request carries a badge of its own and
// a final collection of every device shows how many events are stored twice
// (`duplicates`) or not at all (`lost`)).
//
// Besides latency: `in_time_per_s`, answers that reached their device within
// its time-out per second of the run, and where the decision thread's time
// went per request (`split_*_us`; the commit runs beside the next burst's
// decisions), and how many transactions the decisions committed with the
// cost of each (`commits`, `commit_each_us`).
#include "core/clock.h"
#include "core/paths.h"
#include "core/threadpriority.h"
#include "db/schema/databasecreator.h"
#include "db/schema/schema.h"
#include "db/tconnectionmonitor.h"
#include "db/tconnectionq9.h"
#include "db/tdmmain.h"
#include "db/tq9options.h"
#include "device/criaequipamento.h"
#include "device/deviceregistry.h"
#include "online/montamensagemdisplay.h"
#include "online/tvmanageronline.h"
#include "kernel/tkernel.h"
#include "collection/recordcollection.h"
#include "records/tvq9layout.h"
#include "devicememory.h"
#include "simserver.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QHash>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QThread>

#include <algorithm>
#include <arpa/inet.h>
#include <atomic>
#include <cstdio>
#include <mutex>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <random>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace q9;

namespace {

constexpr int kReaders = 32;
constexpr int kConcentrators = 4;
constexpr int kControllers = 8;
constexpr int kLines = 2;
constexpr int kPerLine = 4;
constexpr int kDevices = kReaders + kConcentrators + kLines * kPerLine; // registered devices
constexpr int kSims = kDevices;                                          // emulated ones, same order

// Where a request comes from: an emulated device and, on a concentrator, its controller.
struct Asker
{
    int sim = 0;
    int controller = 0;
    int device = 0; // index into the registered devices, whose user list holds its badges
};

struct Request
{
    qint64 sentNs = -1;
    QString badge;
    int controller = 0;
};

struct Settings
{
    int seconds = 30;
    int rate = 300;
    int employees = 100000;
    int collected = 100000;   // records collected from the 33rd device meanwhile
    bool asyncWrites = false;
    bool onOff = false;
};

Settings parse(const QStringList &args)
{
    Settings s;
    for (int i = 1; i + 1 < args.size(); ++i) {
        if (args[i] == QLatin1String("--seconds"))
            s.seconds = args[i + 1].toInt();
        else if (args[i] == QLatin1String("--rate"))
            s.rate = args[i + 1].toInt();
        else if (args[i] == QLatin1String("--employees"))
            s.employees = args[i + 1].toInt();
        else if (args[i] == QLatin1String("--collect"))
            s.collected = args[i + 1].toInt();
    }
    s.asyncWrites = args.contains(QLatin1String("--async-writes"));
    s.onOff = args.contains(QLatin1String("--onoff"));
    return s;
}

QString badge(qint64 n)
{
    return QStringLiteral("%1").arg(n, 20, 10, QLatin1Char('0'));
}

double percentile(std::vector<double> v, double p)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    const size_t i = std::min(v.size() - 1, size_t(p * double(v.size() - 1) + 0.5));
    return v[i];
}

bool exec(QSqlQuery &q, const QVariantList &values)
{
    for (int i = 0; i < values.size(); ++i)
        q.bindValue(i, values[i]);
    if (q.exec())
        return true;
    std::fprintf(stderr, "bench_online: %s\n", qPrintable(q.lastError().text()));
    return false;
}

// Master data: schedules with periods on every weekday, a 14-day scale, holidays,
// employees spread over the devices' user lists, two badge ranges per device.
bool seed(db::TdmMain &dm, const QList<int> &devices, int employees)
{
    QSqlDatabase db = dm.database();
    if (!db.transaction())
        return false;
    QSqlQuery q(db);
    for (int h = 1; h <= 10; ++h) {
        q.prepare(QStringLiteral("INSERT INTO KV11 (KV11_AT_COD, KV11_ST_DESCHOR) VALUES (?, ?)"));
        if (!exec(q, {h, QStringLiteral("H%1").arg(h)}))
            return false;
        for (int p = 0; p < 3; ++p) {
            const int key = h * 10 + p;
            q.prepare(QStringLiteral("INSERT INTO KV15 (KV15_AT_COD, KV15_HR_HORINI, KV15_HR_HOREND, KV15_ST_DIAS) "
                                     "VALUES (?, ?, ?, ?)"));
            // Periods cover the whole day so requests are mostly released; one ends at midnight.
            const QTime ini = p == 0 ? QTime(0, 0) : p == 1 ? QTime(8, 0) : QTime(12, 0);
            const QTime fim = p == 0 ? QTime(7, 59) : p == 1 ? QTime(11, 59) : QTime(0, 0);
            if (!exec(q, {key, ini, fim, QStringLiteral("01234567").left(7 + (h % 2))}))
                return false;
            q.prepare(QStringLiteral("INSERT INTO KV09 (KV09_NR_HORARIO, KV09_NR_PERIODO) VALUES (?, ?)"));
            if (!exec(q, {h, key}))
                return false;
        }
    }
    q.prepare(QStringLiteral("INSERT INTO KV24 (KV24_NR_ESCALA, KV24_DT_DIA, KV24_NR_HORARIO) VALUES (?, ?, ?)"));
    for (int d = 0; d < 14; ++d) {
        if (!exec(q, {1, QDate::currentDate().addDays(-30 + d), 1 + d % 10}))
            return false;
    }
    q.prepare(QStringLiteral("INSERT INTO KV05 (KV05_DT_FERIADO, KV05_ST_DESC) VALUES (?, ?)"));
    for (int m = 1; m <= 12; ++m) {
        if (!exec(q, {QDate(2000, m, 1 + m), QStringLiteral("F%1").arg(m)}))
            return false;
    }
    QSqlQuery person(db);
    // Keys from the generator, so that badges registered while running get fresh ones.
    // Every controller of a concentrator lets its list's employees through.
    person.prepare(QStringLiteral("INSERT INTO KV02 (KV02_ST_MATRICULA, KV02_ST_NOME, KV02_FL_ACESSO, "
                                  "KV02_NR_HORARIO, KV02_BL_DENTRO, KV02_ST_CTRLS) VALUES (?, ?, ?, ?, 0, '01234567') "
                                  "RETURNING KV02_AT_COD"));
    QSqlQuery list(db);
    list.prepare(QStringLiteral("INSERT INTO KV10 (KV10_NR_USER, KV10_NR_EQUIP) VALUES (?, ?)"));
    for (int i = 1; i <= employees; ++i) {
        const int mode = i % 20 == 0 ? 128 : i % 7 == 0 ? 126 : 2;
        const int schedule = mode == 128 ? 1 : 1 + i % 10;
        if (!exec(person, {badge(i), QStringLiteral("Pessoa %1").arg(i), mode, schedule}) || !person.next())
            return false;
        if (!exec(list, {person.value(0), devices[i % devices.size()]}))
            return false;
    }
    q.prepare(QStringLiteral("INSERT INTO KV36 (KV36_NR_EQUIP, KV36_ST_MAT_INI, KV36_ST_MAT_FIM, KV36_FL_ACESSO, "
                             "KV36_NR_HORARIO) VALUES (?, ?, ?, ?, ?)"));
    for (int d = 0; d < devices.size(); ++d) {
        const qint64 base = 900000000LL + qint64(d) * 10000;
        if (!exec(q, {devices[d], badge(base), badge(base + 4999), 126, 0})
            || !exec(q, {devices[d], badge(base + 5000), badge(base + 9999), 2, 1 + d % 10}))
            return false;
    }
    q.prepare(QStringLiteral("UPDATE KV21 SET KV21_FL_CTRLACESSO = 1, KV21_BL_FAIXA = 1"));
    if (!q.exec())
        return false;
    return db.commit();
}

// Round trips of a 36-byte message through a bare TCP echo on 127.0.0.1.
double echoP50Ms(int rounds)
{
    const int server = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    if (::bind(server, reinterpret_cast<sockaddr *>(&addr), sizeof addr) != 0 || ::listen(server, 1) != 0
        || ::getsockname(server, reinterpret_cast<sockaddr *>(&addr), &len) != 0) {
        ::close(server);
        return -1;
    }
    std::thread echo([server] {
        const int c = ::accept(server, nullptr, nullptr);
        char buf[64];
        for (;;) {
            const ssize_t n = ::recv(c, buf, sizeof buf, 0);
            if (n <= 0 || ::send(c, buf, size_t(n), 0) != n)
                break;
        }
        ::close(c);
    });
    const int client = ::socket(AF_INET, SOCK_STREAM, 0);
    const int one = 1;
    ::setsockopt(client, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    std::vector<double> times;
    if (::connect(client, reinterpret_cast<sockaddr *>(&addr), sizeof addr) == 0) {
        char msg[36] = {};
        char back[36];
        QElapsedTimer t;
        for (int i = 0; i < rounds; ++i) {
            t.start();
            if (::send(client, msg, sizeof msg, 0) != ssize_t(sizeof msg))
                break;
            size_t got = 0;
            while (got < sizeof back) {
                const ssize_t n = ::recv(client, back + got, sizeof back - got, 0);
                if (n <= 0)
                    break;
                got += size_t(n);
            }
            times.push_back(double(t.nsecsElapsed()) / 1e6);
        }
    }
    ::close(client);
    echo.join();
    ::close(server);
    return percentile(times, 0.5);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const Settings settings = parse(app.arguments());

    QTemporaryDir dir;
    const QString root = dir.path() + QLatin1Char('/');
    qputenv("VELMARQ9_CONFIG_DIR", (root + QStringLiteral("config")).toUtf8());
    core::Paths::overrideUserDataDir(root + QStringLiteral("data/"));
    if (qEnvironmentVariableIsEmpty("FIREBIRD_LOCK"))
        qputenv("FIREBIRD_LOCK", (root + QStringLiteral("firebird-lock")).toUtf8());

    db::FirebirdTarget target;
    target.path = root + QStringLiteral("online.fdb");
    if (const db::DbResult created = db::DatabaseCreator::createFirebird(target); !created) {
        std::fprintf(stderr, "bench_online: %s\n", qPrintable(created.error));
        return 1;
    }
    if (settings.asyncWrites) {
        QProcess gfix;
        gfix.start(QStringLiteral("gfix"), {QStringLiteral("-write"), QStringLiteral("async"), target.path});
        if (!gfix.waitForFinished(30000) || gfix.exitCode() != 0)
            std::fprintf(stderr, "bench_online: gfix failed, forced writes stay on\n");
    }
    db::TConnectionCfg cfg;
    cfg.Local = true;
    cfg.Embedded = true;
    cfg.Protocol = db::TConnectionQ9::kDefaultProtocol;
    cfg.DataBaseName = target.path;
    cfg.UserName = QStringLiteral("SYSDBA");
    if (!db::TConnectionQ9::WriteSettings(cfg))
        return 1;
    db::TConnectionMonitor monitor;
    db::TdmMain dm(monitor);
    if (!dm.Connect())
        return 1;
    QSqlDatabase connection = dm.database();
    if (!db::Schema::create(connection, dm.engineKind()))
        return 1;

    const QString layout = root + QStringLiteral("padrao.layQ9");
    records::TVQ9Layout::SaveLayout(layout, records::TVQ9Layout::DefaultLayout());
    auto outputConfig = [&](const QString &file) {
        return dm.InsertReturningKey(
            QStringLiteral("INSERT INTO KV17 (KV17_ST_DESCRICAO, KV17_ST_LOCAL, KV17_ST_LAYOUT, KV17_ST_FUNCOES, "
                           "KV17_FL_TIPOS, KV17_BL_NAOGIROU) VALUES ('b', ?, ?, '', 255, 1)"),
            {QVariant(root + QStringLiteral("saida/") + file), layout}, QStringLiteral("KV17_AT_COD"));
    };
    const db::ReadResult<qint64> onlineOutput = outputConfig(QStringLiteral("online.txt"));
    const db::ReadResult<qint64> collectedOutput = outputConfig(QStringLiteral("coleta.txt"));
    if (!onlineOutput || !collectedOutput)
        return 1;

    const core::Clock &clock = core::Clock::system();
    sim::SimServer server(clock);
    for (int d = 0; d < kReaders + kConcentrators; ++d) {
        sim::SimDeviceConfig c;
        c.modelo = d < kReaders ? kernel::ModeloVornV : kernel::ModeloConcentrador;
        c.modo = settings.onOff ? 2 : 1;
        server.addDevice(c);
    }
    for (int l = 0; l < kLines; ++l) {
        for (int n = 1; n <= kPerLine; ++n) {
            sim::SimDeviceConfig c;
            c.serial = true;
            c.line = QStringLiteral("linha%1").arg(l);
            c.modelo = kernel::ModeloVornII;
            c.modo = settings.onOff ? 2 : 1;
            c.numero = n;
            server.addDevice(c);
        }
    }
    sim::SimDeviceConfig clockDevice;
    clockDevice.modelo = 1;
    clockDevice.modo = 0;
    const int collectedSim = server.addDevice(clockDevice);
    QString error;
    if (!server.start(&error)) {
        std::fprintf(stderr, "bench_online: %s\n", qPrintable(error));
        return 1;
    }
    // A TCP device on the emulator's port, with one output configuration; 0 when it failed.
    auto registra = [&](const QString &nome, int modelo, int sim, qint64 output) {
        device::NovoEquipamento n;
        n.nome = nome;
        n.tipoCom = kernel::ComTcpIp;
        n.modelo = modelo;
        n.numeros = {1};
        n.ip = QStringLiteral("127.0.0.1");
        n.portaTcp = server.port(sim);
        n.configuracoesSaida = {int(output)};
        const auto created = device::CriaEquipamento(dm, n);
        return created.ok && !created.value.isEmpty() ? created.value[0] : 0;
    };
    QList<int> codes;
    for (int d = 0; d < kReaders + kConcentrators; ++d) {
        codes << (d < kReaders
                      ? registra(QStringLiteral("Leitor %1").arg(d + 1, 2, 10, QLatin1Char('0')), kernel::ModeloVornV,
                                 d, onlineOutput.value)
                      : registra(QStringLiteral("Concentrador %1").arg(d - kReaders + 1), kernel::ModeloConcentrador,
                                 d, onlineOutput.value));
        if (codes.last() == 0)
            return 1;
    }
    for (int l = 0; l < kLines; ++l) {
        device::NovoEquipamento n;
        n.nome = QStringLiteral("Linha %1").arg(l + 1);
        n.tipoCom = kernel::ComSerial485;
        n.modelo = kernel::ModeloVornII;
        for (int k = 1; k <= kPerLine; ++k)
            n.numeros << k;
        n.porta = server.serialPath(kReaders + kConcentrators + l * kPerLine);
        n.velocidade = 3;
        n.configuracoesSaida = {int(onlineOutput.value)};
        const auto created = device::CriaEquipamento(dm, n);
        if (!created.ok || created.value.size() != kPerLine) {
            std::fprintf(stderr, "bench_online: %s\n", qPrintable(created.error));
            return 1;
        }
        codes << created.value;
    }
    QList<Asker> askers;
    for (int d = 0; d < kDevices; ++d) {
        const bool concentrator = d >= kReaders && d < kReaders + kConcentrators;
        for (int c = concentrator ? 1 : 0; c <= (concentrator ? kControllers : 0); ++c)
            askers.append({d, c, d});
    }
    const int collectedCode = registra(QStringLiteral("Relogio"), 1, collectedSim, collectedOutput.value);
    if (collectedCode == 0)
        return 1;
    QElapsedTimer seeding;
    seeding.start();
    if (!seed(dm, codes, settings.employees)) {
        std::fprintf(stderr, "bench_online: seeding failed\n");
        return 1;
    }
    const double seedSeconds = double(seeding.elapsed()) / 1000;

    kernel::TKernel kernel;
    device::DeviceRegistry registry(dm, kernel);
    registry.CarregaEquipamentos();
    QElapsedTimer wait;
    wait.start();
    for (int d = 0; d < server.deviceCount(); ++d) {
        while (server.connectionCount(d) == 0 && wait.elapsed() < 20000)
            QThread::msleep(10);
    }

    db::TQ9Options options;
    db::Q9OptionsData o;
    o.GravaTxt = true;
    o.GravaBanco = true;
    o.AdvancedMode = true;
    o.MsgUpStyle = 0;
    o.MsgDownStyle = 2; // the badge: what the check below reads back
    options.setData(o);
    online::TVManagerOnline online(kernel, registry, options,
                                   [&monitor] { return std::make_unique<db::TdmMain>(monitor); }, clock);

    // Requests and answers by device and event id (the emulator's ids count per device).
    QElapsedTimer timer;
    std::mutex tally;
    std::vector<QHash<quint32, Request>> sent(kSims);
    std::vector<QHash<quint32, qint64>> answered(kSims);
    std::atomic<int> timeouts{0};
    QObject::connect(&server, &sim::SimServer::onlineAnswered, &server, [&](int d, quint32 id) {
        const qint64 now = timer.nsecsElapsed();
        if (d < kSims) {
            std::lock_guard lock(tally);
            answered[d].insert(id, now);
        }
    }, Qt::DirectConnection);
    QObject::connect(&server, &sim::SimServer::onlineTimedOut, &server, [&](int d, quint32) {
        if (d < kSims)
            ++timeouts;
    }, Qt::DirectConnection);

    // The clock's records, refilled as it empties, collected packet by packet
    // as a collection worker does, on a connection of its own.
    const device::TThreadData clockSnapshot = *registry.snapshot(collectedCode);
    std::atomic<int> collected{0};
    std::atomic<qint64> collectNs{0};
    QString collectError;  // read after the join
    std::atomic<bool> collectDone{false};
    std::thread collector([&] {
        struct Done
        {
            std::atomic<bool> &flag;
            ~Done() { flag = true; }
        } markDone{collectDone};
        // As the program's operation workers run collections.
        core::setThreadRole(core::ThreadRole::SegundoPlano);
        QElapsedTimer t;
        t.start();
        db::TdmMain worker(monitor, QStringLiteral("bench-collector"));
        if (!worker.Connect()) {
            collectError = QStringLiteral("no connection");
            return;
        }
        while (collected < settings.collected) {
            server.withMemory(collectedSim, [&](sim::DeviceMemory &m) {
                if (m.QuantidadeRegistros() == 0)
                    m.fillRecords(std::min(settings.collected - collected.load(), m.capacidadeRegistros()));
            });
            collection::RecordCollection collection(kernel, worker, clockSnapshot, options.data(), false);
            const collection::CollectionOutcome out = collection.Executa();
            if (out.estado != collection::ColetaSucesso) {
                collectError = QStringLiteral("collection ended with state %1").arg(out.estado);
                return;
            }
            collected += out.coletados;
        }
        collectNs = t.nsecsElapsed();
    });

    std::atomic<bool> done{false};
    int total = 0;
    timer.start();
    std::thread driver([&] {
        std::mt19937 rng(7);
        // On/off: each asker's next employee of its device's list; the
        // controllers of a concentrator tell their own requests apart.
        std::vector<qint64> nextOwn(askers.size(), 0);
        const qint64 interval = 1000000000LL / settings.rate;
        for (int i = 0; i < settings.seconds * settings.rate; ++i) {
            const qint64 due = qint64(i) * interval;
            const qint64 ahead = due - timer.nsecsElapsed();
            if (ahead > 0)
                std::this_thread::sleep_for(std::chrono::nanoseconds(ahead));
            const Asker &a = askers[i % askers.size()];
            const int d = a.device;
            kernel::SRegistro r;
            const int kind = int(rng() % 100);
            if (settings.onOff) // one event per badge and controller: the device's employees in turn
                r.Matricula = badge(nextOwn[i % askers.size()]++ % (settings.employees / kDevices) * kDevices + d);
            else if (kind < 8) // a badge of the device's ranges
                r.Matricula = badge(900000000LL + qint64(d) * 10000 + rng() % 10000);
            else if (kind < 10) // unknown
                r.Matricula = badge(500000000LL + rng() % 1000000);
            else // an employee on the device's list
                r.Matricula = badge(qint64(rng() % (settings.employees / kDevices)) * kDevices + d);
            r.Saida = rng() % 2;
            r.Controlador = a.controller;
            const qint64 at = timer.nsecsElapsed();
            const quint32 id = server.requestOnline(a.sim, r);
            {
                std::lock_guard lock(tally);
                sent[a.sim].insert(id, {at, r.Matricula, a.controller});
            }
            ++total;
        }
        done = true;
    });
    // The main thread only forwards status events; it must not take a core from the decisions.
    while (!done) {
        QCoreApplication::processEvents();
        QThread::msleep(20);
    }
    driver.join();
    // Collection ends on its own; events keep flowing meanwhile.
    while (!collectDone) {
        QCoreApplication::processEvents();
        QThread::msleep(20);
    }
    collector.join();
    // Let the last answers arrive (or time out on the devices).
    const qint64 end = timer.elapsed() + 8000;
    while (timer.elapsed() < end) {
        QCoreApplication::processEvents();
        QThread::msleep(100);
        int open = 0;
        {
            std::lock_guard lock(tally);
            for (int d = 0; d < kSims; ++d)
                for (auto it = sent[d].cbegin(); it != sent[d].cend(); ++it)
                    open += !answered[d].contains(it.key());
        }
        if (open == timeouts.load())
            break;
    }

    // On/off: what the devices kept offline comes in by a final collection of each.
    int duplicates = 0;
    int lost = 0;
    QString finalError;
    if (settings.onOff) {
        std::thread finalCollection([&] {
            core::setThreadRole(core::ThreadRole::SegundoPlano);
            db::TdmMain worker(monitor, QStringLiteral("bench-final"));
            if (!worker.Connect()) {
                finalError = QStringLiteral("no connection");
                return;
            }
            for (const int code : std::as_const(codes)) {
                const device::TThreadData device = *registry.snapshot(code);
                // An online request makes a running collection give way: it is simply run again.
                for (int attempt = 0; attempt < 20; ++attempt) {
                    collection::RecordCollection collection(kernel, worker, device, options.data(), false);
                    const int estado = collection.Executa().estado;
                    if (estado == collection::ColetaSucesso || estado == collection::ColetaSemRegistros)
                        break;
                    if (attempt == 19)
                        finalError = QStringLiteral("final collection of %1 ended with state %2").arg(code).arg(estado);
                }
            }
        });
        finalCollection.join();
        const db::QueryResult events = dm.OpenQuery(
            QStringLiteral("SELECT KV22_NR_EQUIP, KV22_ST_MATRICULA, KV22_NR_CONTROLADOR, COUNT(*) FROM KV22 "
                           "WHERE KV22_NR_EQUIP <> ? GROUP BY KV22_NR_EQUIP, KV22_ST_MATRICULA, KV22_NR_CONTROLADOR"),
            {collectedCode});
        for (int i = 0; i < events.rowCount(); ++i)
            duplicates += events.value(i, 3).toInt() - 1;
        lost = total - int(events.rowCount());
    }

    std::vector<double> latencies;
    // The same by kind of requester: readers, controllers, clocks on a serial line.
    std::vector<double> byKind[3];
    int missed = 0;
    int mismatched = 0;
    int errors = 0;
    const QString negado = online::LinhaDisplay(QStringLiteral("Negado"));
    for (int d = 0; d < kSims; ++d) {
        std::lock_guard lock(tally);
        for (auto it = sent[d].cbegin(); it != sent[d].cend(); ++it) {
            const auto done = answered[d].constFind(it.key());
            if (done == answered[d].cend())
                ++missed;
            else {
                const double ms = double(done.value() - it.value().sentNs) / 1e6;
                latencies.push_back(ms);
                byKind[d < kReaders ? 0 : d < kReaders + kConcentrators ? 1 : 2].push_back(ms);
            }
        }
        const bool concentrator = d >= kReaders && d < kReaders + kConcentrators;
        for (const sim::SimAnswer &a : server.answerLog(d)) {
            const Request asked = sent[d].value(a.eventId);
            const kernel::SResposta &r = a.resposta;
            if (r.Decisao == kernel::RespostaMensagem) {
                ++errors;
                continue;
            }
            bool ok = false;
            if (asked.badge.isEmpty())
                ok = false; // an answer to nothing this run asked
            else if (concentrator)
                ok = r.Controlador == asked.controller && r.Mensagem.startsWith(asked.badge + QStringLiteral(" >> "));
            else if (r.Decisao == kernel::RespostaNegado)
                ok = r.Mensagem == negado + negado;
            else
                ok = r.Mensagem.mid(online::kLinhaDisplay) == online::ZerosEsquerda(asked.badge, online::kLinhaDisplay);
            mismatched += !ok;
        }
    }
    const int stored = dm.QueryValue(QStringLiteral("SELECT COUNT(*) FROM KV22 WHERE KV22_NR_EQUIP <> ?"),
                                     {collectedCode}).value.toInt();
    std::printf("forced_writes %d\n", settings.asyncWrites ? 0 : 1);
    std::printf("requests %d\n", total);
    std::printf("error_answers %d\n", errors);
    std::printf("stored %d\n", stored);
    std::printf("seed_s %.1f\n", seedSeconds);
    std::printf("p50_ms %.2f\n", percentile(latencies, 0.5));
    std::printf("p99_ms %.2f\n", percentile(latencies, 0.99));
    std::printf("max_ms %.2f\n", latencies.empty() ? 0.0 : *std::max_element(latencies.begin(), latencies.end()));
    const char *const kinds[] = {"tcp", "concentrator", "rs485"};
    for (int k = 0; k < 3; ++k) {
        std::printf("p50_ms_%s %.2f\n", kinds[k], percentile(byKind[k], 0.5));
        std::printf("p99_ms_%s %.2f\n", kinds[k], percentile(byKind[k], 0.99));
    }
    std::printf("missed %d\n", missed);
    std::printf("in_time_per_s %.1f\n", double(latencies.size()) / settings.seconds);
    const online::OnlineTimings &t = online.timings();
    const double perRequest = 1000.0 * double(std::max<qint64>(1, t.requests.load()));
    std::printf("split_read_us %.1f\n", double(t.readNs.load()) / perRequest);
    std::printf("split_lookup_us %.1f\n", double(t.lookupNs.load()) / perRequest);
    std::printf("split_decision_us %.1f\n", double(t.decisionNs.load()) / perRequest);
    std::printf("split_store_us %.1f\n", double(t.storeNs.load()) / perRequest);
    std::printf("split_text_us %.1f\n", double(t.textNs.load()) / perRequest);
    std::printf("split_commit_us %.1f\n", double(t.commitNs.load()) / perRequest);
    std::printf("split_answer_us %.1f\n", double(t.answerNs.load()) / perRequest);
    std::printf("commits %lld\n", static_cast<long long>(t.commits.load()));
    std::printf("commit_each_us %.1f\n",
                double(t.commitNs.load()) / 1000.0 / double(std::max<qint64>(1, t.commits.load())));
    std::printf("left_to_device %lld\n", static_cast<long long>(t.leftToDevice.load()));
    std::printf("withdrawn %lld\n", static_cast<long long>(t.withdrawn.load()));
    if (settings.onOff) {
        std::printf("duplicates %d\n", duplicates);
        std::printf("lost %d\n", lost);
    }
    std::printf("mismatched %d\n", mismatched);
    std::printf("echo_p50_ms %.3f\n", echoP50Ms(2000));
    std::printf("collected %d\n", collected.load());
    std::printf("collect_s %.1f\n", double(collectNs.load()) / 1e9);
    QFile text(root + QStringLiteral("saida/online.txt"));
    int lines = 0;
    if (text.open(QIODevice::ReadOnly))
        lines = int(text.readAll().count('\n'));
    std::printf("stored_text %d\n", lines);
    if (!collectError.isEmpty() || !finalError.isEmpty()) {
        std::fprintf(stderr, "bench_online: %s %s\n", qPrintable(collectError), qPrintable(finalError));
        return 1;
    }
    return 0;
}
