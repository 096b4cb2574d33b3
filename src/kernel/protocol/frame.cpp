/*
 * Turns Frame values into wire bytes and back. encodeFrame writes header, payload and CRC into one
 * buffer of exact size. FrameDecoder appends each fed chunk to m_buffer and parses from the read
 * offset m_pos, queuing good frames for takeFrames and counting what it drops. Consumed bytes stay
 * in the buffer until parse compacts it, so m_pos and the buffer must only change together.
 */
#include "kernel/protocol/frame.h"

#include "kernel/protocol/crc32.h"

#include <QtEndian>

namespace q9::kernel::protocol {

namespace {

constexpr char kMagic0 = 'Q';
constexpr char kMagic1 = '9';

template<typename T>
void put(char *at, T value)
{
    qToBigEndian(value, at);
}

template<typename T>
T get(const char *at)
{
    return qFromBigEndian<T>(at);
}

} // namespace

QByteArray encodeFrame(const Frame &frame)
{
    Q_ASSERT(frame.payload.size() <= kMaxPayload);
    // Left uninitialized since every byte is written below, reserved byte 11 included.
    QByteArray out(kHeaderSize + frame.payload.size() + kTrailerSize, Qt::Uninitialized);
    char *p = out.data();
    p[0] = kMagic0;
    p[1] = kMagic1;
    p[2] = static_cast<char>(kProtocolVersion);
    p[3] = static_cast<char>(frame.kind);
    put<quint16>(p + 4, frame.opcode);
    put<quint32>(p + 6, frame.id);
    p[10] = static_cast<char>(frame.address);
    p[11] = 0;
    put<quint16>(p + 12, frame.status);
    put<quint32>(p + 14, static_cast<quint32>(frame.payload.size()));
    if (!frame.payload.isEmpty())
        memcpy(p + kHeaderSize, frame.payload.constData(), frame.payload.size());
    const qsizetype body = kHeaderSize + frame.payload.size();
    // With an empty payload, body is 18, so the CRC fills bytes 18 to 21 of a 22-byte frame.
    put<quint32>(p + body, crc32(QByteArrayView(p, body)));
    return out;
}

void FrameDecoder::feed(QByteArrayView bytes)
{
    if (bytes.isEmpty())
        return;
    m_buffer.append(bytes.data(), bytes.size());
    parse();
}

QList<Frame> FrameDecoder::takeFrames()
{
    QList<Frame> out;
    out.swap(m_frames);
    return out;
}

void FrameDecoder::reset()
{
    m_rejectedBytes += bufferedBytes();
    m_buffer.clear();
    m_pos = 0;
}

void FrameDecoder::skip(qsizetype n)
{
    m_pos += n;
    m_rejectedBytes += n;
}

void FrameDecoder::parse()
{
    for (;;) {
        const char *base = m_buffer.constData();
        const qsizetype avail = m_buffer.size() - m_pos;
        if (avail <= 0)
            break;
        const char *p = base + m_pos;

        // Find the magic; keep a trailing 'Q' that may start the next frame.
        if (p[0] != kMagic0 || (avail >= 2 && p[1] != kMagic1)) {
            const void *q = memchr(p + 1, kMagic0, avail - 1);
            qsizetype n = q ? static_cast<const char *>(q) - p : avail;
            skip(n);
            ++m_rejectedFrames;
            // Count one rejection per run of garbage, not per byte.
            while (m_pos < m_buffer.size()) {
                const char *r = m_buffer.constData() + m_pos;
                const qsizetype left = m_buffer.size() - m_pos;
                if (r[0] == kMagic0 && (left < 2 || r[1] == kMagic1))
                    break;
                const void *s = memchr(r + 1, kMagic0, left - 1);
                skip(s ? static_cast<const char *>(s) - r : left);
            }
            continue;
        }
        if (avail < kHeaderSize)
            break;

        const quint8 version = static_cast<quint8>(p[2]);
        const quint8 kind = static_cast<quint8>(p[3]);
        const quint32 length = get<quint32>(p + 14);
        // These fields are checked before waiting for the payload, so a corrupt length can never
        // make parse hold bytes for a frame it would reject anyway.
        if (version != kProtocolVersion || kind > static_cast<quint8>(FrameKind::Event)
            || p[11] != 0 || length > static_cast<quint32>(kMaxPayload)) {
            skip(1);
            ++m_rejectedFrames;
            continue;
        }
        const qsizetype total = kHeaderSize + qsizetype(length) + kTrailerSize;
        if (avail < total)
            break;
        const quint32 crc = get<quint32>(p + kHeaderSize + length);
        if (crc != crc32(QByteArrayView(p, kHeaderSize + length))) {
            skip(1);
            ++m_rejectedFrames;
            continue;
        }
        Frame f;
        f.kind = static_cast<FrameKind>(kind);
        f.opcode = get<quint16>(p + 4);
        f.id = get<quint32>(p + 6);
        f.address = static_cast<quint8>(p[10]);
        f.status = get<quint16>(p + 12);
        f.payload = QByteArray(p + kHeaderSize, length);
        m_frames.append(std::move(f));
        m_pos += total;
    }
    // Compact once the consumed prefix dominates, so long streams stay cheap.
    if (m_pos > 0 && (m_pos == m_buffer.size() || m_pos > 65536)) {
        m_buffer.remove(0, m_pos);
        m_pos = 0;
    }
}

} // namespace q9::kernel::protocol
