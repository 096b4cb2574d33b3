#pragma once

#include "langengine/languagetable.h"

#include <QString>

namespace q9::langengine {

// One loaded language file and its AddNotFound flag: answers what a text is in
// the file's language and, when asked to, records texts the table lacks so that
// translators find every text the program has shown.
class TVelmarLanguages
{
public:
    enum class Result {
        Ok,
        NotSaved,  // answered, but the grown table could not be written to the file
        NotLoaded, // no table is open: the call fails
    };

    // Loads the file; a file that cannot be read leaves the table closed.
    explicit TVelmarLanguages(const QString &fileName);

    bool isLoaded() const { return m_table.isOpen(); }
    QString fileName() const { return m_table.fileName(); }
    bool AddNotFound() const { return m_addNotFound; }
    void setAddNotFound(bool value) { m_addNotFound = value; }

    Result Traducao(const QString &id, QString &translation);

    const LanguageTable &table() const { return m_table; }

private:
    LanguageTable m_table;
    bool m_addNotFound = false;
};

} // namespace q9::langengine
