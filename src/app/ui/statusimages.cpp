/*
 * Draws the device list's status icons at run time instead of loading image files. Each picture is
 * a rounded square: the index's band picks the colour and the index's kind picks the letter. The
 * square is crossed out in red for the disconnected band. icon() caches each drawn icon per index
 * and size in a function-local static hash that is never emptied. commTypeIcon() and
 * collectingIcon() draw afresh on every call. All three share draw().
 */
#include "app/ui/statusimages.h"

#include <QHash>
#include <QPainter>
#include <QPixmap>

namespace q9::app::ui {

namespace {

// Indices 0–3 are their own band. From 4 on, each band is 16 wide: 4–19 is case 0, 20–35 is case
// 1, 36–51 is case 2, and 52 and up fall to the default. For example, index 40 gives (40-4)/16 =
// 2, which is green.
QColor bandColour(int index)
{
    if (index < 4)
        return QColor(150, 150, 150); // not confirmed yet
    switch ((index - 4) / 16) {
    case 0: return QColor(40, 100, 200);  // offline mode, connected
    case 1: return QColor(120, 120, 120); // disconnected
    case 2: return QColor(30, 150, 60);   // online, answering
    default: return QColor(220, 120, 20); // online, silent
    }
}

QString glyph(int index)
{
    static const char *const kinds[] = {"R", "C", "K", "A"};
    // For example, index 27 gives kind (27-4)%16 = 7, which is letter kinds[3], "A", plus "+"
    // because 7 >= 4, so "A+".
    const int kind = index < 4 ? index : (index - 4) % 16;
    return QString::fromLatin1(kinds[kind % 4]) + (kind >= 4 ? QStringLiteral("+") : QString());
}

QPixmap draw(const QColor &colour, const QString &text, int size, bool crossed)
{
    QPixmap pm(size, size);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    // The shape is inset 10% on each side. At size 48 that is a 38.4-pixel square from 4.8, with
    // 16-pixel bold text.
    const QRectF r(size * 0.1, size * 0.1, size * 0.8, size * 0.8);
    p.setBrush(colour);
    p.setPen(QPen(colour.darker(150), 2));
    p.drawRoundedRect(r, size * 0.15, size * 0.15);
    QFont f = p.font();
    f.setBold(true);
    f.setPixelSize(int(size * 0.35));
    p.setFont(f);
    p.setPen(Qt::white);
    p.drawText(r, Qt::AlignCenter, text);
    if (crossed) {
        p.setPen(QPen(QColor(200, 30, 30), 3));
        p.drawLine(r.topLeft(), r.bottomRight());
    }
    return pm;
}

} // namespace

QIcon StatusImages::icon(int index, int size)
{
    static QHash<quint64, QIcon> cache;
    // The index goes above bit 16 and the size fills the low 16 bits: index 5 at size 48 gives
    // 0x50030. Keys stay distinct while the size is below 65536.
    const quint64 key = (quint64(index) << 16) | quint64(size);
    auto it = cache.find(key);
    if (it != cache.end())
        return *it;
    // 20–35 is the same range that bandColour maps to its "disconnected" colour.
    const bool disconnected = index >= 20 && index < 36;
    const QIcon icon(draw(bandColour(index), glyph(index), size, disconnected));
    cache.insert(key, icon);
    return icon;
}

QIcon StatusImages::commTypeIcon(int imageIndex, int size)
{
    QString text;
    switch (imageIndex) {
    case 24: text = QStringLiteral("IP"); break;
    case 26: text = QStringLiteral("USB"); break;
    case 27: text = QStringLiteral("TEL"); break;
    case 66: text = QStringLiteral("GPRS"); break;
    // Any other value, 25 included, shows "COM".
    default: text = QStringLiteral("COM"); break;
    }
    return QIcon(draw(QColor(90, 90, 110), text, size, false));
}

QIcon StatusImages::collectingIcon(int size)
{
    QPixmap pm = draw(QColor(220, 120, 20), QString(), size, false);
    // A downward arrow: records on their way in.
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    // The stroke is size/10 pixels, but never under 2: size 32 gives 3.
    p.setPen(QPen(Qt::white, qMax(2, size / 10), Qt::SolidLine, Qt::RoundCap));
    const qreal mid = size / 2.0;
    p.drawLine(QPointF(mid, size * 0.25), QPointF(mid, size * 0.72));
    p.drawLine(QPointF(size * 0.32, size * 0.55), QPointF(mid, size * 0.72));
    p.drawLine(QPointF(size * 0.68, size * 0.55), QPointF(mid, size * 0.72));
    return QIcon(pm);
}

} // namespace q9::app::ui
