#pragma once

#include <QHostAddress>
#include <QList>
#include <QString>

namespace q9::discovery {

// One local IPv4 network the discovery broadcast goes out on.
struct TBroadIP
{
    QString IP;
    QString Mask;
    QString Broadcast;
};

// The host's IPv4 networks (up, with a netmask; loopback only when asked).
// Broadcast is IP OR NOT Mask, so an adapter without a broadcast flag still gets one.
QList<TBroadIP> systemBroadIPs(bool includeLoopback = false);

// IP OR NOT Mask; a null address when either text is not an IPv4 address.
QHostAddress broadcastFor(const QString &ip, const QString &mask);

// True when `ip` lies on the network of any adapter: (ip & mask) == (local & mask).
// Comparing whole octets of the first adapter only would call a module on a
// second network card, or inside a /20, "elsewhere" and never address it directly.
bool isOnLocalSubnet(const QString &ip, const QList<TBroadIP> &adapters);

// The adapter whose network holds `ip`, else the first one; nullptr when none.
const TBroadIP *adapterFor(const QString &ip, const QList<TBroadIP> &adapters);

// The adapters whose network holds `broadcast`, each sending to `broadcast`
// itself; a single entry with no local network when none does.
QList<TBroadIP> adaptersForBroadcast(const QString &broadcast, const QList<TBroadIP> &local);

} // namespace q9::discovery
