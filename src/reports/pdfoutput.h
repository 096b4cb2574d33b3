#pragma once

#include <QPdfWriter>
#include <QSaveFile>
#include <QString>
#include <memory>

namespace q9::reports {

// A PDF document written page by page to a file that replaces the old one
// only when the document is complete.
class PdfOutput
{
public:
    explicit PdfOutput(const QString &path);

    // Empty when the file is open for writing.
    QString error() const { return m_error; }
    QPagedPaintDevice &device() { return *m_writer; }
    // Call after the painter finished; false (with error()) when the file could not be written.
    bool commit();

private:
    QSaveFile m_file;
    std::unique_ptr<QPdfWriter> m_writer;
    QString m_error;
};

} // namespace q9::reports
