// bench_startup: time from process start to "devices loaded" of the desktop
// program, on the offscreen platform, in a fresh child process each time.
//   startup_empty_ms   empty database (the baseline)
//   startup_large_ms   1,000 registered devices (nothing listens on their
//                      port on 127.0.0.1) and 100,000 employees
//   peak_rss_mb        peak memory of the large start
//   gui_stall_max_ms   longest gap of the GUI thread's event loop while the
//                      large fleet loads
#include "app/programcore.h"
#include "app/ui/tfrmprincipal.h"
#include "core/notifier.h"
#include "core/paths.h"
#include "db/tdmmain.h"
#include "db/tq9options.h"
#include "device/criaequipamento.h"
#include "kernel/tkernel.h"

#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <QTextStream>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <sys/resource.h>

namespace {

using namespace q9;

// These are the counts passed to prepare for the large database; the empty database gets 0 and 0.
constexpr int kDevices = 1000;
constexpr int kEmployees = 100000;

// Each line is flushed at once, so everything printed reaches the parent's pipe before the child
// quits.
void out(const QString &line)
{
    std::fputs(qPrintable(line + QLatin1Char('\n')), stdout);
    std::fflush(stdout);
}

// Shared by prepare and measure, so both open the same database under the child's isolated
// environment. Returns nullptr when the database does not open.
std::unique_ptr<app::ProgramCore> openCore()
{
    core::Paths::overrideShippedDataDir(QStringLiteral(VQ9_SHARE_DIR));
    auto core = std::make_unique<app::ProgramCore>();
    core->setLanguageEngine(QStringLiteral(VQ9_LANGENGINE_PATH));
    core->prepareDirectories();
    if (!core->openDatabase(false))
        return nullptr;
    return core;
}

// Runs in a child process: it creates devices one at a time through CriaEquipamento, then inserts
// employees in batches. It returns 1 at the first failure.
int prepare(int devices, int employees)
{
    // QCoreApplication keeps a reference to argc, so it gets a heap int that lives until the
    // process exits; argv is null.
    QCoreApplication app(*new int(0), nullptr);
    core::HeadlessNotifier notifier;
    core::Notifier::install(&notifier);
    auto core = openCore();
    if (!core)
        return 1;
    db::TQ9Options options;
    options.LoadOptions(*core->dm());
    // Names run from "Equipamento 0001" to "Equipamento 1000", padded to four digits.
    for (int i = 0; i < devices; ++i) {
        device::NovoEquipamento n;
        n.nome = QStringLiteral("Equipamento %1").arg(i + 1, 4, 10, QLatin1Char('0'));
        n.tipoCom = kernel::ComTcpIp;
        n.modelo = kernel::ModeloVornV;
        n.numeros = {1};
        n.ip = QStringLiteral("127.0.0.1");
        n.portaTcp = 9; // nothing listens there: the channel never connects
        if (!device::CriaEquipamento(*core->dm(), n).ok)
            return 1;
    }
    // Batches hold 1,000 rows, so 100,000 employees take 100 ExecBatch calls. std::min clips the
    // last batch, so 2,500 employees would give batches of 1,000, 1,000 and 500.
    for (int from = 0; from < employees; from += 1000) {
        QList<db::SqlStatement> batch;
        // For i = 0, the row has badge "00000000000000000001", PIS "10000000000" and name
        // "Funcionario 1".
        for (int i = from; i < std::min(from + 1000, employees); ++i)
            batch.append({QStringLiteral("INSERT INTO KV02 (KV02_ST_MATRICULA, KV02_ST_PIS, KV02_ST_NOME) VALUES (?, ?, ?)"),
                          {QStringLiteral("%1").arg(i + 1, 20, 10, QLatin1Char('0')),
                           QStringLiteral("%1").arg(10000000000LL + i, 11, 10, QLatin1Char('0')),
                           QStringLiteral("Funcionario %1").arg(i + 1)}});
        if (!core->dm()->ExecBatch(batch).ok)
            return 1;
    }
    core->shutdown();
    core::Notifier::install(nullptr);
    return 0;
}

// Runs in a child process: it opens the core, starts services, shows the main window and waits for
// the devices to finish loading.
int measure(int argc, char **argv)
{
    QApplication app(argc, argv);
    core::HeadlessNotifier notifier;
    core::Notifier::install(&notifier);
    auto core = openCore();
    if (!core || !core->startServices())
        return 1;
    app::ui::TfrmPrincipal window(*core, nullptr);
    window.show();

    QElapsedTimer gap;
    qint64 maxGap = 0;
    // The tick fires every 2 ms, and gap.restart returns the milliseconds since the previous tick.
    // A busy GUI thread delays timeouts, so a 150 ms block shows up as a gap of about 150.
    QTimer tick;
    tick.setTimerType(Qt::PreciseTimer);
    tick.setInterval(2);
    QObject::connect(&tick, &QTimer::timeout, [&] {
        maxGap = std::max(maxGap, gap.restart());
    });
    // Prints wall-clock epoch milliseconds for the parent to subtract its own start time from,
    // then the stall and peak RSS (ru_maxrss in kB, shown in MB).
    QObject::connect(&window, &app::ui::TfrmPrincipal::devicesLoadedChanged, [&] {
        out(QStringLiteral("loaded_epoch_ms %1").arg(QDateTime::currentMSecsSinceEpoch()));
        tick.stop();
        rusage usage{};
        getrusage(RUSAGE_SELF, &usage);
        out(QStringLiteral("stall_ms %1").arg(maxGap));
        out(QStringLiteral("rss_mb %1").arg(double(usage.ru_maxrss) / 1024.0, 0, 'f', 1));
        // The close is queued, so it runs after this signal handler has returned.
        QTimer::singleShot(0, &window, [&window] { window.mnFecharClick(); });
    });
    QObject::connect(&window, &app::ui::TfrmPrincipal::finished, &app, &QCoreApplication::quit);
    // Gap timing and the tick start in the event loop right before loading begins, so the stall
    // figure covers only the load.
    QTimer::singleShot(0, &window, [&] {
        gap.start();
        tick.start();
        window.IniciaAdiado(false);
    });
    const int code = app.exec();
    core::Notifier::install(nullptr);
    return code;
}

// A value of -1 means the child failed or never printed that line.
struct Run
{
    double startupMs = -1;
    double stallMs = -1;
    double rssMb = -1;
};

// HOME, the config and startup paths, and the runtime dir all point into dir. The same dir is
// passed to prepare and to measure, so measure opens exactly what prepare built.
QProcessEnvironment isolated(const QString &dir)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("HOME"), dir + QStringLiteral("/home"));
    env.insert(QStringLiteral("VELMARQ9_CONFIG_DIR"), dir + QStringLiteral("/config"));
    env.insert(QStringLiteral("VELMARQ9_STARTUP_INI"), dir + QStringLiteral("/startup.ini"));
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), dir + QStringLiteral("/run"));
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    QDir().mkpath(dir + QStringLiteral("/home/Documents"));
    QDir().mkpath(dir + QStringLiteral("/run"));
    return env;
}

// Reruns this same executable with args and waits up to ten minutes. A timeout or a nonzero exit
// prints the child's stderr and returns false.
bool child(const QString &dir, const QStringList &args, QByteArray *output)
{
    QProcess p;
    p.setProcessEnvironment(isolated(dir));
    p.start(QCoreApplication::applicationFilePath(), args);
    if (!p.waitForFinished(600000) || p.exitCode() != 0) {
        std::fprintf(stderr, "bench_startup: %s failed: %s\n", qPrintable(args.join(u' ')),
                     p.readAllStandardError().constData());
        return false;
    }
    *output = p.readAllStandardOutput();
    return true;
}

// started is taken before the child launches, so process start is part of the figure. With started
// = 1000 and loaded_epoch_ms = 3500, startupMs is 2500.
Run measureIn(const QString &dir)
{
    Run run;
    const qint64 started = QDateTime::currentMSecsSinceEpoch();
    QByteArray output;
    if (!child(dir, {QStringLiteral("measure")}, &output))
        return run;
    // Each line is read as "key value"; lines with another shape or an unknown key are skipped.
    for (const QByteArray &line : output.split('\n')) {
        const QList<QByteArray> parts = line.split(' ');
        if (parts.size() != 2)
            continue;
        if (parts[0] == "loaded_epoch_ms")
            run.startupMs = double(parts[1].toLongLong() - started);
        else if (parts[0] == "stall_ms")
            run.stallMs = parts[1].toDouble();
        else if (parts[0] == "rss_mb")
            run.rssMb = parts[1].toDouble();
    }
    return run;
}

// Sorts a copy and takes the middle element, so {900, 850, 1200} gives 900. An empty list gives
// -1, and failed runs' -1 values sort first.
double median(QList<double> v)
{
    std::sort(v.begin(), v.end());
    return v.isEmpty() ? -1 : v[v.size() / 2];
}

// Prepares the two databases once, then alternates three measure runs of each so both see similar
// system conditions.
int orchestrate()
{
    QCoreApplication app(*new int(0), nullptr);
    QTemporaryDir empty, large;
    QByteArray ignored;
    if (!child(empty.path(), {QStringLiteral("prepare"), QStringLiteral("0"), QStringLiteral("0")}, &ignored)
        || !child(large.path(), {QStringLiteral("prepare"), QString::number(kDevices), QString::number(kEmployees)}, &ignored))
        return 1;
    QList<double> emptyMs, largeMs, stalls, rss;
    for (int i = 0; i < 3; ++i) {
        emptyMs << measureIn(empty.path()).startupMs;
        const Run r = measureIn(large.path());
        largeMs << r.startupMs;
        stalls << r.stallMs;
        rss << r.rssMb;
    }
    out(QStringLiteral("startup_empty_ms %1").arg(median(emptyMs), 0, 'f', 0));
    out(QStringLiteral("startup_large_ms %1").arg(median(largeMs), 0, 'f', 0));
    // Startup uses the median of three runs, while memory and stall report the worst run.
    out(QStringLiteral("peak_rss_mb %1").arg(*std::max_element(rss.begin(), rss.end()), 0, 'f', 1));
    out(QStringLiteral("gui_stall_max_ms %1").arg(*std::max_element(stalls.begin(), stalls.end()), 0, 'f', 0));
    return 0;
}

} // namespace

// "prepare" needs two counts after it; "prepare" with fewer arguments, or any other argument, runs
// orchestrate.
int main(int argc, char **argv)
{
    const QString mode = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QString();
    if (mode == QLatin1String("prepare") && argc > 3)
        return prepare(std::atoi(argv[2]), std::atoi(argv[3]));
    if (mode == QLatin1String("measure"))
        return measure(argc, argv);
    return orchestrate();
}
