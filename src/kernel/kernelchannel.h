#pragma once

#include "kernel/pendingcall.h"
#include "kernel/protocol/frame.h"
#include "kernel/records.h"

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QQueue>
#include <memory>

class QIODevice;
class QTcpServer;
class QTcpSocket;
class QTimer;

namespace q9::kernel {

namespace transport {
class FrameLink;
class CartridgeFolder;
class LinkProbe;
} // namespace transport

// The I/O side of one channel: owns the socket (TCP client; for GPRS a
// listening port the device connects to), serial port or cartridge folder,
// sends requests, matches answers by correlation id, times them out,
// reconnects a channel that should be connected, and hands device events on.
// Lives on the library's I/O thread; every method runs there.
class KernelChannel : public QObject
{
    Q_OBJECT
public:
    KernelChannel(int threadIndex, const SComConfig &config, QObject *parent = nullptr);
    ~KernelChannel() override;

    void start(std::shared_ptr<PendingCall> call);
    void setConectado(bool on);
    // After the device took a new speed, the line follows it.
    void setVelocidade(int speedCode);
    void setReconnectDelay(int ms) { m_reconnectMs = ms; }
    // A supervised TCP device is probed every interval (LinkProbe); a host
    // that stops answering takes the link down, as a lost connection does.
    void setSupervised(bool on);
    void setProbeInterval(int ms);
    static constexpr int kProbeIntervalMs = 10000;
    static constexpr int kProbeTimeoutMs = 1000;
    static constexpr int kHelloTimeoutMs = 3000;
    void shutdown();

    static int baudRate(int speedCode);

Q_SIGNALS:
    // Emitted on the I/O thread; TKernel connects directly.
    void eventReceived(int threadIndex, const q9::kernel::protocol::Frame &frame);
    void linkChanged(int threadIndex, bool up);

private:
    bool isSerial() const;
    bool isCartridge() const;
    bool isGprs() const;
    void listenGprs();
    // A peer that called a GPRS port is greeted and kept apart until its
    // answer names the registered device (its number); only then does it
    // replace the device's connection. Anyone else is closed.
    void greetCaller(QTcpSocket *socket);
    void onCallerFrame(QTcpSocket *socket, const protocol::Frame &frame);
    void dropCaller(QTcpSocket *socket);
    void dropCallers();
    void adopt(QTcpSocket *socket, transport::FrameLink *link);
    protocol::Frame helloFrame();
    void dropDevice();
    bool linkUp() const;
    int tcpPort() const;
    bool ready() const { return m_ready && linkUp(); }
    void open();
    void onConnected();
    void becomeReady();
    void onHelloTimeout();
    void onFrame(const protocol::Frame &frame);
    // Not ready; the link's end is reported once.
    void linkDown();
    void onClosed();
    void send(const std::shared_ptr<PendingCall> &call);
    void failAll(int status);
    void failPending(int status);
    void scheduleReconnect();
    void updateSupervision();
    void onProbed(bool reachable);

    int m_ti;
    SComConfig m_config;
    QIODevice *m_device = nullptr;
    QTcpServer *m_server = nullptr; // GPRS: the device calls us
    transport::FrameLink *m_link = nullptr;
    // Its files are read and written on a pool thread, one request at a time:
    // a stalled stick or share must not stop the I/O thread of every channel.
    struct Cartridge;
    std::shared_ptr<Cartridge> m_cartridge;
    bool m_conectado = true;
    bool m_reportedUp = false;
    bool m_ready = false;        // the device answered the greeting
    quint32 m_helloId = 0;
    QTimer *m_helloTimer = nullptr;
    bool m_shutdown = false;
    int m_reconnectMs = 2000;
    QTimer *m_reconnect = nullptr;
    bool m_supervised = false;
    transport::LinkProbe *m_probe = nullptr;
    QTimer *m_probeTimer = nullptr;
    quint32 m_nextId = 1;
    QQueue<std::shared_ptr<PendingCall>> m_waiting; // until the link is up
    QHash<quint32, std::shared_ptr<PendingCall>> m_pending;
    // GPRS peers not named yet; link and timer are children of the socket.
    struct Caller {
        quint32 helloId = 0;
        transport::FrameLink *link = nullptr;
        QTimer *silence = nullptr;
    };
    QHash<QTcpSocket *, Caller> m_callers;
};

} // namespace q9::kernel
