// Language file reader: any bytes must be refused or read without crashing, and
// whatever reads writes back a packet that reads back the same rows.
#include "langengine/languagetable.h"

#include <QByteArray>

#include <cstdlib>

using q9::langengine::LanguageTable;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size > 256 * 1024)
        return 0;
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
