#include "kernel/kernelchannel.h"

#include "kernel/errorcodes.h"
#include "kernel/transport/cartridgefolder.h"
#include "kernel/protocol/opcodes.h"
#include "kernel/protocol/payload.h"
#include "kernel/transport/framelink.h"
#include "kernel/transport/linkprobe.h"

#include <QSerialPort>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThreadPool>
#include <QTimer>

#include <mutex>

namespace q9::kernel {

using protocol::Frame;
using protocol::FrameKind;

struct KernelChannel::Cartridge {
    explicit Cartridge(const QString &path) : folder(path) {}
    transport::CartridgeFolder folder;
    std::mutex mutex;
};

KernelChannel::KernelChannel(int threadIndex, const SComConfig &config, QObject *parent)
    : QObject(parent)
    , m_ti(threadIndex)
    , m_config(config)
{
    m_reconnect = new QTimer(this);
    m_reconnect->setSingleShot(true);
    connect(m_reconnect, &QTimer::timeout, this, [this] {
        if (m_conectado && !linkUp())
            open();
    });
    m_probeTimer = new QTimer(this);
    m_probeTimer->setInterval(kProbeIntervalMs);
    connect(m_probeTimer, &QTimer::timeout, this, [this] {
        if (!m_probe->running())
            m_probe->start(m_config.Tcpip.IP, quint16(tcpPort()), kProbeTimeoutMs);
    });
    m_probe = new transport::LinkProbe(this);
    connect(m_probe, &transport::LinkProbe::finished, this, &KernelChannel::onProbed);
    m_helloTimer = new QTimer(this);
    m_helloTimer->setSingleShot(true);
    connect(m_helloTimer, &QTimer::timeout, this, &KernelChannel::onHelloTimeout);
    if (isCartridge()) {
        const QString folder = !config.Serial.Porta.isEmpty() ? config.Serial.Porta : config.Tcpip.IP;
        m_cartridge = std::make_shared<Cartridge>(folder);
    }
}

KernelChannel::~KernelChannel()
{
    shutdown();
}

int KernelChannel::baudRate(int speedCode)
{
    switch (speedCode) {
    case 0: return 9600;
    case 1: return 19200;
    case 2: return 57600;
    default: return 115200;
    }
}

bool KernelChannel::isSerial() const
{
    return m_config.TipoComunicacao == ComSerial || m_config.TipoComunicacao == ComSerial485
           || m_config.TipoComunicacao == ComModem;
}

bool KernelChannel::isCartridge() const
{
    return m_config.TipoComunicacao == ComUsb;
}

bool KernelChannel::isGprs() const
{
    return m_config.TipoComunicacao == ComGprs;
}

void KernelChannel::dropDevice()
{
    if (!m_device)
        return;
    m_device->disconnect(this);
    if (m_link)
        m_link->disconnect(this);
    m_device->close();
    m_device->deleteLater();
    m_device = nullptr;
    m_link = nullptr;
}

// A GPRS device sits behind a mobile network that cannot be called: it
// connects to us on its TCP port (bound to SComTcpip.IP when given, else to
// every address, as its network reaches us from outside). Whoever connects
// is only a caller until its greeting names the device.
void KernelChannel::listenGprs()
{
    if (m_server && m_server->isListening())
        return;
    delete m_server;
    m_server = new QTcpServer(this);
    const QHostAddress address = m_config.Tcpip.IP.isEmpty() ? QHostAddress(QHostAddress::Any)
                                                             : QHostAddress(m_config.Tcpip.IP);
    const int port = m_config.PortaTcp ? m_config.PortaTcp : m_config.Tcpip.Porta;
    if (address.isNull() || port <= 0 || port > 65535 || !m_server->listen(address, quint16(port))) {
        delete m_server;
        m_server = nullptr;
        failAll(ErroPortaIndisponivel);
        scheduleReconnect();
        return;
    }
    connect(m_server, &QTcpServer::newConnection, this, [this] {
        while (QTcpSocket *s = m_server->nextPendingConnection())
            greetCaller(s);
    });
}

void KernelChannel::greetCaller(QTcpSocket *socket)
{
    socket->setParent(this);
    socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
    auto *link = new transport::FrameLink(socket, socket);
    auto *silence = new QTimer(socket);
    silence->setSingleShot(true);
    const protocol::Frame hello = helloFrame();
    m_callers.insert(socket, Caller{hello.id, link, silence});
    connect(link, &transport::FrameLink::frameReceived, this,
            [this, socket](const Frame &frame) { onCallerFrame(socket, frame); });
    connect(socket, &QTcpSocket::disconnected, this, [this, socket] { dropCaller(socket); });
    // A caller that says nothing is closed like a mute device.
    connect(silence, &QTimer::timeout, this, [this, socket] { dropCaller(socket); });
    silence->start(kHelloTimeoutMs);
    if (!link->send(hello))
        dropCaller(socket);
}

void KernelChannel::onCallerFrame(QTcpSocket *socket, const Frame &frame)
{
    const auto it = m_callers.constFind(socket);
    if (it == m_callers.cend() || frame.kind != FrameKind::Answer || frame.id != it->helloId
        || frame.opcode != quint16(protocol::Opcode::Hello))
        return; // nothing but the greeting's answer counts before it
    quint8 version = 0;
    int model = 0;
    QString firmware;
    int number = -1;
    const bool named = frame.status == ErroNenhum && protocol::unpack(frame.payload, version, model, firmware, number)
                       && number == m_config.Serial.Numero;
    if (!named) {
        dropCaller(socket);
        return;
    }
    const Caller caller = m_callers.take(socket);
    socket->disconnect(this);
    caller.link->disconnect(this);
    delete caller.silence;
    adopt(socket, caller.link);
}

void KernelChannel::dropCaller(QTcpSocket *socket)
{
    if (!m_callers.remove(socket))
        return;
    socket->disconnect(this);
    socket->abort();
    socket->deleteLater();
}

void KernelChannel::dropCallers()
{
    const QList<QTcpSocket *> callers = m_callers.keys();
    for (QTcpSocket *socket : callers)
        dropCaller(socket);
}

// The named device replaces its older connection (it reconnected): calls
// sent there are lost, calls still waiting go out on the new one.
void KernelChannel::adopt(QTcpSocket *socket, transport::FrameLink *link)
{
    if (m_device) {
        failPending(ErroComunicacao);
        dropDevice();
        m_ready = false;
    }
    m_device = socket;
    m_link = link;
    connect(m_link, &transport::FrameLink::frameReceived, this, &KernelChannel::onFrame);
    connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
        if (socket == m_device)
            onClosed();
    });
    becomeReady();
}

bool KernelChannel::linkUp() const
{
    if (!m_device)
        return false;
    if (auto *socket = qobject_cast<QTcpSocket *>(m_device))
        return socket->state() == QAbstractSocket::ConnectedState;
    return m_device->isOpen();
}

void KernelChannel::shutdown()
{
    m_shutdown = true;
    m_reconnect->stop();
    m_probeTimer->stop();
    failAll(ErroComunicacao);
    dropCallers();
    dropDevice();
    delete m_server;
    m_server = nullptr;
}

void KernelChannel::setConectado(bool on)
{
    m_conectado = on;
    updateSupervision();
    if (isCartridge())
        return;
    if (on) {
        if (!linkUp())
            open();
    } else {
        m_reconnect->stop();
        failAll(ErroDesconectado);
        if (m_device)
            m_device->close();
        delete m_server; // a disconnected GPRS channel takes no calls either
        m_server = nullptr;
        dropCallers();
        // A closed serial port says nothing by itself.
        linkDown();
    }
}

void KernelChannel::linkDown()
{
    m_ready = false;
    if (m_reportedUp) {
        m_reportedUp = false;
        Q_EMIT linkChanged(m_ti, false);
    }
}

void KernelChannel::setVelocidade(int speedCode)
{
    m_config.Serial.Velocidade = speedCode;
    if (auto *port = qobject_cast<QSerialPort *>(m_device))
        port->setBaudRate(baudRate(speedCode));
}

void KernelChannel::open()
{
    if (m_shutdown || isCartridge())
        return;
    if (isGprs()) {
        listenGprs();
        return;
    }
    if (m_device) {
        if (auto *socket = qobject_cast<QTcpSocket *>(m_device)) {
            if (socket->state() == QAbstractSocket::ConnectingState
                || socket->state() == QAbstractSocket::HostLookupState)
                return; // already on its way
        }
        m_device->disconnect(this);
        m_device->close();
        m_device->deleteLater();
        m_device = nullptr;
        m_link = nullptr;
    }
    if (isSerial()) {
        auto *port = new QSerialPort(this);
        // A modem is a serial line too (its port in SComModem).
        port->setPortName(m_config.TipoComunicacao == ComModem && !m_config.Modem.Porta.isEmpty()
                              ? m_config.Modem.Porta
                              : m_config.Serial.Porta);
        port->setBaudRate(baudRate(m_config.Serial.Velocidade));
        m_device = port;
        m_link = new transport::FrameLink(port, port);
        connect(m_link, &transport::FrameLink::frameReceived, this, &KernelChannel::onFrame);
        // A port that goes away (USB adapter unplugged) closes the line.
        connect(port, &QSerialPort::errorOccurred, this, [this, port](QSerialPort::SerialPortError e) {
            if (e == QSerialPort::ResourceError && port == m_device && port->isOpen()) {
                port->close();
                onClosed();
            }
        });
        if (!port->open(QIODevice::ReadWrite)) {
            failAll(ErroPortaIndisponivel);
            scheduleReconnect();
            return;
        }
        onConnected();
        return;
    }
    auto *socket = new QTcpSocket(this);
    socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
    m_device = socket;
    m_link = new transport::FrameLink(socket, socket);
    connect(m_link, &transport::FrameLink::frameReceived, this, &KernelChannel::onFrame);
    connect(socket, &QTcpSocket::connected, this, &KernelChannel::onConnected);
    connect(socket, &QTcpSocket::disconnected, this, &KernelChannel::onClosed);
    connect(socket, &QTcpSocket::errorOccurred, this, [this, socket](QAbstractSocket::SocketError) {
        if (socket == m_device && socket->state() != QAbstractSocket::ConnectedState)
            onClosed();
    });
    socket->connectToHost(m_config.Tcpip.IP, quint16(tcpPort()));
}

int KernelChannel::tcpPort() const
{
    return m_config.Tcpip.Porta ? m_config.Tcpip.Porta : m_config.PortaTcp;
}

void KernelChannel::setSupervised(bool on)
{
    m_supervised = on;
    updateSupervision();
}

void KernelChannel::setProbeInterval(int ms)
{
    m_probeTimer->setInterval(qMax(1, ms));
    updateSupervision();
}

// Only a TCP device has a host of its own to ask; a GPRS device calls in.
void KernelChannel::updateSupervision()
{
    const bool on = m_supervised && m_conectado && !m_shutdown && m_config.TipoComunicacao == ComTcpIp;
    if (!on)
        m_probeTimer->stop();
    else if (!m_probeTimer->isActive())
        m_probeTimer->start();
}

void KernelChannel::onProbed(bool reachable)
{
    if (reachable || !m_device)
        return;
    // The host is gone although the connection may look open: end it, so
    // the device shows not alive and the channel tries again later.
    m_device->disconnect(this);
    m_device->close();
    onClosed();
}

// A TCP device counts as there once it answered the greeting: a connection
// that the other side has not taken yet cannot lose the first requests or
// events, and a peer of another protocol version is told apart. A serial
// line has nobody to greet (every device on it has its own number).
void KernelChannel::onConnected()
{
    if (isSerial()) {
        becomeReady();
        return;
    }
    const Frame hello = helloFrame();
    m_helloId = hello.id;
    m_helloTimer->start(kHelloTimeoutMs);
    if (!m_link->send(hello))
        onClosed();
}

Frame KernelChannel::helloFrame()
{
    Frame hello;
    hello.kind = FrameKind::Request;
    hello.opcode = quint16(protocol::Opcode::Hello);
    hello.id = m_nextId++;
    if (m_nextId == 0)
        m_nextId = 1;
    hello.payload = protocol::pack(protocol::kProtocolVersion);
    return hello;
}

void KernelChannel::becomeReady()
{
    m_helloTimer->stop();
    m_ready = true;
    if (!m_reportedUp) {
        m_reportedUp = true;
        Q_EMIT linkChanged(m_ti, true);
    }
    while (!m_waiting.isEmpty() && ready())
        send(m_waiting.dequeue());
}

void KernelChannel::onHelloTimeout()
{
    // Connected but mute: drop the connection and try again later.
    const auto waiting = std::exchange(m_waiting, {});
    for (const auto &c : waiting)
        c->finish(ErroTempoEsgotado);
    if (m_device)
        m_device->close();
    onClosed();
}

void KernelChannel::onClosed()
{
    m_ready = false;
    m_helloTimer->stop();
    failAll(ErroComunicacao);
    linkDown();
    scheduleReconnect();
}

void KernelChannel::scheduleReconnect()
{
    if (m_conectado && !m_shutdown && !m_reconnect->isActive())
        m_reconnect->start(m_reconnectMs);
}

void KernelChannel::failAll(int status)
{
    const auto waiting = std::exchange(m_waiting, {});
    for (const auto &c : waiting)
        c->finish(status);
    failPending(status);
}

void KernelChannel::failPending(int status)
{
    const auto pending = std::exchange(m_pending, {});
    for (const auto &c : pending)
        c->finish(status);
}

void KernelChannel::start(std::shared_ptr<PendingCall> call)
{
    if (call->finished())
        return; // abandoned by its caller while this thread was busy
    if (m_shutdown) {
        call->finish(ErroCanalInvalido); // removed meanwhile
        return;
    }
    if (!m_conectado) {
        call->finish(ErroDesconectado);
        return;
    }
    if (m_cartridge) {
        QThreadPool::globalInstance()->start([cartridge = m_cartridge, call] {
            std::lock_guard lock(cartridge->mutex);
            if (call->finished())
                return; // its caller gave up while an earlier request held the files
            auto [status, answer] = cartridge->folder.handle(call->opcode, call->request);
            call->finish(status, answer);
        });
        return;
    }
    // The time-out covers connecting too.
    std::weak_ptr<PendingCall> weak = call;
    QTimer::singleShot(call->timeoutMs, this, [this, weak] {
        if (auto c = weak.lock()) {
            if (c->finish(ErroTempoEsgotado)) {
                // Whatever was half-received belongs to the lost answer.
                if (m_link)
                    m_link->resetDecoder();
                for (auto it = m_pending.begin(); it != m_pending.end();) {
                    if (it.value() == c)
                        it = m_pending.erase(it);
                    else
                        ++it;
                }
                m_waiting.removeAll(c);
            }
        }
    });
    if (ready()) {
        send(call);
    } else {
        m_waiting.enqueue(call);
        if (!linkUp())
            open();
    }
}

void KernelChannel::send(const std::shared_ptr<PendingCall> &call)
{
    if (call->finished())
        return; // abandoned while it waited for the line
    Frame f;
    f.kind = FrameKind::Request;
    f.opcode = call->opcode;
    f.id = m_nextId++;
    if (m_nextId == 0)
        m_nextId = 1;
    f.address = call->address;
    f.payload = call->request;
    if (f.payload.size() > protocol::kMaxPayload) {
        call->finish(ErroParametro);
        return;
    }
    m_pending.insert(f.id, call);
    if (!m_link->send(f)) {
        m_pending.remove(f.id);
        call->finish(ErroComunicacao);
    }
}

void KernelChannel::onFrame(const Frame &frame)
{
    if (frame.kind == FrameKind::Answer && m_helloId && frame.id == m_helloId
        && frame.opcode == quint16(protocol::Opcode::Hello)) {
        m_helloId = 0;
        if (frame.status == ErroVersaoProtocolo) {
            m_helloTimer->stop();
            const auto waiting = std::exchange(m_waiting, {});
            for (const auto &c : waiting)
                c->finish(ErroVersaoProtocolo);
            if (m_device)
                m_device->close();
            onClosed();
            return;
        }
        // Any other answer, even "unknown opcode", shows a device that talks.
        becomeReady();
        return;
    }
    if (frame.kind == FrameKind::Answer) {
        // An answer nobody waits for any more (timed out) is dropped.
        if (auto call = m_pending.take(frame.id)) {
            if (call->opcode != frame.opcode)
                call->finish(ErroRespostaInvalida);
            else
                call->finish(frame.status, frame.payload);
        }
        return;
    }
    if (frame.kind == FrameKind::Event)
        Q_EMIT eventReceived(m_ti, frame);
}

} // namespace q9::kernel
