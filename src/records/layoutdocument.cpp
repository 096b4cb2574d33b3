#include "records/layoutdocument.h"

#include "records/tvq9layout.h"

namespace q9::records {

void LayoutDocument::New()
{
    m_layout = LayoutRecord::Defaults();
    m_path.clear();
}

bool LayoutDocument::Open(const QString &path)
{
    const TVQ9Layout::LoadResult loaded = TVQ9Layout::LoadLayout(path);
    if (!loaded)
        return false;
    m_layout = loaded.layout;
    m_path = path;
    return true;
}

bool LayoutDocument::Save()
{
    return !m_path.isEmpty() && TVQ9Layout::SaveLayout(m_path, m_layout);
}

bool LayoutDocument::SaveAs(const QString &path)
{
    if (!TVQ9Layout::SaveLayout(path, m_layout))
        return false;
    m_path = path;
    return true;
}

} // namespace q9::records
