#pragma once

#include "devicesetup/tserialtcpcomp.h"

#include <QByteArrayList>
#include <QObject>
#include <QString>

class QTimer;

namespace q9::devicesetup {

// One firmware upgrade through the device's boot loader: the file is checked
// whole, the line opened, the boot loader woken with "U", then every record
// is sent and must come back echoed before the next one goes. Asynchronous:
// Executa() starts it, finished() ends it once.
class TVornQ9Upgrade : public QObject
{
    Q_OBJECT
public:
    struct Settings
    {
        TSerialTcpComp::Mode mode = TSerialTcpComp::Tcp;
        QString serialPort;
        QString host;
        QString tcpPort = QStringLiteral("3000");
        QString file;
    };
    static constexpr int kHandshakeTries = 6;
    static constexpr int kHandshakeMs = 1000;
    static constexpr int kEchoMs = 7000;

    explicit TVornQ9Upgrade(Settings settings, QObject *parent = nullptr);

    void setProbeKind(kernel::transport::LinkProbe::Kind kind) { m_probeKind = kind; }
    void Executa();
    bool sucesso() const { return m_sucesso; }

Q_SIGNALS:
    // Records echoed so far out of all the upgrade sends.
    void progresso(int maximum, int position);
    void finished(bool sucesso);

private:
    enum class Phase { Idle, Opening, Handshake, SecondSync, Records, Done };

    void onOpened(bool ok);
    void sendSync();
    void onData(const QByteArray &data);
    void onTimeout();
    void sendRecord();
    void fail(const QString &why);
    void finish(bool ok);

    Settings m_settings;
    kernel::transport::LinkProbe::Kind m_probeKind = kernel::transport::LinkProbe::available();
    TSerialTcpComp *m_line = nullptr;
    QTimer *m_timer = nullptr;
    Phase m_phase = Phase::Idle;
    QByteArrayList m_records;
    int m_next = 0;
    int m_syncTries = 0;
    QByteArray m_received;
    bool m_sucesso = false;
};

} // namespace q9::devicesetup
