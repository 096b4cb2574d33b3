/*
 * Paints A4 pages at 300 dpi into a QSaveFile; commit() publishes the file only when opening and
 * writing both succeeded.
 */
#include "reports/pdfoutput.h"

#include <QPageSize>

namespace q9::reports {

PdfOutput::PdfOutput(const QString &path) : m_file(path)
{
    if (!m_file.open(QIODevice::WriteOnly))
        m_error = m_file.errorString();
    // The writer is created even after a failed open, so device() always has an object to return.
    m_writer = std::make_unique<QPdfWriter>(&m_file);
    m_writer->setPageSize(QPageSize(QPageSize::A4));
    m_writer->setResolution(300);
    m_writer->setCreator(QStringLiteral("VelmarQ9"));
}

bool PdfOutput::commit()
{
    if (!m_error.isEmpty())
        return false;
    if (!m_file.commit()) {
        m_error = m_file.errorString();
        return false;
    }
    return true;
}

} // namespace q9::reports
