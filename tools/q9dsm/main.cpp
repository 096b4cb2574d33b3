// q9dsm [--broadcast ADDR] [--port N] --module IP,MAC,NAME1,NAME2[,VERSION[,PASSWORD]] ...
// Plays serial-to-Ethernet modules on 127.0.0.0/8 until it is stopped.
#include "dsmemulator.h"

#include <QCoreApplication>
#include <QTextStream>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QTextStream out(stdout);
    QTextStream err(stderr);
    const QStringList args = app.arguments().mid(1);

    QString broadcast = QStringLiteral("127.255.255.255");
    quint16 port = 0;
    QList<q9::dsmsim::DsmModule> modules;
    // Each option consumes the word after it, hence the extra ++i at the loop's end; an option
    // given as the last word has no value and falls through to the unknown-argument error.
    for (int i = 0; i < args.size(); ++i) {
        const QString &arg = args.at(i);
        const QString value = args.value(i + 1);
        if (arg == QLatin1String("--broadcast") && i + 1 < args.size()) {
            broadcast = value;
        } else if (arg == QLatin1String("--port") && i + 1 < args.size()) {
            bool ok = false;
            port = quint16(value.toUInt(&ok));
            if (!ok) {
                err << "q9dsm: bad port " << value << "\n";
                return 1;
            }
        } else if (arg == QLatin1String("--module") && i + 1 < args.size()) {
            // Fields are split on commas with no quoting, so names cannot contain a comma; without
            // a fifth or sixth field the struct's default version and an empty password stay.
            const QStringList f = value.split(u',');
            if (f.size() < 4) {
                err << "q9dsm: --module IP,MAC,NAME1,NAME2[,VERSION[,PASSWORD]]\n";
                return 1;
            }
            q9::dsmsim::DsmModule m;
            m.ip = f[0];
            m.mac = f[1];
            m.name1 = f[2];
            m.name2 = f[3];
            if (f.size() > 4)
                m.version = f[4];
            if (f.size() > 5)
                m.password = f[5];
            // Seed the settings with the module's own identity under these two-letter codes, so
            // reading them answers the command-line values rather than the empty text a missing
            // code reads as.
            m.settings.insert(QStringLiteral("ON"), m.name1);
            m.settings.insert(QStringLiteral("DN"), m.name2);
            m.settings.insert(QStringLiteral("PW"), m.password);
            m.settings.insert(QStringLiteral("IP"), m.ip);
            m.settings.insert(QStringLiteral("PN"), QStringLiteral("1001"));
            modules << m;
        } else {
            err << "q9dsm: unknown argument " << arg << "\n";
            return 1;
        }
        ++i;
    }

    q9::dsmsim::DsmEmulator emulator(broadcast, port);
    for (const auto &m : std::as_const(modules))
        emulator.addModule(m);
    if (!emulator.start()) {
        err << "q9dsm: cannot listen (addresses must lie in 127.0.0.0/8 and be free)\n";
        return 1;
    }
    // The port is read back from the emulator after start rather than echoed from --port.
    out << "broadcast " << broadcast << ":" << emulator.port() << "\n";
    for (const auto &m : std::as_const(modules))
        out << "module " << m.ip << " " << m.mac << "\n";
    out.flush();
    // The event loop runs until the process is stopped, while the emulator serves from its own
    // thread.
    return app.exec();
}
