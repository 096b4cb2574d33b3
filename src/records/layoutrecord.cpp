/*
 * Converts a layout record to and from its byte form, and supplies its defaults. One template walk
 * visits every section in file order and hands each field to a writer or a reader, so both
 * directions use the same offsets. Writing works on a copy, because walk takes the record by
 * non-const reference. fromBytes refuses any buffer whose size is not kSize before reading
 * anything.
 */
#include "records/layoutrecord.h"

#include "core/cp1252codec.h"

namespace q9::records {

namespace {

constexpr int kShortText = 10;

// Both directions walk the record in file order through the same function,
// so the offsets exist once.
class ByteWriter
{
public:
    void flag(bool &v) { m_bytes.append(char(v ? 1 : 0)); }
    // Numbers take one byte, and out-of-range values are clamped: 300 is written as 255 and -1 as
    // 0, while positions are kept at 1 or more.
    void number(int &v) { m_bytes.append(char(std::clamp(v, 0, 255))); }
    void position(int &v) { m_bytes.append(char(std::clamp(v, 1, 255))); }
    void character(QChar &c)
    {
        const QByteArray b = core::Cp1252Codec::encode(QString(c));
        // A character that encodes to nothing is written as the digit '0'.
        m_bytes.append(b.isEmpty() ? '0' : b.at(0));
    }
    // A text is a length byte followed by exactly capacity bytes, zero-filled. "S" in a 10-byte
    // slot is written as 1, 'S' and nine zeros, 11 bytes in all. The encoded text is cut first, so
    // the length byte never exceeds capacity.
    void text(QString &v, int capacity)
    {
        QByteArray b = core::Cp1252Codec::encode(v).left(capacity);
        m_bytes.append(char(b.size()));
        b.resize(capacity, '\0');
        m_bytes.append(b);
    }
    void reserved() { m_bytes.append('\0'); }
    QByteArray bytes() const { return m_bytes; }

private:
    QByteArray m_bytes;
};

class ByteReader
{
public:
    explicit ByteReader(const QByteArray &bytes) : m_bytes(bytes) {}
    void flag(bool &v) { v = next() != 0; }
    void number(int &v) { v = next(); }
    // A stored position of 0 reads as 1, like the writer's lower clamp.
    void position(int &v) { v = std::max(1, int(next())); }
    void character(QChar &c) { c = QChar(core::Cp1252Codec::toUnicode(next())); }
    void text(QString &v, int capacity)
    {
        // A stored length above capacity is cut to it, and the read always advances by the whole
        // slot, so a bad length cannot shift the fields after it.
        const int length = std::min(int(next()), capacity);
        v = core::Cp1252Codec::decode(m_bytes.constData() + m_pos, length);
        m_pos += capacity;
    }
    void reserved() { ++m_pos; }

private:
    unsigned char next() { return static_cast<unsigned char>(m_bytes.at(m_pos++)); }

    // Keeps a reference, so the buffer must outlive the reader, as it does inside fromBytes.
    const QByteArray &m_bytes;
    qsizetype m_pos = 0;
};

void ensureTexts(LayoutSection &s, int count)
{
    s.Textos.resize(count);
}

template <typename Io>
void head(Io &io, LayoutSection &s)
{
    io.flag(s.Ativo);
    io.position(s.Posicao);
}

template <typename Io>
void texts(Io &io, LayoutSection &s, int count, int capacity = kShortText)
{
    // Textos is resized to the exact count first, so a record holding more or fewer texts is
    // written with exactly that many slots, and a read fills them.
    ensureTexts(s, count);
    for (int i = 0; i < count; ++i)
        io.text(s.Textos[i], capacity);
}

template <typename Io>
void padded(Io &io, LayoutSection &s)
{
    head(io, s);
    io.number(s.Largura);
    io.character(s.Preenchimento);
    io.text(s.Mascara, 20);
}

template <typename Io>
void walk(Io &io, LayoutRecord &r)
{
    padded(io, r.R);
    head(io, r.C);
    texts(io, r.C, 2);
    padded(io, r.M);
    head(io, r.D);
    io.text(r.D.Formato, 100);
    head(io, r.F);
    io.number(r.F.Largura);
    texts(io, r.F, 1 + LayoutRecord::kFunctions);
    // G, S and L share one shape, as do N and A below: a head, then two short texts.
    for (LayoutSection *s : {&r.G, &r.S, &r.L}) {
        head(io, *s);
        texts(io, *s, 2);
    }
    head(io, r.E);
    texts(io, r.E, 4);
    for (LayoutSection *s : {&r.N, &r.A}) {
        head(io, *s);
        texts(io, *s, 2);
    }
    head(io, r.T);
    texts(io, r.T, 5);
    head(io, r.O);
    io.number(r.O.Largura);
    texts(io, r.O, LayoutRecord::kControllers, 3);
    for (LayoutSection &part : r.Partes) {
        head(io, part);
        io.number(part.Largura);
        io.character(part.Preenchimento);
    }
    head(io, r.I);
    io.number(r.I.Largura);
    io.reserved();
    head(io, r.P);
    io.number(r.P.Largura);
    texts(io, r.P, 1, 100);
}

LayoutSection section(bool on, int position, QStringList texts = {}, int width = 0)
{
    LayoutSection s;
    s.Ativo = on;
    s.Posicao = position;
    s.Largura = width;
    s.Textos = std::move(texts);
    return s;
}

} // namespace

LayoutRecord LayoutRecord::Defaults()
{
    LayoutRecord r;
    // Default positions are 1-based; the date parts start at 20 and step by 2, giving 20, 22, up
    // to 30.
    r.R = section(true, 1, {}, 2);
    r.C = section(false, 4, {QStringLiteral("S"), QStringLiteral("N")});
    r.M = section(true, 30, {}, 20);
    r.D = section(true, 10);
    r.D.Formato = QStringLiteral("DD/MM/YYYY HH:NN:SS");
    QStringList functions{QStringLiteral("0")};
    for (int f = 0; f < kFunctions; ++f)
        functions << QStringLiteral("F*");
    r.F = section(true, 6, functions, 3);
    r.G = section(false, 21, {QStringLiteral("N"), QStringLiteral("S")});
    r.S = section(true, 4, {QStringLiteral("S"), QStringLiteral("N")});
    r.L = section(false, 11, {QStringLiteral("S"), QStringLiteral("N")});
    r.E = section(false, 12, {QStringLiteral("T"), QStringLiteral("C"), QStringLiteral("1"),
                              QStringLiteral("N")});
    r.N = section(false, 13, {QStringLiteral("S"), QStringLiteral("N")});
    r.A = section(false, 14, {QStringLiteral("S"), QStringLiteral("N")});
    r.T = section(false, 15, {QStringLiteral("S"), QStringLiteral("N"), QStringLiteral("H"),
                              QStringLiteral("E"), QStringLiteral("M")});
    QStringList controllers;
    for (int c = 1; c <= kControllers; ++c)
        controllers << QStringLiteral("C%1").arg(c, 2, 10, QLatin1Char('0'));
    r.O = section(false, 17, controllers, 3);
    for (int i = 0; i < 6; ++i)
        r.Partes[i] = section(false, 20 + 2 * i, {}, 2);
    r.I = section(false, 1, {}, 2);
    r.P = section(false, 36, {QString()}, 10);
    return r;
}

QByteArray LayoutRecord::toBytes() const
{
    LayoutRecord copy = *this;
    ByteWriter writer;
    walk(writer, copy);
    return writer.bytes();
}

std::optional<LayoutRecord> LayoutRecord::fromBytes(const QByteArray &bytes)
{
    if (bytes.size() != kSize)
        return std::nullopt;
    LayoutRecord r;
    ByteReader reader(bytes);
    walk(reader, r);
    return r;
}

} // namespace q9::records
