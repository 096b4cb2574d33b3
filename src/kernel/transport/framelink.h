#pragma once

#include "kernel/protocol/frame.h"

#include <QObject>
#include <QPointer>

class QIODevice;

namespace q9::kernel::transport {

// Frames over any QIODevice (TCP socket, serial port, pseudo-terminal):
// encodes what is sent and decodes what arrives. Both the library and the
// device emulator use it. Lives in the thread of its device.
class FrameLink : public QObject
{
    Q_OBJECT
public:
    // The link does not own the device unless it is given as its child.
    explicit FrameLink(QIODevice *device, QObject *parent = nullptr);

    QIODevice *device() const { return m_device; }
    // Frames whose address differs are dropped; -1 (default) accepts all.
    void setAddressFilter(int address) { m_addressFilter = address; }
    bool send(const protocol::Frame &frame);
    // Drops a half-received frame (after a time-out).
    void resetDecoder() { m_decoder.reset(); }
    const protocol::FrameDecoder &decoder() const { return m_decoder; }

Q_SIGNALS:
    void frameReceived(const q9::kernel::protocol::Frame &frame);
    void closed();

private:
    void readAvailable();

    QPointer<QIODevice> m_device;
    protocol::FrameDecoder m_decoder;
    int m_addressFilter = -1;
};

} // namespace q9::kernel::transport
