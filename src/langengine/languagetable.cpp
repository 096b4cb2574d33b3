/*
 * Reads and writes a translation table stored as DATAPACKET XML, with FIELDS metadata and one ROW
 * per entry carrying COD, ID and TRADUCAO. loadData() chooses the text encoding, parses the whole
 * document, renumbers rows without a positive COD and indexes row positions by ID. find() looks
 * rows up through that index, append() adds a row with the next COD, and toXml() and save() write
 * the table back. All three refuse unless a load succeeded and close() has not been called since.
 * Null and empty values are kept apart so an attribute that was present but empty survives the
 * round trip.
 */
#include "langengine/languagetable.h"

#include <QFile>
#include <QSaveFile>
#include <QSet>
#include <QStringDecoder>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>

#include <algorithm>

namespace q9::langengine {

namespace {

const QString kCod = QStringLiteral("COD");
const QString kId = QStringLiteral("ID");
const QString kTraducao = QStringLiteral("TRADUCAO");

// Windows-1252 0x80-0x9F; the five unassigned bytes map to the C1 controls,
// as the platform that wrote such files does.
constexpr char16_t kCp1252High[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

// One character per byte: 0x80-0x9F go through the table and every other byte keeps its value, so
// the text has exactly data.size() characters.
QString fromCp1252(const QByteArray &data)
{
    QString text(data.size(), Qt::Uninitialized);
    QChar *out = text.data();
    for (const char c : data) {
        const auto byte = static_cast<unsigned char>(c);
        *out++ = (byte >= 0x80 && byte < 0xA0) ? QChar(kCp1252High[byte - 0x80]) : QChar(byte);
    }
    return text;
}

// The encoding named in the XML declaration, lower case; empty when none.
QByteArray declaredEncoding(const QByteArray &data)
{
    // Only a declaration at the very first byte counts; leading whitespace yields an empty result.
    if (!data.startsWith("<?xml"))
        return {};
    const qsizetype end = data.indexOf("?>");
    if (end < 0)
        return {};
    const QByteArray decl = data.left(end);
    const qsizetype at = decl.indexOf("encoding");
    if (at < 0)
        return {};
    // 8 is the length of "encoding"; spaces, tabs and '=' are skipped up to the quote, so encoding
    // = 'UTF-8' gives "utf-8".
    qsizetype i = at + 8;
    while (i < decl.size() && (decl[i] == ' ' || decl[i] == '=' || decl[i] == '\t'))
        ++i;
    if (i >= decl.size() || (decl[i] != '"' && decl[i] != '\''))
        return {};
    // The closing quote must match the opening one; a missing one yields an empty result.
    const qsizetype close = decl.indexOf(decl[i], i + 1);
    if (close < 0)
        return {};
    return decl.mid(i + 1, close - i - 1).trimmed().toLower();
}

bool isValidUtf8(const QByteArray &data)
{
    // Decodes the whole buffer at once and keeps only the error flag; the text itself is thrown
    // away.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString unused = decoder.decode(data);
    return !decoder.hasError();
}

bool isSingleByteWestern(const QByteArray &encoding)
{
    static const QSet<QByteArray> names = {"windows-1252", "cp1252", "iso-8859-1", "iso8859-1",
                                           "latin1", "latin-1", "us-ascii", "ascii"};
    return names.contains(encoding);
}

bool startsWithBom(const QByteArray &data)
{
    // UTF-8, UTF-16 LE and UTF-16 BE byte order marks; when one is present the XML reader gets the
    // raw bytes and the declaration is ignored.
    return data.startsWith("\xEF\xBB\xBF") || data.startsWith("\xFF\xFE") || data.startsWith("\xFE\xFF");
}

// A value read from an attribute that is present is never null, so that an
// empty translation is written back as an empty attribute, not dropped.
QString presentValue(const QXmlStreamAttributes &attributes, const QString &name)
{
    if (!attributes.hasAttribute(name))
        return {};
    QString value = attributes.value(name).toString();
    // An empty value is turned from null into empty, so toXml() still writes it as an attribute.
    if (value.isNull())
        value = QLatin1String("");
    return value;
}

bool isXmlSafe(const QString &text)
{
    // Refuses controls below 0x20 other than tab, LF and CR, unpaired surrogates, and
    // U+FFFE/U+FFFF; a valid surrogate pair is stepped over as one character.
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t c = text.at(i).unicode();
        if (c < 0x20) {
            if (c != u'\t' && c != u'\n' && c != u'\r')
                return false;
        } else if (QChar::isHighSurrogate(c)) {
            if (i + 1 >= n || !QChar::isLowSurrogate(text.at(i + 1).unicode()))
                return false;
            ++i;
        } else if (QChar::isLowSurrogate(c) || c == 0xFFFE || c == 0xFFFF) {
            return false;
        }
    }
    return true;
}

} // namespace

bool LanguageTable::load(const QString &path)
{
    // close() runs first, so a failed load leaves the table closed and empty.
    close();
    m_fileName = path;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    // The size is checked before reading and again on the bytes read, since the file can grow in
    // between; reading one byte past the limit is enough to detect that.
    if (file.size() > kMaxFileSize)
        return false;
    const QByteArray data = file.read(kMaxFileSize + 1);
    if (data.size() > kMaxFileSize)
        return false;
    return loadData(data);
}

bool LanguageTable::loadData(const QByteArray &data)
{
    close();
    if (data.size() > kMaxFileSize)
        return false;

    QXmlStreamReader reader;
    // With a BOM the declaration is not read and the XML reader decides the encoding itself.
    const QByteArray encoding = startsWithBom(data) ? QByteArray() : declaredEncoding(data);
    // Files written by hand often carry Windows-1252 text under no declaration,
    // which an XML reader would take for broken UTF-8.
    if (isSingleByteWestern(encoding) || (encoding.isEmpty() && !startsWithBom(data) && !isValidUtf8(data)))
        reader.addData(fromCp1252(data));
    else
        reader.addData(data);

    // attrname values of FIELD elements; ID and TRADUCAO must both be declared or the load fails.
    QSet<QString> fields;
    QList<LanguageRow> rows;
    bool seenRoot = false;
    // Open element names from the root down: FIELD counts only at DATAPACKET/METADATA/FIELDS and
    // ROW only at DATAPACKET/ROWDATA; elements anywhere else are walked but ignored.
    QStringList path;
    while (!reader.atEnd()) {
        const QXmlStreamReader::TokenType token = reader.readNext();
        if (token == QXmlStreamReader::StartElement) {
            const QString name = reader.name().toString();
            if (path.isEmpty()) {
                // A second top-level element, or a root other than DATAPACKET, fails the load.
                if (seenRoot || name != QLatin1String("DATAPACKET"))
                    return false;
                seenRoot = true;
            } else if (name == QLatin1String("FIELD") && path.size() == 3
                       && path.at(1) == QLatin1String("METADATA") && path.at(2) == QLatin1String("FIELDS")) {
                fields.insert(reader.attributes().value(QLatin1String("attrname")).toString());
            } else if (name == QLatin1String("ROW") && path.size() == 2
                       && path.at(1) == QLatin1String("ROWDATA")) {
                const QXmlStreamAttributes attributes = reader.attributes();
                LanguageRow row;
                bool ok = false;
                // A missing or non-numeric COD becomes 0 and is renumbered after parsing.
                row.cod = attributes.value(kCod).toInt(&ok);
                if (!ok)
                    row.cod = 0;
                // A missing ID or TRADUCAO stays null, and one that is present but empty becomes
                // an empty string.
                row.id = presentValue(attributes, kId);
                row.traducao = presentValue(attributes, kTraducao);
                rows.append(std::move(row));
            }
            path.append(name);
        } else if (token == QXmlStreamReader::EndElement) {
            if (!path.isEmpty())
                path.removeLast();
        }
    }
    // Nothing is stored until the whole document has parsed, so a failed load keeps the table
    // empty.
    if (reader.hasError() || !seenRoot || !fields.contains(kId) || !fields.contains(kTraducao))
        return false;

    m_rows = std::move(rows);
    int maxCod = 0;
    for (const LanguageRow &row : std::as_const(m_rows))
        maxCod = std::max(maxCod, row.cod);
    // Rows without a usable COD get fresh numbers after the highest one.
    for (LanguageRow &row : m_rows) {
        // CODs 5, 0, 3 become 5, 6, 3 with m_nextCod 7; once maxCod reaches INT_MAX, further rows
        // keep 0.
        if (row.cod <= 0)
            row.cod = maxCod < INT_MAX ? ++maxCod : 0;
    }
    m_nextCod = maxCod < INT_MAX ? maxCod + 1 : INT_MAX;
    // Rows are indexed in file order, so each ID's list holds its rows from first to last.
    for (qsizetype i = 0; i < m_rows.size(); ++i)
        index(i);
    m_open = true;
    return true;
}

void LanguageTable::close()
{
    m_rows.clear();
    m_index.clear();
    m_nextCod = 1;
    m_open = false;
}

void LanguageTable::index(qsizetype row)
{
    const QString &id = m_rows.at(row).id;
    // Rows without an ID attribute are left out of the index; a present but empty ID is indexed
    // under the empty string.
    if (!id.isNull())
        m_index[id].append(row);
}

const LanguageRow *LanguageTable::find(const QString &id) const
{
    if (!m_open)
        return nullptr;
    const auto it = m_index.constFind(id);
    if (it == m_index.cend() || it->isEmpty())
        return nullptr;
    // Among rows sharing an ID, the first one with a non-empty translation wins; if none has one,
    // the first row is returned.
    for (const qsizetype row : *it) {
        if (!m_rows.at(row).traducao.isEmpty())
            return &m_rows.at(row);
    }
    return &m_rows.at(it->first());
}

bool LanguageTable::canStore(const QString &id)
{
    // Refuses empty, over-wide or XML-unsafe IDs for new rows, though a loaded file may already
    // contain such rows.
    return !id.isEmpty() && id.size() <= kFieldWidth && isXmlSafe(id);
}

bool LanguageTable::append(const QString &id, const QString &traducao)
{
    if (!m_open || !canStore(id) || traducao.size() > kFieldWidth || !isXmlSafe(traducao))
        return false;
    LanguageRow row;
    row.cod = m_nextCod;
    // Once m_nextCod reaches INT_MAX it stays there, so every later row repeats that COD.
    if (m_nextCod < INT_MAX)
        ++m_nextCod;
    row.id = id;
    // A null translation is stored as empty, so toXml() writes the attribute.
    row.traducao = traducao.isNull() ? QString(QLatin1String("")) : traducao;
    m_rows.append(std::move(row));
    index(m_rows.size() - 1);
    return true;
}

QByteArray LanguageTable::toXml() const
{
    QByteArray out;
    QXmlStreamWriter writer(&out);
    writer.setAutoFormatting(true);
    // Indent 0 puts each element on its own line without indentation.
    writer.setAutoFormattingIndent(0);
    writer.writeStartDocument(QStringLiteral("1.0"), true);
    writer.writeStartElement(QStringLiteral("DATAPACKET"));
    writer.writeAttribute(QStringLiteral("Version"), QStringLiteral("2.0"));
    writer.writeStartElement(QStringLiteral("METADATA"));
    writer.writeStartElement(QStringLiteral("FIELDS"));
    writer.writeEmptyElement(QStringLiteral("FIELD"));
    writer.writeAttribute(QStringLiteral("attrname"), kCod);
    writer.writeAttribute(QStringLiteral("fieldtype"), QStringLiteral("i4"));
    writer.writeAttribute(QStringLiteral("readonly"), QStringLiteral("true"));
    writer.writeAttribute(QStringLiteral("SUBTYPE"), QStringLiteral("Autoinc"));
    for (const QString &name : {kId, kTraducao}) {
        writer.writeEmptyElement(QStringLiteral("FIELD"));
        writer.writeAttribute(QStringLiteral("attrname"), name);
        writer.writeAttribute(QStringLiteral("fieldtype"), QStringLiteral("string"));
        writer.writeAttribute(QStringLiteral("WIDTH"), QString::number(kFieldWidth));
    }
    writer.writeEndElement(); // FIELDS
    writer.writeEmptyElement(QStringLiteral("PARAMS"));
    // The next COD append() would hand out, so a reloaded file continues the numbering.
    writer.writeAttribute(QStringLiteral("AUTOINCVALUE"), QString::number(m_nextCod));
    writer.writeEndElement(); // METADATA
    writer.writeStartElement(QStringLiteral("ROWDATA"));
    for (const LanguageRow &row : m_rows) {
        writer.writeEmptyElement(QStringLiteral("ROW"));
        writer.writeAttribute(kCod, QString::number(row.cod));
        // Null values are left out, so a row read without the attribute is written back without
        // it.
        if (!row.id.isNull())
            writer.writeAttribute(kId, row.id);
        if (!row.traducao.isNull())
            writer.writeAttribute(kTraducao, row.traducao);
    }
    writer.writeEndElement(); // ROWDATA
    writer.writeEndElement(); // DATAPACKET
    writer.writeEndDocument();
    return out;
}

bool LanguageTable::save() const
{
    if (!m_open || m_fileName.isEmpty())
        return false;
    QSaveFile file(m_fileName);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    const QByteArray data = toXml();
    // A short write cancels the save, keeping the previous file intact; only commit() replaces it.
    if (file.write(data) != data.size()) {
        file.cancelWriting();
        return false;
    }
    return file.commit();
}

} // namespace q9::langengine
