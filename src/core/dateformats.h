#pragma once

#include <QDateTime>
#include <QString>

namespace q9::core {

// The program's fixed display forms: dates "dd/mm/yyyy", times "hh:nn:ss",
// whatever the system locale says.
namespace DateFormats {

QString date(const QDate &d);              // 31/12/2026
QString time(const QTime &t);              // 23:59:58
QString hourMinute(const QTime &t);        // 23:59
QString dateTime(const QDateTime &dt);     // 31/12/2026 23:59:58
QString logStamp(const QTime &t);          // "23:59:58:123 - "
QDate parseDate(const QString &text);      // invalid QDate when not dd/mm/yyyy
QTime parseTime(const QString &text);      // accepts hh:nn:ss and hh:nn
QDateTime parseDateTime(const QString &text);

} // namespace DateFormats
} // namespace q9::core
