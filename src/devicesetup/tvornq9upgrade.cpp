/*
 * Drives a firmware upgrade as a state machine on Phase: the image is checked and cut into
 * records, the line opens, "U" bytes wake the boot loader, then each record is sent and must come
 * back as an echo before the next goes. A single-shot m_timer guards every wait, and onTimeout
 * reads the phase to choose between retrying the first sync and failing. progresso reports total
 * and sent records. Every ending goes through finish, which closes and drops the line, sets Done
 * and emits finished.
 */
#include "devicesetup/tvornq9upgrade.h"

#include "core/errorlog.h"
#include "devicesetup/firmwareimage.h"
#include "devicesetup/upgraderecords.h"

#include <QTimer>

namespace q9::devicesetup {

TVornQ9Upgrade::TVornQ9Upgrade(Settings settings, QObject *parent)
    : QObject(parent)
    , m_settings(std::move(settings))
{
    m_timer = new QTimer(this);
    m_timer->setSingleShot(true);
    connect(m_timer, &QTimer::timeout, this, &TVornQ9Upgrade::onTimeout);
}

void TVornQ9Upgrade::Executa()
{
    // A run in progress is left alone; a finished one may start again.
    if (m_phase != Phase::Idle && m_phase != Phase::Done)
        return;
    m_sucesso = false;
    m_next = 0;
    m_syncTries = 0;
    // Checked before the line opens: the boot loader erases the flash first,
    // so a file found broken halfway would leave the device without a program.
    const FirmwareLoad image = FirmwareImage::load(m_settings.file);
    if (!image.image) {
        // Phase moves to Opening so fail does not ignore the error; the failure is emitted later
        // from the event loop, not inside Executa.
        m_phase = Phase::Opening;
        const QString why = QStringLiteral("%1, line %2: %3").arg(m_settings.file).arg(image.line).arg(image.error);
        QTimer::singleShot(0, this, [this, why] { fail(why); });
        return;
    }
    m_records = UpgradeRecords::sequence(*image.image);
    // Reports the total with none sent yet.
    Q_EMIT progresso(int(m_records.size()), 0);

    m_phase = Phase::Opening;
    m_line = new TSerialTcpComp(m_settings.mode, this);
    m_line->setSerialPort(m_settings.serialPort);
    m_line->setHost(m_settings.host, m_settings.tcpPort);
    m_line->setProbeKind(m_probeKind);
    connect(m_line, &TSerialTcpComp::opened, this, &TVornQ9Upgrade::onOpened);
    connect(m_line, &TSerialTcpComp::dataArrived, this, &TVornQ9Upgrade::onData);
    connect(m_line, &TSerialTcpComp::lost, this, [this] { fail(QStringLiteral("line lost")); });
    m_line->Abre();
}

void TVornQ9Upgrade::onOpened(bool ok)
{
    if (!ok) {
        fail(QStringLiteral("line not opened"));
        return;
    }
    m_phase = Phase::Handshake;
    sendSync();
}

void TVornQ9Upgrade::sendSync()
{
    // Each call counts one try and starts a fresh receive buffer.
    ++m_syncTries;
    m_received.clear();
    m_line->Envia("U");
    m_timer->start(kHandshakeMs);
}

void TVornQ9Upgrade::onData(const QByteArray &data)
{
    switch (m_phase) {
    // Any bytes at all count as an answer; their content is not checked.
    case Phase::Handshake:
        // Awake: one more "U" confirms it is listening before the records go.
        m_timer->stop();
        m_phase = Phase::SecondSync;
        sendSync();
        return;
    case Phase::SecondSync:
        // The second answer, again of any content, opens the record phase.
        m_timer->stop();
        m_phase = Phase::Records;
        sendRecord();
        return;
    case Phase::Records:
        // Bytes build up across calls until the current echo or a refusal shows.
        m_received += data;
        // Records hold only ":" and hex digits, so an "X" anywhere is the refusal.
        if (m_received.contains('X')) {
            fail(QStringLiteral("record %1 of %2 refused: %3")
                     .arg(m_next + 1).arg(m_records.size()).arg(QString::fromLatin1(m_records.at(m_next))));
            return;
        }
        // An echo may arrive in pieces: wait until it is whole.
        if (!m_received.contains(m_records.at(m_next)))
            return;
        m_timer->stop();
        // Advanced only after the full echo, so m_next always names the record being waited on.
        ++m_next;
        Q_EMIT progresso(int(m_records.size()), m_next);
        if (m_next == m_records.size())
            finish(true);
        else
            sendRecord();
        return;
    default:
        return;
    }
}

void TVornQ9Upgrade::onTimeout()
{
    switch (m_phase) {
    case Phase::Handshake:
        // m_syncTries counts the first send, so there are kHandshakeTries sends in all.
        if (m_syncTries < kHandshakeTries)
            sendSync();
        else
            fail(QStringLiteral("no answer to the boot loader's synchronisation"));
        return;
    case Phase::SecondSync:
        // The second sync gets no retry.
        fail(QStringLiteral("no answer to the second synchronisation"));
        return;
    case Phase::Records:
        fail(QStringLiteral("no echo of record %1 of %2: %3")
                 .arg(m_next + 1).arg(m_records.size()).arg(QString::fromLatin1(m_records.at(m_next))));
        return;
    default:
        return;
    }
}

void TVornQ9Upgrade::sendRecord()
{
    // Cleared so bytes from the previous echo cannot match or refuse this record.
    m_received.clear();
    if (!m_line->Envia(m_records.at(m_next))) {
        fail(QStringLiteral("record %1 could not be sent").arg(m_next + 1));
        return;
    }
    m_timer->start(kEchoMs);
}

void TVornQ9Upgrade::fail(const QString &why)
{
    // Ignored after finish and before Executa, so a late signal cannot end a run twice.
    if (m_phase == Phase::Done || m_phase == Phase::Idle)
        return;
    core::LogError(QStringLiteral("TVornQ9Upgrade"), why,
                   m_settings.mode == TSerialTcpComp::Serial ? m_settings.serialPort
                                                             : m_settings.host + QLatin1Char(':') + m_settings.tcpPort);
    finish(false);
}

void TVornQ9Upgrade::finish(bool ok)
{
    m_timer->stop();
    m_phase = Phase::Done;
    m_sucesso = ok;
    if (m_line) {
        // Disconnected before Fecha, so no late signal from the closing line reaches this object;
        // deleteLater because finish may run inside the line's own signal.
        m_line->disconnect(this);
        m_line->Fecha();
        m_line->deleteLater();
        m_line = nullptr;
    }
    Q_EMIT finished(ok);
}

} // namespace q9::devicesetup
