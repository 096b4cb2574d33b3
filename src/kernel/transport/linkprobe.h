#pragma once

#include <QObject>
#include <QString>

class QSocketNotifier;
class QTcpSocket;
class QTimer;

namespace q9::kernel::transport {

// Asks whether a host still answers, without touching the device's own
// connection: an ICMP echo where the system lets an ordinary process send
// one (a datagram ICMP socket), else a TCP connection to the device's port
// that is closed as soon as it is made. The environment variable
// VELMARQ9_LINK_PROBE=tcp forces the TCP form (networks that drop ICMP).
// Lives on the thread that calls start(); one probe at a time.
class LinkProbe : public QObject
{
    Q_OBJECT
public:
    enum class Kind { IcmpEcho, TcpConnect };

    explicit LinkProbe(QObject *parent = nullptr);
    ~LinkProbe() override;

    // The form this system allows (and the environment asks for).
    static Kind available();

    // Starts one probe; finished() follows within timeoutMs.
    void start(const QString &host, quint16 port, int timeoutMs, Kind kind = available());
    bool running() const { return m_running; }

Q_SIGNALS:
    void finished(bool reachable);

private:
    bool startEcho(const QString &host);
    void onEchoReadable();
    void end(bool reachable);

    bool m_running = false;
    int m_icmp = -1;
    quint16 m_sequence = 0;
    QSocketNotifier *m_notifier = nullptr;
    QTcpSocket *m_tcp = nullptr;
    QTimer *m_timer = nullptr;
};

} // namespace q9::kernel::transport
