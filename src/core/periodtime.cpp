/*
 * Reads schedule periods at minute resolution, treating a stored end of 00:00 as the end of the
 * day for display, length and membership alike.
 */
#include "core/periodtime.h"

namespace q9::core {

namespace {
bool isEndOfDay(const QTime &t)
{
    // Seconds are not checked, so 00:00:30 also counts as the end of the day.
    return t.hour() == 0 && t.minute() == 0;
}
} // namespace

QTime PeriodTime::shownEnd(const QTime &storedEnd)
{
    return isEndOfDay(storedEnd) ? QTime(23, 59) : QTime(storedEnd.hour(), storedEnd.minute());
}

int PeriodTime::lengthMinutes(const QTime &start, const QTime &storedEnd)
{
    const int from = start.hour() * 60 + start.minute();
    // Start 22:00, end 00:00 gives 1440 − 1320 = 120. Any other end before the start gives a
    // negative length.
    const int to = isEndOfDay(storedEnd) ? 24 * 60 : storedEnd.hour() * 60 + storedEnd.minute();
    return to - from;
}

bool PeriodTime::covers(const QTime &start, const QTime &storedEnd, const QTime &time)
{
    const QTime minute(time.hour(), time.minute());
    // Both ends are inclusive: 08:00–09:00 covers 09:00.
    return QTime(start.hour(), start.minute()) <= minute && minute <= shownEnd(storedEnd);
}

} // namespace q9::core
