#pragma once

#include <QList>

namespace q9::db {

// The pages the database maintenance wizard visits: {1, 5} until the ticked
// actions' pages join on leaving page 1; going back to page 1 starts over.
class DatabaseWizardPath
{
public:
    enum Page { Inicial = 0, Opcoes = 1, VerificaDigitais = 2, VersaoBanco = 3, OtimizaBanco = 4, Fim = 5 };

    // The page after current; ticked are the pages of the ticked actions.
    int next(int current, const QList<int> &ticked);
    int back(int current);
    QList<int> pages() const { return m_pages; }

private:
    QList<int> m_pages{Opcoes, Fim};
};

} // namespace q9::db
