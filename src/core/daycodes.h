#pragma once

#include <QDate>
#include <QString>
#include <QStringList>

namespace q9::core {

// Weekday codes of weekly schedules: "DOM" (Sunday, index 0) … "SAB" (Saturday, 6).
// Day strings concatenate codes in the order "SEG" … "DOM".
class DayCodes
{
public:
    static const QStringList &table(); // indexed 0 = "DOM" … 6 = "SAB"
    static QString everyDay();         // "SEGTERQUAQUISEXSABDOM"

    // Index 0..6 of a code; -1 when the code is not in the table.
    static int indexOf(const QString &code);
    static QString codeOf(const QDate &date);
    // Splits a day string into its three-character codes; a trailing piece
    // shorter than three characters is dropped.
    static QStringList split(const QString &days);
    // Joins codes in the stored order "SEG" … "DOM", each once.
    static QString join(const QStringList &codes);

    // The translated short names of days 0 "Dom" … 6 "Sáb" and 7 "Fer" (holiday),
    // in day order, each once, joined by "\\"; indexes outside 0..7 are skipped.
    static QString shortNames(const QList<int> &days);
};

} // namespace q9::core
