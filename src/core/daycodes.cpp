/*
 * Maps the Sunday-first weekday codes to indexes and builds or splits the concatenated day strings
 * of schedules. Every lookup goes through the one static table, so indexOf, codeOf and join all
 * depend on its order (0 = "DOM").
 */
#include "core/daycodes.h"

#include "core/translate.h"


namespace q9::core {

const QStringList &DayCodes::table()
{
    static const QStringList codes{"DOM", "SEG", "TER", "QUA", "QUI", "SEX", "SAB"};
    return codes;
}

QString DayCodes::everyDay()
{
    return QStringLiteral("SEGTERQUAQUISEXSABDOM");
}

int DayCodes::indexOf(const QString &code)
{
    return table().indexOf(code);
}

QString DayCodes::codeOf(const QDate &date)
{
    // Qt counts Monday 1 … Sunday 7; the table starts on Sunday.
    return table().at(date.dayOfWeek() % 7);
}

QStringList DayCodes::split(const QString &days)
{
    QStringList out;
    for (qsizetype i = 0; i + 3 <= days.size(); i += 3)
        out << days.mid(i, 3);
    return out;
}

QString DayCodes::join(const QStringList &codes)
{
    QString out;
    // Walks indexes 1..7 taken modulo 7, so output starts at "SEG" and ends with "DOM". Duplicate
    // or unknown codes add nothing, e.g. {"DOM","SEG","SEG"} gives "SEGDOM".
    for (int i = 1; i <= 7; ++i) {
        const QString &code = table().at(i % 7);
        if (codes.contains(code))
            out += code;
    }
    return out;
}

QString DayCodes::shortNames(const QList<int> &days)
{
    static const char *const names[] = {"Dom", "Seg", "Ter", "Qua", "Qui", "Sex", "Sáb", "Fer"};
    QStringList out;
    for (int i = 0; i < 8; ++i) {
        if (days.contains(i))
            out << Translate(QString::fromUtf8(names[i]));
    }
    // Days {1, 7} give the translated "Seg" and "Fer" separated by one backslash.
    return out.join(QLatin1Char('\\'));
}

} // namespace q9::core
