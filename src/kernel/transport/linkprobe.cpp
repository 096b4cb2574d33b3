/*
 * Tests whether a host answers, using either one ICMP echo or a TCP connect that is dropped as
 * soon as it resolves. start() arms a single-shot timer and launches the probe. An echo reply, the
 * TCP outcome or the timer each call end(), which emits finished() once. The ICMP socket and its
 * notifier are opened on the first echo and reused afterwards, and each echo carries a new
 * sequence number for matching.
 */
#include "kernel/transport/linkprobe.h"

#include <QHostAddress>
#include <QSocketNotifier>
#include <QTcpSocket>
#include <QTimer>

#include <arpa/inet.h>
#include <cstring>
#include <netinet/in.h>
#include <netinet/ip_icmp.h>
#include <sys/socket.h>
#include <unistd.h>

namespace q9::kernel::transport {

namespace {

// A datagram ICMP socket: the kernel fills in the identifier and checksum
// and hands back only our own echo replies. -1 where the system forbids it
// (net.ipv4.ping_group_range).
int openEchoSocket()
{
    return ::socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, IPPROTO_ICMP);
}

} // namespace

LinkProbe::LinkProbe(QObject *parent) : QObject(parent)
{
    m_timer = new QTimer(this);
    m_timer->setSingleShot(true);
    connect(m_timer, &QTimer::timeout, this, [this] { end(false); });
}

LinkProbe::~LinkProbe()
{
    if (m_icmp >= 0)
        ::close(m_icmp);
}

LinkProbe::Kind LinkProbe::available()
{
    if (qgetenv("VELMARQ9_LINK_PROBE") == "tcp")
        return Kind::TcpConnect;
    // Tested once per process by opening and closing an echo socket; the environment variable is
    // still read on every call.
    static const bool echo = [] {
        const int s = openEchoSocket();
        if (s < 0)
            return false;
        ::close(s);
        return true;
    }();
    return echo ? Kind::IcmpEcho : Kind::TcpConnect;
}

void LinkProbe::start(const QString &host, quint16 port, int timeoutMs, Kind kind)
{
    if (m_running)
        return;
    m_running = true;
    m_timer->start(timeoutMs);
    // If the echo cannot be sent (not IPv4, no socket, sendto failed), the same call falls back to
    // TCP under the timer already running.
    if (kind == Kind::IcmpEcho && startEcho(host))
        return;
    m_tcp = new QTcpSocket(this);
    connect(m_tcp, &QTcpSocket::connected, this, [this] { end(true); });
    connect(m_tcp, &QTcpSocket::errorOccurred, this, [this] { end(false); });
    m_tcp->connectToHost(host, port);
}

bool LinkProbe::startEcho(const QString &host)
{
    const QHostAddress address(host);
    if (address.protocol() != QAbstractSocket::IPv4Protocol)
        return false;
    if (m_icmp < 0) {
        m_icmp = openEchoSocket();
        if (m_icmp < 0)
            return false;
        m_notifier = new QSocketNotifier(m_icmp, QSocketNotifier::Read, this);
        connect(m_notifier, &QSocketNotifier::activated, this, &LinkProbe::onEchoReadable);
    }
    icmphdr echo{};
    echo.type = ICMP_ECHO;
    // Only the sequence is set here, so a reply is matched by its sequence alone.
    echo.un.echo.sequence = htons(++m_sequence);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_addr.s_addr = htonl(address.toIPv4Address());
    return ::sendto(m_icmp, &echo, sizeof echo, 0, reinterpret_cast<const sockaddr *>(&to), sizeof to) == sizeof echo;
}

void LinkProbe::onEchoReadable()
{
    icmphdr reply{};
    for (;;) {
        // Loops until recv fails, which on this nonblocking socket happens once the queue is
        // empty, so no datagram is left to wake the notifier again.
        const ssize_t n = ::recv(m_icmp, &reply, sizeof reply, 0);
        if (n < 0)
            return;
        // Replies to an earlier probe that timed out are not this one's.
        if (m_running && n >= ssize_t(sizeof reply) && reply.type == ICMP_ECHOREPLY
            && ntohs(reply.un.echo.sequence) == m_sequence)
            end(true);
    }
}

void LinkProbe::end(bool reachable)
{
    // The first of timer, reply and TCP outcome wins; later calls stop here, so each start()
    // yields one finished().
    if (!m_running)
        return;
    m_running = false;
    m_timer->stop();
    if (m_tcp) {
        // Disconnected first so that abort() cannot raise errorOccurred back into end().
        m_tcp->disconnect(this);
        m_tcp->abort();
        m_tcp->deleteLater();
        m_tcp = nullptr;
    }
    Q_EMIT finished(reachable);
}

} // namespace q9::kernel::transport
