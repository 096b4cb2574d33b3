#pragma once

#include "db/sqlresult.h"

#include <QList>
#include <QString>
#include <functional>

namespace q9::db {
class TdmMain;
}

namespace q9::biometrics {
class PhotoStore;
}

namespace q9::masterdata {

inline const QString kConfirmaExcluirFuncionarios =
    QStringLiteral("Deseja realmente excluir o(s) funcionário(s) selecionado(s)?");
inline const QString kApagandoRegistros = QStringLiteral("Apagando registro(s)");
inline const QString kExecutandoOperacao = QStringLiteral("Executando operação %d de %d operações...");

// Deletes employees with everything that names them: fingerprints (by badge
// and by reference), photos, references, device lists, message and specific
// function links, the row. All rows go in one transaction; photo files go
// only after it committed, and only those no other row names.
class EmployeeDeleter
{
public:
    using Progress = std::function<void(int done, int total)>;

    EmployeeDeleter(db::TdmMain &dm, biometrics::PhotoStore &photos);

    db::ExecResult Exclui(const QList<int> &codes, const Progress &progress = {});

private:
    db::TdmMain &m_dm;
    biometrics::PhotoStore &m_photos;
};

} // namespace q9::masterdata
