#pragma once

#include <QObject>
#include <QString>

class QIODevice;
class QTcpServer;

namespace q9::kernel::transport {
class PtyDevice;
}

namespace q9::sim {

class BootLoader;

// Where a device whose jumpers are set for programming takes its boot
// loader's line: a TCP port on 127.0.0.0/8 or a pseudo-terminal. Each TCP
// connection is a session of its own; the flash is the device's.
class BootLoaderEndpoint : public QObject
{
public:
    BootLoaderEndpoint(BootLoader &loader, QObject *parent = nullptr);

    bool listenTcp(const QString &host, QString *error);
    bool openPty(QString *error);
    quint16 port() const;
    QString serialPath() const;

private:
    void serve(QIODevice *line);

    BootLoader &m_loader;
    QTcpServer *m_tcp = nullptr;
    q9::kernel::transport::PtyDevice *m_pty = nullptr;
};

} // namespace q9::sim
