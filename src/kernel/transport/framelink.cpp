/*
 * Turns a QIODevice into a stream of frames. readAvailable() drains the device into the decoder,
 * then emits frameReceived for each complete frame that passes the address filter. send() encodes
 * one frame and reports success only if every byte was written. The device is held through a
 * QPointer, so after it is destroyed send() returns false and reading stops.
 */
#include "kernel/transport/framelink.h"

#include <QAbstractSocket>
#include <QIODevice>

namespace q9::kernel::transport {

FrameLink::FrameLink(QIODevice *device, QObject *parent)
    : QObject(parent)
    , m_device(device)
{
    connect(device, &QIODevice::readyRead, this, &FrameLink::readAvailable);
    connect(device, &QIODevice::aboutToClose, this, &FrameLink::closed);
    if (auto *socket = qobject_cast<QAbstractSocket *>(device))
        connect(socket, &QAbstractSocket::disconnected, this, &FrameLink::closed);
    // Bytes that arrived before the link was made.
    if (device->isOpen() && device->bytesAvailable() > 0)
        QMetaObject::invokeMethod(this, &FrameLink::readAvailable, Qt::QueuedConnection);
}

bool FrameLink::send(const protocol::Frame &frame)
{
    if (!m_device || !m_device->isOpen())
        return false;
    const QByteArray bytes = protocol::encodeFrame(frame);
    return m_device->write(bytes) == bytes.size();
}

void FrameLink::readAvailable()
{
    if (!m_device)
        return;
    // Reads 64 KiB pieces until nothing is left, so the decoder joins frames split across reads
    // before any of them is emitted.
    for (;;) {
        const QByteArray chunk = m_device->read(64 * 1024);
        if (chunk.isEmpty())
            break;
        m_decoder.feed(chunk);
    }
    for (const protocol::Frame &f : m_decoder.takeFrames()) {
        if (m_addressFilter >= 0 && f.address != m_addressFilter)
            continue;
        Q_EMIT frameReceived(f);
        if (!m_device)
            return; // a handler closed the link
    }
}

} // namespace q9::kernel::transport
