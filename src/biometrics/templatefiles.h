#pragma once

#include "kernel/records.h"

#include <QString>
#include <QStringList>
#include <functional>

namespace q9::kernel {
class TKernel;
}

namespace q9::biometrics {

struct StoredTemplate;

inline const QString kExtensaoTemplate = QStringLiteral(".tQ9");

// What a folder import did: how many files were stored and which were refused.
struct TemplateImport
{
    int imported = 0;
    QStringList refused; // file names: unreadable, not a template file, or a corrupt template
    QString shown;       // "Importados %d arquivos", translated and filled
    QString failure;     // "Falha na operação" when a file was refused, else empty
};

// The ".tQ9" files of single templates ("Importar Digital", "Exportar
// Digital"). The library reads and writes them; a file whose template the
// library cannot read back is refused here, before it reaches the database.
class TemplateFiles
{
public:
    using Save = std::function<bool(const kernel::STemplateQ9 &)>;

    explicit TemplateFiles(kernel::TKernel &kernel);

    // Every "*.tQ9" file of the folder, in name order, through `save`.
    TemplateImport importa(const QString &folder, const Save &save) const;
    // One template with the device's biometric type.
    bool exporta(const QString &path, const StoredTemplate &t, int tipo) const;
    // One file, checked: nullopt when it is refused.
    std::optional<kernel::STemplateQ9> le(const QString &path) const;

private:
    kernel::TKernel &m_kernel;
};

} // namespace q9::biometrics
