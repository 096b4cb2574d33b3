#pragma once

#include <QByteArray>
#include <QList>
#include <cstdint>

namespace q9::kernel::protocol {

// What a frame is: a request of the library, the device's answer to one, or
// something the device says on its own.
enum class FrameKind : quint8 {
    Request = 0,
    Answer = 1,
    Event = 2,
};

// One protocol frame.
//
// Wire layout (big-endian):
//   0  2  magic "Q9"
//   2  1  version (kProtocolVersion)
//   3  1  kind (FrameKind)
//   4  2  opcode
//   6  4  correlation id (an answer repeats its request's id)
//   10 1  address: device number on a shared serial line, 0 = any
//   11 1  reserved, 0
//   12 2  status: error code of an answer, 0 = success
//   14 4  payload length
//   18 n  payload
//   18+n 4 CRC-32 of bytes 0 .. 17+n
struct Frame {
    FrameKind kind = FrameKind::Request;
    quint16 opcode = 0;
    quint32 id = 0;
    quint8 address = 0;
    quint16 status = 0;
    QByteArray payload;

    bool operator==(const Frame &) const = default;
};

inline constexpr quint8 kProtocolVersion = 1;
inline constexpr int kHeaderSize = 18;
inline constexpr int kTrailerSize = 4;
// Bounded so that a corrupt length can never make a peer buffer without end;
// a full cartridge image (523768 + 65536 bytes) still fits.
inline constexpr qsizetype kMaxPayload = 1024 * 1024;

QByteArray encodeFrame(const Frame &frame);

// Incremental decoder: feed it whatever bytes arrive, take complete frames.
// Garbage before a frame, a bad checksum, an unknown version or kind, and a
// length above kMaxPayload are counted and skipped: the decoder drops one byte
// and searches for the next magic, so a damaged frame costs only itself.
class FrameDecoder
{
public:
    void feed(QByteArrayView bytes);
    // Complete frames decoded so far, oldest first; clears the queue.
    QList<Frame> takeFrames();
    bool hasFrame() const { return !m_frames.isEmpty(); }
    // Forget a partial frame (after a time-out: what was half-received is lost).
    void reset();

    quint64 rejectedBytes() const { return m_rejectedBytes; }
    quint64 rejectedFrames() const { return m_rejectedFrames; }
    qsizetype bufferedBytes() const { return m_buffer.size() - m_pos; }

private:
    void parse();
    void skip(qsizetype n);

    QByteArray m_buffer;
    qsizetype m_pos = 0;
    QList<Frame> m_frames;
    quint64 m_rejectedBytes = 0;
    quint64 m_rejectedFrames = 0;
};

} // namespace q9::kernel::protocol
