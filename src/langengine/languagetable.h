#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>

namespace q9::langengine {

// One row of a language table. A missing attribute reads as a null text, kept
// as such when the table is written back.
struct LanguageRow
{
    int cod = 0;
    QString id;
    QString traducao;
};

// A translation table kept in an XML data packet: a DATAPACKET whose METADATA
// lists the fields COD, ID and TRADUCAO and whose ROWDATA holds one ROW per
// entry, field values as attributes. Reading never trusts the file: anything
// malformed, truncated or oversized leaves the table closed, so a bad file is
// never rewritten with half of its rows.
class LanguageTable
{
public:
    static constexpr qsizetype kFieldWidth = 400;
    // Shipped tables are a few hundred kilobytes; anything this big is not one.
    static constexpr qint64 kMaxFileSize = 32 * 1024 * 1024;

    // Reads the file; false leaves the table closed. The file name is kept
    // either way (it is where save() writes).
    bool load(const QString &path);
    // Reads a packet held in memory; false leaves the table closed.
    bool loadData(const QByteArray &data);
    void close();
    bool isOpen() const { return m_open; }

    QString fileName() const { return m_fileName; }
    void setFileName(const QString &path) { m_fileName = path; }

    // The row for id (exact, case-sensitive). Of several rows with the same id
    // the first with a non-empty translation wins, so a row whose translation
    // was left empty never hides one that has it. nullptr when there is none.
    const LanguageRow *find(const QString &id) const;

    // Whether id can be a key of the table: not empty, at most kFieldWidth
    // characters, and only characters an XML attribute can carry.
    static bool canStore(const QString &id);

    // Appends a row (next COD); false when the table is closed or a text
    // cannot be stored.
    bool append(const QString &id, const QString &traducao);

    // Writes the whole table to fileName() atomically: readers see the old
    // file or the new one, never a half-written one.
    bool save() const;
    QByteArray toXml() const;

    const QList<LanguageRow> &rows() const { return m_rows; }

private:
    void index(qsizetype row);

    QString m_fileName;
    QList<LanguageRow> m_rows;
    // id -> row positions in file order
    QHash<QString, QList<qsizetype>> m_index;
    int m_nextCod = 1;
    bool m_open = false;
};

} // namespace q9::langengine
