#pragma once

#include "reports/reportpage.h"

#include <QFont>
#include <QPainter>

class QPagedPaintDevice;

namespace q9::reports {

// Paints report pages one after another on a paged device (preview, printer
// or PDF). Only the page being drawn is held; a document of a thousand pages
// costs no more memory than one.
class ReportPainter
{
public:
    explicit ReportPainter(QPagedPaintDevice &device);
    ~ReportPainter();
    ReportPainter(const ReportPainter &) = delete;
    ReportPainter &operator=(const ReportPainter &) = delete;

    // Empty when the device and the fonts are ready.
    QString error() const { return m_error; }
    // How many table rows fit under the title block of `page`.
    int rowsPerPage(const ReportPage &page) const;
    // Draws `page` on a new sheet; false when the device refused it.
    bool paint(const ReportPage &page);
    // Closes the document; false when the device could not finish it.
    bool finish();
    int pages() const { return m_pages; }

    // The family loaded from the shipped font file, so text measures the same
    // on every machine; empty (with the reason) when the file is missing.
    static QString fontFamily(QString *error = nullptr);
    static const char *fontFile();

private:
    qreal mm(qreal millimetres) const;
    qreal headerHeight(const ReportPage &page) const;
    qreal rowHeight() const;
    QRectF body() const;
    void paintHeader(const ReportPage &page, const QRectF &area);
    void paintTable(const ReportPage &page, qreal top);
    void paintFooter(const ReportPage &page);

    QPagedPaintDevice &m_device;
    QPainter m_painter;
    QFont m_title;
    QFont m_text;
    QFont m_bold;
    QFont m_table;
    QString m_error;
    int m_pages = 0;
    bool m_finished = false;
};

} // namespace q9::reports
