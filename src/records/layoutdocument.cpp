/*
 * Keeps the editor's layout and its file path. Open and SaveAs change the path only on success;
 * when they fail they set a translated error text instead. New resets the layout to the defaults
 * with whatever path it is given.
 */
#include "records/layoutdocument.h"

#include "core/translate.h"
#include "records/tvq9layout.h"

#include <QFileInfo>

namespace q9::records {

void LayoutDocument::New(const QString &path)
{
    m_layout = LayoutRecord::Defaults();
    m_path = path;
}

bool LayoutDocument::Open(const QString &path)
{
    const TVQ9Layout::LoadResult loaded = TVQ9Layout::LoadLayout(path);
    if (!loaded) {
        m_error = loaded.userText(path);
        return false;
    }
    m_layout = loaded.layout;
    m_path = path;
    return true;
}

bool LayoutDocument::Save()
{
    // Without a path, Save fails without setting an error text, so errorText still holds the
    // previous failure.
    return !m_path.isEmpty() && SaveAs(m_path);
}

bool LayoutDocument::SaveAs(const QString &path)
{
    if (!TVQ9Layout::SaveLayout(path, m_layout)) {
        m_error = core::Translate(QStringLiteral("Falha ao salvar"));
        return false;
    }
    m_path = path;
    return true;
}

QString LayoutDocument::ArgumentFile(const QStringList &arguments)
{
    if (arguments.isEmpty())
        return {};
    const QFileInfo file(arguments.first());
    return file.isFile() && file.suffix().compare(QLatin1String("layQ9"), Qt::CaseInsensitive) == 0
               ? file.absoluteFilePath()
               : QString();
}

} // namespace q9::records
