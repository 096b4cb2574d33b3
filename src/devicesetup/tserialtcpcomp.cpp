/*
 * Opens a serial port or a TCP connection and reports the outcome through opened(). Abre closes
 * any previous line and sets m_opening; for TCP it first runs a LinkProbe and connects the socket
 * only when the host answered. Each opening path ends in openFinished, which clears m_opening so
 * later outcomes are ignored, and which logs and closes on failure. attach ties the device's
 * readyRead to dataArrived and its loss to lost, dropping signals from a device that is no longer
 * m_device or that arrive while opening. Fecha releases device, probe and timer through
 * deleteLater.
 */
#include "devicesetup/tserialtcpcomp.h"

#include "core/errorlog.h"

#include <QSerialPort>
#include <QTcpSocket>
#include <QTimer>

namespace q9::devicesetup {

TSerialTcpComp::TSerialTcpComp(Mode mode, QObject *parent) : QObject(parent), m_mode(mode)
{
}

TSerialTcpComp::~TSerialTcpComp()
{
    Fecha();
}

void TSerialTcpComp::setHost(const QString &host, const QString &port)
{
    m_host = host;
    // Spaces are removed anywhere in the host, while the port is only trimmed at its ends.
    m_host.remove(QLatin1Char(' '));
    m_tcpPort = port.trimmed();
}

bool TSerialTcpComp::isOpen() const
{
    return m_device && m_device->isOpen();
}

void TSerialTcpComp::Abre()
{
    Fecha();
    m_opening = true;
    if (m_mode == Serial) {
        auto *port = new QSerialPort(m_serialPort, this);
        // The && chain stops at the first step that fails, and errorString then describes that
        // step.
        const bool ok = port->open(QIODevice::ReadWrite)
                        && port->setBaudRate(57600) && port->setDataBits(QSerialPort::Data8)
                        && port->setParity(QSerialPort::NoParity) && port->setStopBits(QSerialPort::OneStop)
                        && port->setFlowControl(QSerialPort::NoFlowControl);
        const QString why = port->errorString();
        // Attached even on failure, so the Fecha inside openFinished releases the port.
        attach(port);
        // Callers connect to opened() after Abre(): answer from the event loop.
        QTimer::singleShot(0, this, [this, ok, why] { openFinished(ok, why); });
        return;
    }
    bool portOk = false;
    const int port = m_tcpPort.toInt(&portOk);
    // Port text must parse as 1 to 65535 and a host must be given before any probe starts.
    if (m_host.isEmpty() || !portOk || port <= 0 || port > 65535) {
        QTimer::singleShot(0, this, [this] { openFinished(false, QStringLiteral("no host or port")); });
        return;
    }
    m_probe = new kernel::transport::LinkProbe(this);
    connect(m_probe, &kernel::transport::LinkProbe::finished, this, [this](bool reachable) {
        if (reachable)
            connectTcp();
        else
            openFinished(false, QStringLiteral("no answer from the host"));
    });
    // The outcome arrives through the finished signal connected above.
    m_probe->start(m_host, quint16(port), kProbeTimeoutMs, m_probeKind);
}

void TSerialTcpComp::connectTcp()
{
    auto *socket = new QTcpSocket(this);
    socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
    attach(socket);
    m_connectTimer = new QTimer(this);
    m_connectTimer->setSingleShot(true);
    // Whichever of timeout, connected or error comes first decides; openFinished ignores the
    // others because m_opening is then false.
    connect(m_connectTimer, &QTimer::timeout, this, [this] { openFinished(false, QStringLiteral("connection timed out")); });
    connect(socket, &QTcpSocket::connected, this, [this] { openFinished(true); });
    connect(socket, &QTcpSocket::errorOccurred, this, [this, socket] {
        if (m_opening)
            openFinished(false, socket->errorString());
    });
    m_connectTimer->start(kConnectTimeoutMs);
    // The port text was already checked in Abre, so toInt succeeds here.
    socket->connectToHost(m_host, quint16(m_tcpPort.toInt()));
}

void TSerialTcpComp::attach(QIODevice *device)
{
    m_device = device;
    connect(device, &QIODevice::readyRead, this, [this, device] {
        // Reads queued from a device since replaced are dropped.
        if (device == m_device)
            Q_EMIT dataArrived(device->readAll());
    });
    if (auto *socket = qobject_cast<QTcpSocket *>(device)) {
        connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
            if (socket == m_device && !m_opening)
                Q_EMIT lost();
        });
    } else if (auto *port = qobject_cast<QSerialPort *>(device)) {
        connect(port, &QSerialPort::errorOccurred, this, [this, port](QSerialPort::SerialPortError e) {
            // Only a resource error counts as a lost line; other serial errors are ignored.
            if (e == QSerialPort::ResourceError && port == m_device && !m_opening)
                Q_EMIT lost();
        });
    }
}

void TSerialTcpComp::openFinished(bool ok, const QString &why)
{
    // Only the first outcome of an opening counts.
    if (!m_opening)
        return;
    m_opening = false;
    if (m_connectTimer)
        m_connectTimer->stop();
    if (!ok) {
        core::LogError(QStringLiteral("TSerialTcpComp"), why,
                       m_mode == Serial ? m_serialPort : m_host + QLatin1Char(':') + m_tcpPort);
        // Closed before emitting, so a listener of opened(false) sees isOpen() false.
        Fecha();
    }
    Q_EMIT opened(ok);
}

bool TSerialTcpComp::Envia(const QByteArray &text)
{
    // Succeeds only when the device accepted the whole text in one write; a partial write counts
    // as failure.
    return isOpen() && m_device->write(text) == text.size();
}

void TSerialTcpComp::Fecha()
{
    if (m_device) {
        // Disconnected first so signals from the closing device no longer reach this object.
        m_device->disconnect(this);
        m_device->close();
        m_device->deleteLater();
        m_device = nullptr;
    }
    // Fecha may run inside the probe's or the timer's own signal.
    if (m_probe)
        m_probe->deleteLater();
    m_probe = nullptr;
    if (m_connectTimer) {
        m_connectTimer->stop();
        m_connectTimer->deleteLater();
    }
    m_connectTimer = nullptr;
}

} // namespace q9::devicesetup
