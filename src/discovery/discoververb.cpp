/*
 * Implements the discover command-line verb. It parses option pairs, chooses the adapters to
 * broadcast on, runs one discovery with a wait, and prints the answering modules as tab-separated
 * rows sorted by IPv4 address and then MAC. The first unknown name, missing value or out-of-range
 * number prints the usage text and returns 1.
 */
#include "discovery/discoververb.h"

#include "core/translate.h"
#include "discovery/tvornq9dsm.h"

#include <QCoreApplication>
#include <QHostAddress>

#include <algorithm>
#include <memory>

namespace q9::discovery {

namespace {

const char kUsage[] =
    "uso: velmarq9 discover [--broadcast ENDERECO] [--port N] [--listen-port N] [--wait MS]\n";

// Leaves *value untouched on non-numeric text or a value outside [min, max].
bool number(const QString &text, int min, int max, int *value)
{
    bool ok = false;
    const int v = text.toInt(&ok);
    if (!ok || v < min || v > max)
        return false;
    *value = v;
    return true;
}

} // namespace

int runDiscoverVerb(const QStringList &args, QTextStream &out, QTextStream &err)
{
    QStringList rest = args;
    if (!rest.isEmpty() && rest.first() == QLatin1String("discover"))
        rest.removeFirst();

    discovery::DsmOptions options;
    QString broadcast;
    int waitMs = 2500;
    // Arguments are read in name/value pairs: in "--wait 500 --port" the trailing --port has no
    // value, so ok is false and usage is printed.
    for (int i = 0; i < rest.size(); i += 2) {
        const QString &name = rest.at(i);
        const QString value = rest.value(i + 1);
        int n = 0;
        bool ok = i + 1 < rest.size();
        if (ok && name == QLatin1String("--broadcast")) {
            // Only an IPv4 literal is accepted. The value is stored even when invalid, but the
            // loop then returns before it is used.
            ok = QHostAddress(value).protocol() == QAbstractSocket::IPv4Protocol;
            broadcast = value;
        } else if (ok && name == QLatin1String("--port")) {
            ok = number(value, 1, 65535, &n);
            options.modulePort = quint16(n);
        } else if (ok && name == QLatin1String("--listen-port")) {
            ok = number(value, 0, 65535, &n);
            options.listenPort = quint16(n);
        } else if (ok && name == QLatin1String("--wait")) {
            // Writes straight into waitMs, which otherwise stays at 2500 ms.
            ok = number(value, 0, 60000, &waitMs);
        } else {
            ok = false;
        }
        if (!ok) {
            err << kUsage;
            err.flush();
            return 1;
        }
    }
    // Without --broadcast, every up, non-loopback adapter is used. With it, loopback adapters are
    // included in the match, so a 127.x broadcast can pair with a local adapter.
    options.adapters = broadcast.isEmpty()
        ? discovery::systemBroadIPs()
        : discovery::adaptersForBroadcast(broadcast, discovery::systemBroadIPs(true));

    // Sockets want an application object; the verb runs before the program makes one.
    std::unique_ptr<QCoreApplication> app;
    if (!QCoreApplication::instance()) {
        // Static because QCoreApplication keeps referring to argc and argv for as long as it
        // exists. The object itself is destroyed when app goes out of scope at return.
        static int argc = 1;
        static char name[] = "velmarq9";
        static char *argv[] = {name, nullptr};
        app = std::make_unique<QCoreApplication>(argc, argv);
    }

    discovery::TVornQ9Dsm dsm(options);
    if (!dsm.isOpen()) {
        err << "velmarq9 discover: " << dsm.errorString() << "\n";
        err.flush();
        return 1;
    }
    if (!dsm.Descobre(waitMs)) {
        err << "velmarq9 discover: nenhuma rede para procurar\n";
        err.flush();
        return 1;
    }
    QList<discovery::TBroadCastItem> items = dsm.items();
    // toIPv4Address gives 0 for a non-IPv4 text, so such items sort first; ties on the address are
    // ordered by MAC text.
    std::sort(items.begin(), items.end(), [](const auto &a, const auto &b) {
        const quint32 x = QHostAddress(a.IP).toIPv4Address();
        const quint32 y = QHostAddress(b.IP).toIPv4Address();
        return x < y || (x == y && a.MAC < b.MAC);
    });
    out << "IP\tMAC\t" << core::Translate(QStringLiteral("Nome Principal")) << '\t'
        << core::Translate(QStringLiteral("Nome Secundário")) << "\tacesso\n";
    for (const discovery::TBroadCastItem &item : std::as_const(items)) {
        out << item.IP << '\t' << item.MAC << '\t' << item.Name1 << '\t' << item.Name2 << '\t'
            << (item.direct() ? QStringLiteral("direto") : QStringLiteral("seleção")) << '\n';
    }
    out.flush();
    return 0;
}

} // namespace q9::discovery
