#pragma once

#include "devicememory.h"
#include "kernel/protocol/frame.h"

namespace q9::sim {

// Answers one request frame from a device's memory: decodes the payload with
// the library's own serialisation, applies the operation and encodes the
// answer. Pure; the server adds time, faults and events.
class DeviceHandler
{
public:
    explicit DeviceHandler(DeviceMemory &memory) : m_memory(memory) {}

    // The answer to a request (same opcode and id; status 0 or an error code).
    q9::kernel::protocol::Frame handle(const q9::kernel::protocol::Frame &request);

    // Size of one AFD block; blocks end at line ends.
    static constexpr int kAfdBlock = 4096;
    // The cartridge image has the size of the device memory.
    static QByteArray cartridgeImage(const DeviceMemory &memory, bool *fits);
    static int restoreImage(DeviceMemory &memory, const QByteArray &image);

private:
    int dispatch(quint16 opcode, const QByteArray &in, QByteArray *out);

    DeviceMemory &m_memory;
    int m_speed = 0;
    bool m_busy = false;
    QByteArray m_afd;           // the file of the running event collection
};

} // namespace q9::sim
