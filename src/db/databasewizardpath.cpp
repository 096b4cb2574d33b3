/*
 * Tracks which wizard pages a run visits, growing the path when page 1 is left and cutting it back
 * when page 1 is reached again.
 */
#include "db/databasewizardpath.h"

#include <algorithm>

namespace q9::db {

int DatabaseWizardPath::next(int current, const QList<int> &ticked)
{
    if (current == Inicial)
        return Opcoes;
    if (current == Opcoes && m_pages.size() == 2) {
        // Ticking pages 4 and 2 makes the path {1, 2, 4, 5}.
        m_pages << ticked;
        std::sort(m_pages.begin(), m_pages.end());
    }
    const qsizetype at = m_pages.indexOf(current);
    return at >= 0 && at + 1 < m_pages.size() ? m_pages[at + 1] : Fim;
}

int DatabaseWizardPath::back(int current)
{
    const qsizetype at = m_pages.indexOf(current);
    const int previous = at > 0 ? m_pages[at - 1] : Inicial;
    if (previous == Opcoes)
        m_pages = {Opcoes, Fim};
    return previous;
}

} // namespace q9::db
