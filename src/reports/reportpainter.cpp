/*
 * Draws ReportPage values onto any QPagedPaintDevice with one QPainter. The first paint() begins
 * painting, each later call asks the device for a new page, and finish() ends it once, either
 * directly or from the destructor. Sizes are given in millimetres and turned into device units
 * using the vertical logical DPI. Every font comes from one family loaded from a fixed file; if
 * that file cannot be loaded, the painter keeps an error and refuses to paint.
 */
#include "reports/reportpainter.h"

#include <QFontDatabase>
#include <QFontMetricsF>
#include <QImage>
#include <QMutex>
#include <QPagedPaintDevice>

namespace q9::reports {

namespace {

constexpr qreal kMargin = 12;        // mm on every side
constexpr qreal kPhotoWidth = 24;    // mm
constexpr qreal kPhotoHeight = 30;   // mm

} // namespace

const char *ReportPainter::fontFile()
{
    // fonts-dejavu-core (scripts/setup.sh installs it).
    return "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
}

QString ReportPainter::fontFamily(QString *error)
{
    // The mutex guards the shared static family against calls running at the same time. A failed
    // load leaves the family empty, so the next call tries again.
    static QMutex mutex;
    static QString family;
    QMutexLocker lock(&mutex);
    if (family.isEmpty()) {
        const int id = QFontDatabase::addApplicationFont(QString::fromLatin1(fontFile()));
        const QStringList families = id >= 0 ? QFontDatabase::applicationFontFamilies(id) : QStringList();
        if (!families.isEmpty())
            family = families.first();
        else if (error)
            *error = QStringLiteral("report font not loaded: ") + QString::fromLatin1(fontFile());
    }
    return family;
}

ReportPainter::ReportPainter(QPagedPaintDevice &device) : m_device(device)
{
    // After a load failure m_error is set and the fonts stay default; rowsPerPage then returns 0
    // and paint refuses every page.
    const QString family = fontFamily(&m_error);
    if (family.isEmpty())
        return;
    m_title = QFont(family);
    m_title.setPointSizeF(13);
    m_title.setBold(true);
    m_text = QFont(family);
    m_text.setPointSizeF(9);
    m_bold = m_text;
    m_bold.setBold(true);
    m_table = QFont(family);
    m_table.setPointSizeF(7);
    // Glyphs of other fonts would change the metrics between machines.
    for (QFont *f : {&m_title, &m_text, &m_bold, &m_table})
        f->setStyleStrategy(QFont::NoFontMerging);
}

ReportPainter::~ReportPainter()
{
    finish();
}

qreal ReportPainter::mm(qreal millimetres) const
{
    // There are 25.4 mm per inch, so at 300 dpi the 12 mm margin is 12 × 300 / 25.4 ≈ 141.7 device
    // units.
    return millimetres * m_device.logicalDpiY() / 25.4;
}

QRectF ReportPainter::body() const
{
    return QRectF(mm(kMargin), mm(kMargin), m_device.width() - 2 * mm(kMargin),
                  m_device.height() - 2 * mm(kMargin));
}

qreal ReportPainter::rowHeight() const
{
    return QFontMetricsF(m_table, &m_device).height() * 1.35;
}

qreal ReportPainter::headerHeight(const ReportPage &page) const
{
    // The title takes one and a half lines and each field 1.25 text lines. A photo makes the
    // header at least 30 mm tall, and 4 mm of space follow it.
    const qreal text = QFontMetricsF(m_title, &m_device).height() * 1.5
                       + QFontMetricsF(m_text, &m_device).height() * 1.25 * page.fields.size();
    const qreal photo = page.photo.isEmpty() ? 0 : mm(kPhotoHeight);
    return std::max(text, photo) + mm(4);
}

int ReportPainter::rowsPerPage(const ReportPage &page) const
{
    if (!m_error.isEmpty())
        return 0;
    const qreal footer = QFontMetricsF(m_text, &m_device).height() * 2;
    // The free height leaves room for header, footer and one row of column titles. For example,
    // 500 units free with rows 20 high gives 25 rows.
    const qreal free = body().height() - headerHeight(page) - footer - rowHeight();   // less the column titles
    // At least one row per page is promised even when the header leaves no room, so print always
    // moves forward.
    return std::max(1, int(free / rowHeight()));
}

bool ReportPainter::paint(const ReportPage &page)
{
    if (!m_error.isEmpty() || m_finished)
        return false;
    // begin() opens the document on its first page, so only later pages call newPage().
    if (m_pages == 0) {
        if (!m_painter.begin(&m_device)) {
            m_error = QStringLiteral("the output device refused to start");
            return false;
        }
    } else if (!m_device.newPage()) {
        m_error = QStringLiteral("the output device refused a new page");
        return false;
    }
    ++m_pages;
    const QRectF area = body();
    paintHeader(page, area);
    paintTable(page, area.top() + headerHeight(page));
    paintFooter(page);
    return true;
}

void ReportPainter::paintHeader(const ReportPage &page, const QRectF &area)
{
    qreal textWidth = area.width();
    if (!page.photo.isEmpty()) {
        const QRectF box(area.right() - mm(kPhotoWidth), area.top(), mm(kPhotoWidth), mm(kPhotoHeight));
        textWidth -= box.width() + mm(3);
        m_painter.setPen(QPen(Qt::gray, 0));
        m_painter.drawRect(box);
        const QImage image(page.photo);
        if (!image.isNull()) {
            // The photo is scaled to fit inside the box with its aspect ratio kept, then centred;
            // an unreadable file leaves only the empty frame.
            const QSizeF size = QSizeF(image.size()).scaled(box.size(), Qt::KeepAspectRatio);
            m_painter.drawImage(QRectF(box.center() - QPointF(size.width() / 2, size.height() / 2), size), image);
        }
    }
    m_painter.setPen(Qt::black);
    m_painter.setFont(m_title);
    const qreal titleLine = QFontMetricsF(m_title, &m_device).height();
    m_painter.drawText(QRectF(area.left(), area.top(), textWidth, titleLine), Qt::AlignLeft | Qt::AlignVCenter,
                       page.title);
    const qreal line = QFontMetricsF(m_text, &m_device).height() * 1.25;
    const qreal labelWidth = textWidth * 0.22;
    qreal y = area.top() + titleLine * 1.5;
    for (const auto &[label, value] : page.fields) {
        m_painter.setFont(m_bold);
        m_painter.drawText(QRectF(area.left(), y, labelWidth, line), Qt::AlignLeft | Qt::AlignVCenter, label);
        m_painter.setFont(m_text);
        m_painter.drawText(QRectF(area.left() + labelWidth, y, textWidth - labelWidth, line),
                           Qt::AlignLeft | Qt::AlignVCenter, value);
        y += line;
    }
}

void ReportPainter::paintTable(const ReportPage &page, qreal top)
{
    const QRectF area = body();
    int total = 0;
    for (int w : page.widths)
        total += w;
    if (total <= 0 || page.columns.isEmpty())
        return;
    QList<qreal> lefts;
    qreal x = area.left();
    for (int w : page.widths) {
        lefts << x;
        // Each column's left edge is the running sum of the shares before it. With widths 7 and 8
        // over a width of 150, the edges are 0, 70 and then 150 from the line below, which lets
        // drawRow read lefts[c + 1].
        x += area.width() * w / total;
    }
    lefts << area.right();
    const qreal h = rowHeight();
    const qreal pad = mm(0.5);
    const auto drawRow = [&](const QStringList &cells, qreal y) {
        // Cells beyond the column count are ignored, and a short row leaves its last columns
        // blank.
        for (int c = 0; c < page.columns.size() && c < cells.size(); ++c)
            m_painter.drawText(QRectF(lefts[c] + pad, y, lefts[c + 1] - lefts[c] - 2 * pad, h),
                               Qt::AlignLeft | Qt::AlignVCenter, cells[c]);
    };
    m_painter.setFont(m_table);
    QFont headFont = m_table;
    headFont.setBold(true);
    m_painter.setFont(headFont);
    m_painter.fillRect(QRectF(area.left(), top, area.width(), h), QColor(225, 225, 225));
    drawRow(page.columns, top);
    m_painter.setFont(m_table);
    m_painter.setPen(QPen(Qt::black, 0));
    qreal y = top + h;
    for (const QStringList &row : page.rows) {
        drawRow(row, y);
        y += h;
        // A pen of width 0 draws a one-pixel hairline whatever the device resolution.
        m_painter.drawLine(QPointF(area.left(), y), QPointF(area.right(), y));
    }
}

void ReportPainter::paintFooter(const ReportPage &page)
{
    const QRectF area = body();
    const qreal line = QFontMetricsF(m_text, &m_device).height();
    const QRectF box(area.left(), area.bottom() - line, area.width(), line);
    m_painter.setFont(m_text);
    m_painter.drawText(box, Qt::AlignLeft | Qt::AlignVCenter, page.footer);
    m_painter.drawText(box, Qt::AlignRight | Qt::AlignVCenter,
                       page.pageLabel + QLatin1Char(' ') + QString::number(m_pages));
}

bool ReportPainter::finish()
{
    // A second call only reports the state already reached, so the destructor's call after an
    // explicit finish() changes nothing.
    if (m_finished)
        return m_error.isEmpty();
    m_finished = true;
    // A painter that never began painting ends without error. A failure of end() is recorded only
    // when no earlier error exists.
    if (m_painter.isActive() && !m_painter.end() && m_error.isEmpty())
        m_error = QStringLiteral("the output device could not finish the document");
    return m_error.isEmpty();
}

} // namespace q9::reports
