#pragma once

#include "discovery/dsmadapters.h"

#include <QHostAddress>
#include <QList>
#include <QUdpSocket>
#include <functional>
#include <optional>

namespace q9::discovery {

// Where and how long the module protocol talks. Everything a test needs to
// move it onto 127.0.0.0/8 with short waits.
struct DsmOptions
{
    QList<TBroadIP> adapters;           // empty: systemBroadIPs()
    quint16 modulePort = 65535;         // where modules listen
    quint16 listenPort = 65534;         // where broadcast replies come back (0: any)
    QHostAddress listenAddress = QHostAddress::AnyIPv4;
    QList<int> directTimeoutsMs{1000, 2000, 3000}; // one send per entry
    int broadcastWaitMs = 1000;
    int queryPauseMs = 10;              // between two queries of a settings pass
    int restartPauseMs = 1000;          // after "E": the module restarts
    QString localIp;                    // this computer's address; empty: the module's adapter
    // Asked before every datagram; false refuses the send (tests confine the
    // protocol to loopback with it).
    std::function<bool(const QHostAddress &destination)> destinationGuard;
};

// A reply as the protocol reads it: text and sender.
struct DsmDatagram
{
    QString text;
    QString sender;
};

// The two UDP sockets of the module protocol: the broadcast socket (commands
// to every network, replies of discovery and selection) and the unicast one
// (commands to one module, read back on the same socket). Blocking reads with
// deadlines: use it from one worker thread, never the GUI thread.
class DsmTransport
{
public:
    static constexpr int kMaxBroadcastBytes = 255;
    static constexpr int kMaxReplyBytes = 50;

    explicit DsmTransport(const DsmOptions &options);

    bool isOpen() const { return m_open; }
    QString errorString() const { return m_error; }

    // Sends to every adapter's broadcast address; false when no send went out.
    bool broadcast(const QString &text);
    bool sendTo(const QString &ip, const QString &text);

    std::optional<DsmDatagram> readBroadcast(int waitMs);
    // The next reply from `ip` on the unicast socket; other senders are dropped.
    std::optional<DsmDatagram> readUnicastFrom(const QString &ip, int waitMs);
    bool hasPendingBroadcast();
    void drainUnicast();

    // A broadcast reply's text: its first 50 bytes without the bytes modules
    // put in as padding or line noise.
    static QString cleanReply(const QByteArray &datagram);

private:
    bool send(QUdpSocket &socket, const QHostAddress &to, const QByteArray &bytes);

    DsmOptions m_options;
    QUdpSocket m_broadcastSocket;
    QUdpSocket m_unicastSocket;
    bool m_open = false;
    QString m_error;
};

} // namespace q9::discovery
