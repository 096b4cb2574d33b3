/*
 * Derives IPv4 broadcast targets from the local adapters with address-and-mask arithmetic. Every
 * helper passes text through toIPv4, so IPv6 or malformed strings count as no match.
 * systemBroadIPs lists the IPv4 entries of up interfaces; the other functions test an address
 * against those entries' networks.
 */
#include "discovery/dsmadapters.h"

#include <QNetworkInterface>

namespace q9::discovery {

namespace {

bool toIPv4(const QString &text, quint32 *value)
{
    bool ok = false;
    const QHostAddress address(text.trimmed());
    const quint32 v = address.toIPv4Address(&ok);
    if (ok && value)
        *value = v;
    // The protocol check also rejects IPv6 forms that toIPv4Address still converts.
    return ok && address.protocol() == QAbstractSocket::IPv4Protocol;
}

bool sameNetwork(quint32 ip, const TBroadIP &adapter)
{
    quint32 local = 0;
    quint32 mask = 0;
    if (!toIPv4(adapter.IP, &local) || !toIPv4(adapter.Mask, &mask))
        return false;
    return (ip & mask) == (local & mask);
}

} // namespace

QList<TBroadIP> systemBroadIPs(bool includeLoopback)
{
    QList<TBroadIP> result;
    const auto interfaces = QNetworkInterface::allInterfaces();
    for (const QNetworkInterface &iface : interfaces) {
        const auto flags = iface.flags();
        if (!flags.testFlag(QNetworkInterface::IsUp)
            || (!includeLoopback && flags.testFlag(QNetworkInterface::IsLoopBack)))
            continue;
        for (const QNetworkAddressEntry &entry : iface.addressEntries()) {
            if (entry.ip().protocol() != QAbstractSocket::IPv4Protocol || entry.netmask().isNull())
                continue;
            TBroadIP item;
            item.IP = entry.ip().toString();
            item.Mask = entry.netmask().toString();
            item.Broadcast = broadcastFor(item.IP, item.Mask).toString();
            result.append(item);
        }
    }
    return result;
}

QHostAddress broadcastFor(const QString &ip, const QString &mask)
{
    quint32 a = 0;
    quint32 m = 0;
    if (!toIPv4(ip, &a) || !toIPv4(mask, &m))
        return {};
    return QHostAddress(a | ~m);
}

bool isOnLocalSubnet(const QString &ip, const QList<TBroadIP> &adapters)
{
    quint32 value = 0;
    if (!toIPv4(ip, &value))
        return false;
    for (const TBroadIP &adapter : adapters) {
        if (sameNetwork(value, adapter))
            return true;
    }
    return false;
}

const TBroadIP *adapterFor(const QString &ip, const QList<TBroadIP> &adapters)
{
    quint32 value = 0;
    if (toIPv4(ip, &value)) {
        for (const TBroadIP &adapter : adapters) {
            if (sameNetwork(value, adapter))
                return &adapter;
        }
    }
    // With no match or an unparsable ip, the first adapter is returned; the result is null only
    // for an empty list.
    return adapters.isEmpty() ? nullptr : &adapters.first();
}

QList<TBroadIP> adaptersForBroadcast(const QString &broadcast, const QList<TBroadIP> &local)
{
    QList<TBroadIP> result;
    quint32 value = 0;
    if (toIPv4(broadcast, &value)) {
        for (const TBroadIP &adapter : local) {
            if (sameNetwork(value, adapter))
                result.append({adapter.IP, adapter.Mask, QHostAddress(value).toString()});
        }
    }
    if (result.isEmpty())
        result.append({QString(), QString(), broadcast.trimmed()});
    return result;
}

} // namespace q9::discovery
