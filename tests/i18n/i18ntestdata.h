/*
 * Helpers for language-file tests: one writes a DATAPACKET XML file with COD, ID and TRADUCAO
 * fields and one row per pair, COD counting from 1; the other reads a file back as bytes.
 */
#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>

namespace q9::test {

// A small language file with the given rows of ID and TRADUCAO pairs.
inline bool writeLanguageFile(const QString &path, const QList<QPair<QString, QString>> &rows)
{
    QByteArray data = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
                      "<DATAPACKET Version=\"2.0\"><METADATA><FIELDS>"
                      "<FIELD attrname=\"COD\" fieldtype=\"i4\" readonly=\"true\" SUBTYPE=\"Autoinc\"/>"
                      "<FIELD attrname=\"ID\" fieldtype=\"string\" WIDTH=\"400\"/>"
                      "<FIELD attrname=\"TRADUCAO\" fieldtype=\"string\" WIDTH=\"400\"/>"
                      "</FIELDS></METADATA><ROWDATA>\n";
    int cod = 1;
    // A line break inside an attribute survives only as a character reference.
    const auto attribute = [](const QString &text) {
        // toHtmlEscaped covers &, <, > and quotes; carriage returns become references after that.
        return text.toHtmlEscaped().replace(QChar(13), QStringLiteral("&#13;")).toUtf8();
    };
    for (const auto &row : rows)
        data += "<ROW COD=\"" + QByteArray::number(cod++) + "\" ID=\"" + attribute(row.first)
                + "\" TRADUCAO=\"" + attribute(row.second) + "\"/>\n";
    data += "</ROWDATA></DATAPACKET>\n";
    QFile file(path);
    // The file is truncated, and only a complete write counts as success.
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(data) == data.size();
}

inline QByteArray fileBytes(const QString &path)
{
    QFile file(path);
    // A file that cannot be opened reads as empty.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace q9::test
