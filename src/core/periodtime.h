#pragma once

#include <QTime>

namespace q9::core {

// Periods of schedules hold whole minutes. An end stored as 00:00 means the
// end of the day: it reads as 23:59 and the period lasts one minute more, so
// that 22:00–00:00 is 120 minutes and covers 23:59.
class PeriodTime
{
public:
    static QTime shownEnd(const QTime &storedEnd);
    static int lengthMinutes(const QTime &start, const QTime &storedEnd);
    // Whether the minute of `time` lies in the period (seconds are ignored).
    static bool covers(const QTime &start, const QTime &storedEnd, const QTime &time);
};

} // namespace q9::core
