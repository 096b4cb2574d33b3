// Language file reader: any bytes must be refused or read without crashing, and
// whatever reads writes back a packet that reads back the same rows. The same
// bytes taken as a text: whatever the table accepts as a key it must write in a
// form that reads back as that very text (a file the engine cannot read again
// would lose every translation in it).
#include "langengine/languagetable.h"

#include <QByteArray>

#include <algorithm>
#include <cstdlib>

using q9::langengine::LanguageTable;

namespace {

void checkKey(const uint8_t *data, size_t size)
{
    const QString id = QString(reinterpret_cast<const QChar *>(data), qsizetype(std::min<size_t>(size / 2, 512)));
    if (!LanguageTable::canStore(id))
        return;
    LanguageTable table;
    if (!table.loadData("<DATAPACKET><METADATA><FIELDS><FIELD attrname=\"ID\"/><FIELD attrname=\"TRADUCAO\"/>"
                        "</FIELDS></METADATA><ROWDATA/></DATAPACKET>")
        || !table.append(id, id))
        std::abort();
    LanguageTable again;
    if (!again.loadData(table.toXml()))
        std::abort();
    const auto *row = again.find(id);
    if (!row || row->traducao != id)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size > 256 * 1024)
        return 0;
    checkKey(data, size);
    LanguageTable table;
    if (!table.loadData(QByteArray(reinterpret_cast<const char *>(data), qsizetype(size))))
        return 0;
    for (const auto &row : table.rows()) {
        if (!row.id.isNull() && !table.find(row.id))
            std::abort();
    }
    // Appending what the table may hold keeps it writable.
    table.append(QStringLiteral("Novo texto"), QStringLiteral("New text"));
    LanguageTable again;
    if (!again.loadData(table.toXml()) || again.rows().size() != table.rows().size())
        std::abort();
    for (qsizetype i = 0; i < table.rows().size(); ++i) {
        const auto &a = table.rows().at(i);
        const auto &b = again.rows().at(i);
        if (a.cod != b.cod || a.id != b.id || a.traducao != b.traducao || a.id.isNull() != b.id.isNull())
            std::abort();
    }
    return 0;
}
