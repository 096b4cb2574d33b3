/*
 * Puts a BootLoader on a line: a TCP server on a given host, or a pseudo-terminal. serve() gives
 * each line its own Session, so every TCP connection starts the handshake afresh while all of them
 * write the same flash.
 */
#include "bootloaderendpoint.h"

#include "bootloader.h"
#include "kernel/transport/ptydevice.h"

#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>
#include <memory>

namespace q9::sim {

BootLoaderEndpoint::BootLoaderEndpoint(BootLoader &loader, QObject *parent)
    : QObject(parent)
    , m_loader(loader)
{
}

bool BootLoaderEndpoint::listenTcp(const QString &host, QString *error)
{
    m_tcp = new QTcpServer(this);
    // Port 0 lets the system pick a free port; port() reads back the one chosen.
    if (!m_tcp->listen(QHostAddress(host), 0)) {
        *error = QStringLiteral("boot loader cannot listen on %1: %2").arg(host, m_tcp->errorString());
        return false;
    }
    connect(m_tcp, &QTcpServer::newConnection, this, [this] {
        while (QTcpSocket *s = m_tcp->nextPendingConnection()) {
            connect(s, &QTcpSocket::disconnected, s, &QObject::deleteLater);
            serve(s);
        }
    });
    return true;
}

bool BootLoaderEndpoint::openPty(QString *error)
{
    m_pty = new q9::kernel::transport::PtyDevice(this);
    if (!m_pty->openPty()) {
        *error = QStringLiteral("no pseudo-terminal available for the boot loader");
        return false;
    }
    serve(m_pty);
    return true;
}

quint16 BootLoaderEndpoint::port() const
{
    return m_tcp ? m_tcp->serverPort() : 0;
}

QString BootLoaderEndpoint::serialPath() const
{
    return m_pty ? m_pty->slaveName() : QString();
}

void BootLoaderEndpoint::serve(QIODevice *line)
{
    // The shared session lives in the readyRead connection, which ends with the line, so a deleted
    // socket takes its session with it.
    auto session = std::make_shared<BootLoader::Session>(m_loader);
    connect(line, &QIODevice::readyRead, line, [line, session] {
        const BootLoader::Session::Reply reply = session->feed(line->readAll());
        if (!reply.bytes.isEmpty())
            line->write(reply.bytes);
        // A pseudo-terminal cannot hang up: its session stays deaf until woken again.
        if (auto *socket = qobject_cast<QTcpSocket *>(line); socket && reply.hangUp)
            socket->abort();
    });
}

} // namespace q9::sim
