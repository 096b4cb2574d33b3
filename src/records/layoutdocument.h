#pragma once

#include "records/layoutrecord.h"

#include <QString>
#include <QStringList>

namespace q9::records {

// The layout the editor works on and the file it belongs to. A file that
// cannot be opened leaves both as they were, so a following save never
// overwrites the file that was refused.
class LayoutDocument
{
public:
    LayoutDocument() : m_layout(LayoutRecord::Defaults()) {}

    // "Novo Layout": the defaults, for a file written only by a save.
    void New(const QString &path = {});
    // False (and nothing changes) when the file is missing, of another size or unreadable.
    bool Open(const QString &path);
    // To the current file; false without one or when the write fails.
    bool Save();
    bool SaveAs(const QString &path);

    // The layout file the program was started with: the first argument,
    // when it names an existing ".layQ9" file; else empty.
    static QString ArgumentFile(const QStringList &arguments);

    const LayoutRecord &layout() const { return m_layout; }
    LayoutRecord &layout() { return m_layout; }
    QString path() const { return m_path; }
    // Why the last Open or Save failed, translated.
    QString errorText() const { return m_error; }

private:
    LayoutRecord m_layout;
    QString m_path;
    QString m_error;
};

} // namespace q9::records
