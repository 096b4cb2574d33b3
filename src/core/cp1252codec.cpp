/*
 * Converts between Windows-1252 bytes and UTF-16 one unit at a time. Bytes 0x80..0x9F go through
 * the table and all other bytes keep their value as the code point. Encoding reverses this with a
 * search of the table.
 */
#include "core/cp1252codec.h"

namespace q9::core {

namespace {

// 0x80..0x9F; 0 marks the five bytes Windows-1252 leaves undefined, which
// we map to the C1 control of the same value, as Windows itself does.
constexpr char16_t kHigh[32] = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0,      0x017D, 0,
    0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178,
};

} // namespace

char16_t Cp1252Codec::toUnicode(unsigned char byte)
{
    if (byte >= 0x80 && byte <= 0x9F) {
        const char16_t mapped = kHigh[byte - 0x80];
        // A zero table entry maps the byte to the code point of equal value.
        return mapped ? mapped : char16_t(byte);
    }
    return char16_t(byte);
}

int Cp1252Codec::fromUnicode(char16_t ch)
{
    // These code points are their own byte. Everything else is searched in the table and gives -1
    // when no entry matches.
    if (ch < 0x80 || (ch >= 0xA0 && ch <= 0xFF))
        return ch;
    for (int i = 0; i < 32; ++i) {
        // A zero entry at index i matches only the control character 0x80 + i, so those five bytes
        // encode back to themselves.
        if (kHigh[i] == ch || (kHigh[i] == 0 && ch == 0x80 + i))
            return 0x80 + i;
    }
    return -1;
}

QByteArray Cp1252Codec::encode(const QString &text)
{
    QByteArray out;
    out.reserve(text.size());
    for (const QChar c : text) {
        const int b = fromUnicode(c.unicode());
        // Unmappable characters become '?'. A character outside the BMP is two UTF-16 units, so it
        // becomes two '?'.
        out.append(b < 0 ? '?' : char(b));
    }
    return out;
}

QString Cp1252Codec::decode(const char *data, qsizetype size)
{
    QString out;
    // One output character per input byte, written in place, so the output length always equals
    // `size`.
    out.resize(size);
    QChar *dst = out.data();
    for (qsizetype i = 0; i < size; ++i)
        dst[i] = QChar(toUnicode(static_cast<unsigned char>(data[i])));
    return out;
}

QString Cp1252Codec::decode(const QByteArray &bytes)
{
    return decode(bytes.constData(), bytes.size());
}

bool Cp1252Codec::canEncode(const QString &text)
{
    // Empty text can always be encoded, and the result is false as soon as one character has no
    // byte.
    for (const QChar c : text) {
        if (fromUnicode(c.unicode()) < 0)
            return false;
    }
    return true;
}

} // namespace q9::core
