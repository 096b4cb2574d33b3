/*
 * Tests the frame layer: a CRC-32 helper, the byte layout that encodeFrame produces, and
 * FrameDecoder. The decoder takes bytes through feed in pieces of any size, buffers partial
 * frames, discards damaged bytes while counting them, and hands out complete frames through
 * takeFrames. The helpers build one fixed answer frame that differs only by id and payload. They
 * decode a stream either whole or sliced into equal chunks, so each property holds however the
 * bytes arrive.
 */
#include "kernel/protocol/crc32.h"
#include "kernel/protocol/frame.h"

#include <gtest/gtest.h>

using namespace q9::kernel::protocol;

namespace {

Frame sample(quint32 id, QByteArray payload = QByteArrayLiteral("payload"))
{
    Frame f;
    f.kind = FrameKind::Answer;
    f.opcode = 0x0204;
    f.id = id;
    f.address = 7;
    f.status = 25;
    f.payload = std::move(payload);
    return f;
}

QList<Frame> decodeAll(const QByteArray &bytes, int chunk = 0)
{
    FrameDecoder d;
    if (chunk <= 0) {
        d.feed(bytes);
    } else {
        // The final slice is cut short by qMin: 20 bytes in chunks of 7 are fed as 7, 7 and 6.
        for (qsizetype i = 0; i < bytes.size(); i += chunk)
            d.feed(QByteArrayView(bytes).sliced(i, qMin<qsizetype>(chunk, bytes.size() - i)));
    }
    return d.takeFrames();
}

} // namespace

TEST(Crc32, MatchesTheStandardCheckValue)
{
    EXPECT_EQ(crc32("123456789"), 0xCBF43926u);
    // The empty input gives zero, and the two-argument form continues from a previous value.
    EXPECT_EQ(crc32(""), 0u);
    // Incremental use gives the same value.
    EXPECT_EQ(crc32("6789", crc32("12345")), 0xCBF43926u);
}

TEST(FrameCodec, EncodesTheDocumentedHeader)
{
    const QByteArray bytes = encodeFrame(sample(0x01020304, "ab"));
    // The header ends at offset 18, where the two payload bytes start, and the checksum follows
    // the payload.
    ASSERT_EQ(bytes.size(), kHeaderSize + 2 + kTrailerSize);
    EXPECT_EQ(bytes.left(2), "Q9");
    EXPECT_EQ(quint8(bytes[2]), kProtocolVersion);
    EXPECT_EQ(quint8(bytes[3]), 1); // answer
    // Multi-byte fields are big-endian: opcode 0x0204 is 02 04, and status 25 from sample is 00
    // 19.
    EXPECT_EQ(bytes.mid(4, 2), QByteArray::fromHex("0204"));
    EXPECT_EQ(bytes.mid(6, 4), QByteArray::fromHex("01020304"));
    EXPECT_EQ(quint8(bytes[10]), 7);
    EXPECT_EQ(bytes.mid(12, 2), QByteArray::fromHex("0019"));
    EXPECT_EQ(bytes.mid(14, 4), QByteArray::fromHex("00000002"));
    EXPECT_EQ(bytes.mid(18, 2), "ab");
}

TEST(FrameCodec, RoundTripsWholeAndByteByByte)
{
    QByteArray stream;
    QList<Frame> sent;
    for (quint32 i = 0; i < 5; ++i) {
        // Payload lengths are 0, 37, 74, 111 and 148 bytes, so the first frame carries an empty
        // payload.
        sent.append(sample(i, QByteArray(int(i * 37), char('a' + i))));
        stream += encodeFrame(sent.last());
    }
    sent.append(sample(99, QByteArray(kMaxPayload, 'x'))); // the largest allowed
    stream += encodeFrame(sent.last());
    EXPECT_EQ(decodeAll(stream), sent);
    EXPECT_EQ(decodeAll(stream, 1).size(), sent.size());
    EXPECT_EQ(decodeAll(stream, 7), sent);
}

// Each case damages the stream around one good frame; the decoder must drop
// the damage and still deliver the good frames after it.
TEST(FrameDecoder, RejectsDamageAndResynchronises)
{
    const QByteArray good1 = encodeFrame(sample(1));
    const QByteArray good2 = encodeFrame(sample(2));

    QByteArray badCrc = encodeFrame(sample(3));
    // Flips one bit in the second payload byte, so only the checksum can expose it.
    badCrc[kHeaderSize + 1] = char(badCrc[kHeaderSize + 1] ^ 0x40);
    QByteArray badVersion = encodeFrame(sample(4));
    badVersion[2] = 9;
    QByteArray badKind = encodeFrame(sample(5));
    // Kind 1 is an answer, as checked above, and 3 is not an accepted kind.
    badKind[3] = 3;
    QByteArray oversize = encodeFrame(sample(6));
    oversize.replace(14, 4, QByteArray::fromHex("00100001")); // kMaxPayload + 1
    // Keeps the header and 3 of the 7 payload bytes, so the declared length reaches into the
    // frames that follow.
    const QByteArray truncated = encodeFrame(sample(7)).left(kHeaderSize + 3);

    struct Case {
        const char *name;
        QByteArray damage;
    } cases[] = {
        {"garbage", QByteArrayLiteral("\x00\xffQQ9\x01Q garbage Q")},
        {"bad checksum", badCrc},
        {"bad version", badVersion},
        {"bad kind", badKind},
        {"oversize length", oversize},
        {"truncated frame", truncated},
        {"lone magic", QByteArrayLiteral("Q9")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // good2 is sent twice so that, even when the damage swallows one copy, the last frame
        // delivered is still sample(2).
        const QByteArray stream = good1 + c.damage + good2 + good2;
        for (int chunk : {0, 1, 5}) {
            FrameDecoder d;
            if (chunk == 0) {
                d.feed(stream);
            } else {
                for (qsizetype i = 0; i < stream.size(); i += chunk)
                    d.feed(QByteArrayView(stream).sliced(i, qMin<qsizetype>(chunk, stream.size() - i)));
            }
            const QList<Frame> frames = d.takeFrames();
            ASSERT_GE(frames.size(), 2);
            EXPECT_EQ(frames.first(), sample(1));
            EXPECT_EQ(frames.last(), sample(2));
            // A truncated frame may swallow the next one (its length covers
            // it); everything else loses nothing but the damage.
            if (QByteArray(c.name) != "truncated frame") {
                EXPECT_EQ(frames.size(), 3);
            }
            EXPECT_GT(d.rejectedBytes(), 0u);
            // The stream ends on a complete frame, so nothing may stay buffered after
            // resynchronising.
            EXPECT_EQ(d.bufferedBytes(), 0);
        }
    }
}

TEST(FrameDecoder, WaitsForTheRestOfAFrameAndResetDropsIt)
{
    const QByteArray bytes = encodeFrame(sample(1));
    FrameDecoder d;
    d.feed(bytes.left(bytes.size() - 1));
    EXPECT_FALSE(d.hasFrame());
    // One byte short of a full frame: nothing is delivered and every byte stays buffered.
    EXPECT_EQ(d.bufferedBytes(), bytes.size() - 1);
    d.reset();
    EXPECT_EQ(d.bufferedBytes(), 0);
    // After reset the full frame decodes alone, so no stale prefix was kept.
    d.feed(bytes);
    EXPECT_EQ(d.takeFrames(), QList<Frame>{sample(1)});
}
