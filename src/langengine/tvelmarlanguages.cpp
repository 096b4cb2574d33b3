#include "langengine/tvelmarlanguages.h"

namespace q9::langengine {

TVelmarLanguages::TVelmarLanguages(const QString &fileName)
{
    m_table.load(fileName);
}

TVelmarLanguages::Result TVelmarLanguages::Traducao(const QString &id, QString &translation)
{
    translation.clear();
    if (!m_table.isOpen())
        return Result::NotLoaded;
    const LanguageRow *row = m_table.find(id);
    if (row && !row->traducao.isEmpty()) {
        translation = row->traducao;
        return Result::Ok;
    }
    if (!m_addNotFound)
        return Result::Ok;

    translation = id;
    // An empty id, one longer than the field or one the file cannot carry is
    // answered but never stored: storing it would add a row on every call.
    if (!LanguageTable::canStore(id))
        return Result::Ok;
    // A row whose translation is empty is shadowed by this one from now on
    // (find prefers a non-empty translation), so each text is appended once.
    m_table.append(id, id);
    // The row stays in memory when the file cannot be written: the text is not
    // appended (nor the file rewritten) again on every call.
    return m_table.save() ? Result::Ok : Result::NotSaved;
}

} // namespace q9::langengine
