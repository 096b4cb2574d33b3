/*
 * Tests Cp1252Codec, which maps bytes to Unicode by the Windows-1252 table and back. It works per
 * character through toUnicode and fromUnicode, per string through encode and decode, and with
 * canEncode to check a string first.
 */
#include "core/cp1252codec.h"

#include <gtest/gtest.h>

using q9::core::Cp1252Codec;

TEST(Cp1252Codec, MapsTheHighTableBothWays)
{
    struct Case { unsigned char byte; char16_t unicode; };
    const Case cases[] = {
        {0x80, 0x20AC}, {0x8A, 0x0160}, {0x96, 0x2013}, {0x9F, 0x0178},
        {0xC7, 0x00C7}, {0xE7, 0x00E7}, {0xC1, 0x00C1}, {0x41, u'A'}, {0x81, 0x0081},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(Cp1252Codec::toUnicode(c.byte), c.unicode) << int(c.byte);
        EXPECT_EQ(Cp1252Codec::fromUnicode(c.unicode), int(c.byte)) << int(c.byte);
    }
}

TEST(Cp1252Codec, RoundTripsPortugueseTextAndReplacesWhatItCannotEncode)
{
    const QString text = QStringLiteral("D'Ávila; 100% ç – €");
    const QByteArray bytes = Cp1252Codec::encode(text);
    // Encoding gives exactly one byte per character.
    EXPECT_EQ(bytes.size(), text.size());
    EXPECT_EQ(Cp1252Codec::decode(bytes), text);
    EXPECT_TRUE(Cp1252Codec::canEncode(text));

    const QString han = QStringLiteral("a\u4E2Db");
    EXPECT_FALSE(Cp1252Codec::canEncode(han));
    // A character outside the table makes canEncode false, and encode writes '?' in its place.
    EXPECT_EQ(Cp1252Codec::encode(han), QByteArray("a?b"));
}

TEST(Cp1252Codec, DecodesEveryByte)
{
    QByteArray all;
    for (int i = 0; i < 256; ++i)
        all.append(char(i));
    const QString text = Cp1252Codec::decode(all);
    ASSERT_EQ(text.size(), 256);
    // All 256 byte values survive decode and encode, including those without a Windows-1252
    // character.
    EXPECT_EQ(Cp1252Codec::encode(text), all);
}
