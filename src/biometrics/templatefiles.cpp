/*
 * Reads and writes single-template ".tQ9" files through the kernel library. le() imports one file
 * and accepts it only when the finger is 0 to 9, the biometric type is not negative, the
 * registration normalises and the kernel can convert the template to device form. importa() passes
 * each matching file of a folder through le() and the caller's save callback, counting stores and
 * listing refusals. exporta() writes one stored template under the given type.
 */
#include "biometrics/templatefiles.h"

#include "biometrics/biometrictexts.h"
#include "biometrics/templaterepository.h"
#include "core/errorlog.h"
#include "core/translate.h"
#include "kernel/tkernel.h"

#include <QDir>

namespace q9::biometrics {

namespace {

const QString kImportados = QStringLiteral("Importados %d arquivos");
constexpr int kUltimaLetra = 9;

} // namespace

TemplateFiles::TemplateFiles(kernel::TKernel &kernel) : m_kernel(kernel) {}

std::optional<kernel::STemplateQ9> TemplateFiles::le(const QString &path) const
{
    kernel::STemplateQ9 t;
    if (!m_kernel.ImportaTemplate(path, t))
        return std::nullopt;
    // A file can be whole and still carry a damaged template or a letter the
    // readers do not have: it would be sent on and refused by every device.
    QString deviceForm;
    // The converted form is thrown away. Only the success of the conversion matters.
    if (t.Dedo < 0 || t.Dedo > kUltimaLetra || t.TipoBiometria < 0
        || !TemplateRepository::normalizaMatricula(t.Matricula)
        || !m_kernel.ConverteTemplate(t.TipoBiometria, t.Template, deviceForm))
        return std::nullopt;
    return t;
}

TemplateImport TemplateFiles::importa(const QString &folder, const Save &save) const
{
    TemplateImport r;
    const QDir dir(folder);
    const QStringList names =
        dir.entryList({QLatin1Char('*') + kExtensaoTemplate}, QDir::Files | QDir::Readable, QDir::Name);
    for (const QString &name : names) {
        const std::optional<kernel::STemplateQ9> t = le(dir.filePath(name));
        // A file counts as imported only when both the check and the save succeed. Otherwise its
        // name is listed and logged, and the loop goes on with the next file.
        if (t && save(*t)) {
            ++r.imported;
        } else {
            r.refused << name;
            core::LogError(QStringLiteral("TemplateFiles"), QStringLiteral("template file refused"),
                           dir.filePath(name));
        }
    }
    r.shown = core::TranslateFill(kImportados, {QString::number(r.imported)});
    if (!r.refused.isEmpty())
        r.failure = core::Translate(texts::kFalhaOperacao);
    return r;
}

bool TemplateFiles::exporta(const QString &path, const StoredTemplate &t, int tipo) const
{
    return m_kernel.ExportaTemplate(path, {t.Matricula, t.Master, t.Template, tipo, t.Dedo});
}

} // namespace q9::biometrics
