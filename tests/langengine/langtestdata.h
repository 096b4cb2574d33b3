/*
 * Builds raw test data for the language engine. languagePacket wraps the given ROW lines between a
 * fixed packet header and closing tags. The header declares COD, plus ID and TRADUCAO as string
 * fields of WIDTH 400. writeBytes and readBytes move bytes to and from files unchanged.
 */
#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>

namespace q9::test {

// A language packet as the shipped files carry it, with the given ROW lines.
inline QByteArray languagePacket(const QByteArray &rows)
{
    return QByteArray("<?xml version=\"1.0\" standalone=\"yes\"?>\n"
                      "<DATAPACKET Version=\"2.0\"><METADATA><FIELDS>"
                      "<FIELD attrname=\"COD\" fieldtype=\"i4\" readonly=\"true\" SUBTYPE=\"Autoinc\"/>"
                      "<FIELD attrname=\"ID\" fieldtype=\"string\" WIDTH=\"400\"/>"
                      "<FIELD attrname=\"TRADUCAO\" fieldtype=\"string\" WIDTH=\"400\"/>"
                      "</FIELDS><PARAMS AUTOINCVALUE=\"10\"/></METADATA><ROWDATA>\n")
        + rows + QByteArray("</ROWDATA></DATAPACKET>\n");
}

inline bool writeBytes(const QString &path, const QByteArray &data)
{
    QFile file(path);
    // Truncate drops any old contents. Success also needs every byte written, so a short write
    // returns false.
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(data) == data.size();
}

inline QByteArray readBytes(const QString &path)
{
    QFile file(path);
    // An unreadable or missing file yields an empty array, which tests compare like any other
    // contents.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace q9::test
