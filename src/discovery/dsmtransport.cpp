/*
 * Wraps the module protocol's two UDP sockets. The constructor binds both and leaves the transport
 * closed on any failure. send applies the destination guard and writes one datagram, and the read
 * functions block until a datagram comes or a deadline passes. Broadcast replies are trimmed and
 * filtered by cleanReply, while unicast replies are only decoded from CP-1252.
 */
#include "discovery/dsmtransport.h"

#include "core/cp1252codec.h"
#include "core/errorlog.h"

#include <QDeadlineTimer>
#include <QNetworkDatagram>

#include <algorithm>

namespace q9::discovery {

namespace {

const QString kClass = QStringLiteral("DsmTransport");

std::optional<QNetworkDatagram> nextDatagram(QUdpSocket &socket, QDeadlineTimer deadline)
{
    // With nothing queued it waits at most the time left. A datagram already queued is returned
    // even at or past the deadline, so a wait of 0 only takes what has already arrived.
    while (!socket.hasPendingDatagrams()) {
        const int remaining = int(deadline.remainingTime());
        if (remaining <= 0 || !socket.waitForReadyRead(remaining))
            return std::nullopt;
    }
    QNetworkDatagram d = socket.receiveDatagram();
    if (!d.isValid())
        return std::nullopt;
    return d;
}

QString senderText(const QNetworkDatagram &d)
{
    bool ok = false;
    const quint32 v4 = d.senderAddress().toIPv4Address(&ok);
    // An IPv4 sender, including one seen as an IPv4-mapped IPv6 address, is given as dotted text
    // so that it compares equal to the IPs the protocol stores.
    return ok ? QHostAddress(v4).toString() : d.senderAddress().toString();
}

} // namespace

DsmTransport::DsmTransport(const DsmOptions &options)
    : m_options(options)
{
    if (m_options.adapters.isEmpty())
        m_options.adapters = systemBroadIPs();
    // On either bind failure m_open stays false, so every later send and read returns false or
    // nothing.
    if (!m_broadcastSocket.bind(m_options.listenAddress, m_options.listenPort)) {
        m_error = m_broadcastSocket.errorString();
        q9::core::LogError(kClass, m_error,
                           QStringLiteral("bind %1:%2").arg(m_options.listenAddress.toString())
                               .arg(m_options.listenPort));
        return;
    }
    // Port 0 lets the system pick a free port; unicast replies are read back on this same socket.
    if (!m_unicastSocket.bind(QHostAddress::AnyIPv4, 0)) {
        m_error = m_unicastSocket.errorString();
        q9::core::LogError(kClass, m_error, QStringLiteral("bind unicast"));
        return;
    }
    m_open = true;
}

bool DsmTransport::send(QUdpSocket &socket, const QHostAddress &to, const QByteArray &bytes)
{
    if (!m_open || to.isNull())
        return false;
    if (m_options.destinationGuard && !m_options.destinationGuard(to)) {
        q9::core::LogError(kClass, QStringLiteral("destination refused"), to.toString());
        return false;
    }
    // A short write counts as a failure and is logged with the destination.
    if (socket.writeDatagram(bytes, to, m_options.modulePort) != bytes.size()) {
        q9::core::LogError(kClass, socket.errorString(), to.toString());
        return false;
    }
    return true;
}

bool DsmTransport::broadcast(const QString &text)
{
    // The cut to 255 happens after encoding, so the limit is in bytes, not characters.
    const QByteArray bytes = q9::core::Cp1252Codec::encode(text).left(kMaxBroadcastBytes);
    bool any = false;
    for (const TBroadIP &adapter : std::as_const(m_options.adapters))
        any = send(m_broadcastSocket, QHostAddress(adapter.Broadcast), bytes) || any;
    return any;
}

bool DsmTransport::sendTo(const QString &ip, const QString &text)
{
    return send(m_unicastSocket, QHostAddress(ip), q9::core::Cp1252Codec::encode(text));
}

std::optional<DsmDatagram> DsmTransport::readBroadcast(int waitMs)
{
    if (!m_open)
        return std::nullopt;
    const auto d = nextDatagram(m_broadcastSocket, QDeadlineTimer(qMax(0, waitMs)));
    if (!d)
        return std::nullopt;
    return DsmDatagram{cleanReply(d->data()), senderText(*d)};
}

std::optional<DsmDatagram> DsmTransport::readUnicastFrom(const QString &ip, int waitMs)
{
    if (!m_open)
        return std::nullopt;
    const QDeadlineTimer deadline(qMax(0, waitMs));
    const QHostAddress wanted(ip);
    // All reads share one deadline, so replies from other senders are dropped and do not extend
    // the wait.
    while (const auto d = nextDatagram(m_unicastSocket, deadline)) {
        const QString sender = senderText(*d);
        if (QHostAddress(sender) == wanted)
            return DsmDatagram{q9::core::Cp1252Codec::decode(d->data()), sender};
    }
    return std::nullopt;
}

bool DsmTransport::hasPendingBroadcast()
{
    return m_open && m_broadcastSocket.hasPendingDatagrams();
}

void DsmTransport::drainUnicast()
{
    // Drops replies still queued, such as a late answer to an earlier try.
    while (m_open && m_unicastSocket.hasPendingDatagrams())
        m_unicastSocket.receiveDatagram();
}

QString DsmTransport::cleanReply(const QByteArray &datagram)
{
    static constexpr unsigned char kNoise[] = {0x00, 0x06, 0x08, 0x10, 0x12, 0x14, 0x1D,
                                               0x40, 0xB8, 0xBC, 0xBF, 0xC0, 0xF5, 0xFA};
    QByteArray kept;
    // The 50-byte cut comes before the filter, so the text can be shorter than 50 characters.
    // Every byte listed in kNoise is dropped wherever it sits, and the other bytes keep their
    // order.
    const QByteArray head = datagram.left(kMaxReplyBytes);
    kept.reserve(head.size());
    for (const char c : head) {
        if (std::find(std::begin(kNoise), std::end(kNoise), static_cast<unsigned char>(c))
            == std::end(kNoise))
            kept.append(c);
    }
    return q9::core::Cp1252Codec::decode(kept);
}

} // namespace q9::discovery
