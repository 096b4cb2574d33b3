#pragma once

#include "kernel/transport/linkprobe.h"

#include <QObject>
#include <QPointer>
#include <QString>

class QIODevice;
class QTimer;

namespace q9::devicesetup {

// The line a firmware upgrade talks over: a serial port at 57600 8N1 without
// flow control, or a TCP connection opened only after the host answered a
// reachability probe. Asynchronous: opened() follows Abre(), dataArrived()
// every read, lost() a line that went away.
class TSerialTcpComp : public QObject
{
    Q_OBJECT
public:
    enum Mode { Tcp = 0, Serial = 1 };
    static constexpr int kProbeTimeoutMs = 1000;
    static constexpr int kConnectTimeoutMs = 5000;

    explicit TSerialTcpComp(Mode mode, QObject *parent = nullptr);
    ~TSerialTcpComp() override;

    void setSerialPort(const QString &name) { m_serialPort = name; }
    void setHost(const QString &host, const QString &port);
    // The reachability check; the system's choice unless a test names one.
    void setProbeKind(kernel::transport::LinkProbe::Kind kind) { m_probeKind = kind; }

    void Abre();
    bool Envia(const QByteArray &text);
    void Fecha();
    bool isOpen() const;

Q_SIGNALS:
    void opened(bool ok);
    void dataArrived(const QByteArray &data);
    void lost();

private:
    void connectTcp();
    void attach(QIODevice *device);
    void openFinished(bool ok, const QString &why = {});

    Mode m_mode;
    QString m_serialPort;
    QString m_host;
    QString m_tcpPort = QStringLiteral("3000");
    kernel::transport::LinkProbe::Kind m_probeKind = kernel::transport::LinkProbe::available();
    kernel::transport::LinkProbe *m_probe = nullptr;
    QPointer<QIODevice> m_device;
    QTimer *m_connectTimer = nullptr;
    bool m_opening = false;
};

} // namespace q9::devicesetup
