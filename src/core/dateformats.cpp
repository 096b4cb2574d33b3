/*
 * Formats and parses the program's fixed date and time texts with Qt format patterns, whatever the
 * system locale is. The parse functions trim their input first and return invalid values when the
 * text does not match, so callers test isValid.
 */
#include "core/dateformats.h"

namespace q9::core::DateFormats {

QString date(const QDate &d)
{
    return d.toString(QStringLiteral("dd/MM/yyyy"));
}

QString time(const QTime &t)
{
    return t.toString(QStringLiteral("HH:mm:ss"));
}

QString hourMinute(const QTime &t)
{
    return t.toString(QStringLiteral("HH:mm"));
}

QString dateTime(const QDateTime &dt)
{
    return date(dt.date()) + QLatin1Char(' ') + time(dt.time());
}

QString logStamp(const QTime &t)
{
    return t.toString(QStringLiteral("HH:mm:ss:zzz")) + QStringLiteral(" - ");
}

QDate parseDate(const QString &text)
{
    return QDate::fromString(text.trimmed(), QStringLiteral("dd/MM/yyyy"));
}

QTime parseTime(const QString &text)
{
    const QString t = text.trimmed();
    QTime parsed = QTime::fromString(t, QStringLiteral("HH:mm:ss"));
    // Seconds are optional: "08:30" fails the first pattern and is read by the second as 08:30:00.
    if (!parsed.isValid())
        parsed = QTime::fromString(t, QStringLiteral("HH:mm"));
    return parsed;
}

QDateTime parseDateTime(const QString &text)
{
    const QString t = text.trimmed();
    const qsizetype space = t.indexOf(QLatin1Char(' '));
    // With no space the text is a date alone, taken at midnight; an invalid date still makes the
    // whole QDateTime invalid.
    if (space < 0)
        return QDateTime(parseDate(t), QTime(0, 0));
    const QDate d = parseDate(t.left(space));
    const QTime tm = parseTime(t.mid(space + 1));
    if (!d.isValid() || !tm.isValid())
        return {};
    return QDateTime(d, tm);
}

} // namespace q9::core::DateFormats
