// q9sim: serves emulated devices on 127.0.0.0/8 until SIGTERM or SIGINT.
//   q9sim --listen 127.0.0.1:PORT --model N [--mode N] [--number N] [--records N]
//   q9sim --gprs 127.0.0.1:PORT --model N [--mode N] [--number N] [--records N]
//         (a GPRS device: calls the program's listener and greets with its number)
//   q9sim --scenario FILE
//   q9sim --cartridge DIR --model N [--records N]   writes a USB cartridge and exits
//   --bootloader (with --listen): the boot loader listens too, as with its jumpers set
// Prints one line per device ("name model N number N 127.0.0.1:PORT" or
// "... serial /dev/pts/N") once everything listens, then one line per boot
// loader ("bootloader name 127.0.0.1:PORT" or "bootloader name serial /dev/pts/N"). Standard input takes
// control commands (SimCommand), one per line; each gets one line of reply.
#include "core/clock.h"
#include "devicememory.h"
#include "scenario.h"
#include "simcartridge.h"
#include "simcommand.h"
#include "simserver.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QSocketNotifier>
#include <QTextStream>
#include <csignal>
#include <sys/socket.h>
#include <unistd.h>

namespace {

int g_signalFd[2] = {-1, -1};

void onSignal(int)
{
    const char c = 1;
    // Only async-signal-safe work here; the event loop does the rest.
    [[maybe_unused]] const ssize_t n = ::write(g_signalFd[1], &c, 1);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("q9sim"));
    QTextStream out(stdout);
    QTextStream err(stderr);

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Device emulator"));
    parser.addHelpOption();
    const QCommandLineOption listen(QStringLiteral("listen"), QStringLiteral("127.x.y.z:PORT"), QStringLiteral("address"));
    const QCommandLineOption gprs(QStringLiteral("gprs"), QStringLiteral("call the program's GPRS listener at 127.x.y.z:PORT"),
                                  QStringLiteral("address"));
    const QCommandLineOption model(QStringLiteral("model"), QStringLiteral("model code 0-8"), QStringLiteral("N"), QStringLiteral("1"));
    const QCommandLineOption mode(QStringLiteral("mode"), QStringLiteral("work mode 0-3"), QStringLiteral("N"), QStringLiteral("2"));
    const QCommandLineOption number(QStringLiteral("number"), QStringLiteral("device number 1-255"), QStringLiteral("N"), QStringLiteral("1"));
    const QCommandLineOption records(QStringLiteral("records"), QStringLiteral("records stored at start"), QStringLiteral("N"), QStringLiteral("0"));
    const QCommandLineOption scenario(QStringLiteral("scenario"), QStringLiteral("fleet file (INI or JSON)"), QStringLiteral("FILE"));
    const QCommandLineOption cartridge(QStringLiteral("cartridge"), QStringLiteral("write a USB cartridge folder and exit"), QStringLiteral("DIR"));
    const QCommandLineOption bootloader(QStringLiteral("bootloader"), QStringLiteral("the boot loader listens too (jumpers set)"));
    parser.addOptions({listen, gprs, model, mode, number, records, scenario, cartridge, bootloader});
    parser.process(app);

    if (parser.isSet(cartridge)) {
        q9::sim::SimDeviceConfig d;
        d.modelo = parser.value(model).toInt();
        d.numero = parser.value(number).toInt();
        d.registros = parser.value(records).toInt();
        QString why;
        if (!q9::sim::Scenario::validate(d, &why)) {
            err << "q9sim: " << why << Qt::endl;
            return 1;
        }
        q9::sim::DeviceMemory memory(d.modelo, d.numero, q9::core::Clock::system());
        memory.fillRecords(d.registros);
        if (!q9::sim::SimCartridge::write(parser.value(cartridge), memory, &why)) {
            err << "q9sim: " << why << Qt::endl;
            return 1;
        }
        out << memory.QuantidadeRegistros() << " records written to " << parser.value(cartridge) << Qt::endl;
        return 0;
    }

    QList<q9::sim::SimDeviceConfig> devices;
    QString error;
    if (parser.isSet(scenario)) {
        if (!q9::sim::Scenario::load(parser.value(scenario), &devices, &error)) {
            err << "q9sim: " << error << Qt::endl;
            return 1;
        }
    } else if (parser.isSet(listen) || parser.isSet(gprs)) {
        q9::sim::SimDeviceConfig d;
        d.name = QStringLiteral("device");
        d.modelo = parser.value(model).toInt();
        d.modo = parser.value(mode).toInt();
        d.numero = parser.value(number).toInt();
        d.registros = parser.value(records).toInt();
        d.gprs = parser.isSet(gprs);
        d.bootLoader = parser.isSet(bootloader);
        if (!q9::sim::Scenario::parseListen(parser.value(d.gprs ? gprs : listen), &d.host, &d.port, &error)
            || !q9::sim::Scenario::validate(d, &error)) {
            err << "q9sim: " << error << Qt::endl;
            return 1;
        }
        devices.append(d);
    } else {
        err << "q9sim: give --listen, --gprs or --scenario" << Qt::endl;
        return 1;
    }

    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, g_signalFd) != 0) {
        err << "q9sim: socketpair failed" << Qt::endl;
        return 1;
    }
    QSocketNotifier notifier(g_signalFd[0], QSocketNotifier::Read);
    QObject::connect(&notifier, &QSocketNotifier::activated, &app, [] {
        char c;
        [[maybe_unused]] const ssize_t n = ::read(g_signalFd[0], &c, 1);
        QCoreApplication::quit();
    });
    struct sigaction sa = {};
    sa.sa_handler = onSignal;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    sigaction(SIGTERM, &sa, nullptr);
    sigaction(SIGINT, &sa, nullptr);

    q9::sim::SimServer server(q9::core::Clock::system());
    for (const auto &d : devices)
        server.addDevice(d);
    if (!server.start(&error)) {
        err << "q9sim: " << error << Qt::endl;
        return 1;
    }
    for (int i = 0; i < server.deviceCount(); ++i) {
        const auto c = server.config(i);
        out << c.name << " model " << c.modelo << " number " << c.numero << ' ';
        if (c.serial)
            out << "serial " << server.serialPath(i);
        else if (c.gprs)
            out << "gprs " << c.host << ':' << c.port;
        else
            out << c.host << ':' << server.port(i);
        out << Qt::endl;
    }
    // After the device lines, which a reader of the fleet counts.
    for (int i = 0; i < server.deviceCount(); ++i) {
        const auto c = server.config(i);
        if (!c.bootLoader)
            continue;
        out << "bootloader " << c.name << ' ';
        if (c.serial)
            out << "serial " << server.bootLoaderPath(i);
        else
            out << c.host << ':' << server.bootLoaderPort(i);
        out << Qt::endl;
    }
    QSocketNotifier commands(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&commands, &QSocketNotifier::activated, &app, [&] {
        char buffer[4096];
        const ssize_t n = ::read(STDIN_FILENO, buffer, sizeof buffer);
        if (n <= 0) {
            commands.setEnabled(false);   // end of input: keep serving
            return;
        }
        static QByteArray pending;
        pending.append(buffer, n);
        qsizetype eol;
        while ((eol = pending.indexOf('\n')) >= 0) {
            const QString line = QString::fromUtf8(pending.left(eol)).trimmed();
            pending.remove(0, eol + 1);
            if (!line.isEmpty())
                out << q9::sim::SimCommand::execute(server, line) << Qt::endl;
        }
    });
    const int rc = app.exec();
    server.stop();
    return rc;
}
