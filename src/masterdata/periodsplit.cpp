/*
 * Turns a period typed in the editor into rows a device can hold, and checks whether the input may
 * be saved. Times are cut to whole minutes and day sets normalized first. pieces then cuts the
 * span into chunks through span. A span whose end is at or before its start crosses midnight, and
 * its second half moves to the next days through nextDays.
 */
#include "masterdata/periodsplit.h"

#include <algorithm>

namespace q9::masterdata {

namespace {
QTime wholeMinute(const QTime &t)
{
    return QTime(t.hour(), t.minute());
}

int minuteOfDay(const QTime &t)
{
    return t.hour() * 60 + t.minute();
}

// Minutes past midnight as a stored time: 1440 is the end of the day, 00:00.
QTime storedTime(int minutes)
{
    // For example, 736 minutes becomes 12:16.
    return QTime(0, 0).addSecs((minutes % (24 * 60)) * 60);
}
} // namespace

QString PeriodSplit::normalDays(const QString &dias)
{
    QString out;
    // Walking '0' to '7' in order both sorts and removes repeats: "7130" gives "0137", and any
    // other character is dropped.
    for (QChar d = u'0'; d <= u'7'; d = QChar(d.unicode() + 1)) {
        if (dias.contains(d))
            out.append(d);
    }
    return out;
}

QList<int> PeriodSplit::dayList(const QString &dias)
{
    QList<int> out;
    for (const QChar c : normalDays(dias))
        out << c.digitValue();
    return out;
}

QString PeriodSplit::nextDays(const QString &dias)
{
    QString out;
    for (const int d : dayList(dias))
        out.append(QChar(u'0' + (d == 7 ? 7 : (d + 1) % 7)));
    return normalDays(out);
}

void PeriodSplit::span(QList<PeriodPiece> &out, const QTime &inicio, const QTime &fim, const QString &dias)
{
    int start = minuteOfDay(inicio);
    // 23:59 asks for the whole last minute: the piece ends at 00:00, the end of the day.
    int n = minuteOfDay(fim) - start + (fim == QTime(23, 59) ? 1 : 0);
    // Each piece covers up to kMaxMinutos minutes past its start, and the next piece begins one
    // minute after that end. For example, 08:00–14:00 gives 08:00–12:15 and 12:16–14:00.
    while (n > 0) {
        const int length = std::min(n, kMaxMinutos);
        out.append({storedTime(start), storedTime(start + length), dias});
        start += kMaxMinutos + 1;
        n -= kMaxMinutos + 1;
    }
}

QList<PeriodPiece> PeriodSplit::pieces(const PeriodInput &input)
{
    // A day off is one fixed 00:00–00:01 row with no days.
    if (input.folga)
        return {{QTime(0, 0), QTime(0, 1), QString()}};
    const QTime inicio = wholeMinute(input.inicio);
    const QTime fim = wholeMinute(input.fim);
    const QString dias = normalDays(input.dias);
    QList<PeriodPiece> out;
    if (inicio < fim) {
        span(out, inicio, fim, dias);
        return out;
    }
    // Equal or reversed times cross midnight: 22:00–02:00 on "1" gives 22:00–00:00 on "1", then
    // 00:00–02:00 on "2". An end of 00:00 adds no second piece.
    span(out, inicio, QTime(23, 59), dias);
    span(out, QTime(0, 0), fim, nextDays(dias));
    return out;
}

QString PeriodSplit::invalidReason(const PeriodInput &input, bool editing)
{
    if (input.folga)
        return {};
    if (normalDays(input.dias).isEmpty())
        return kSelecioneDias;
    const QTime inicio = wholeMinute(input.inicio);
    const QTime fim = wholeMinute(input.fim);
    // An edit updates a single row, so the span must run forward and be at most kMaxMinutos long;
    // 10:00–14:16, at 256 minutes, is refused.
    if (editing) {
        if (fim <= inicio)
            return kFinalMaior;
        if (minuteOfDay(fim) - minuteOfDay(inicio) > kMaxMinutos)
            return kMaximoEdicao;
        return {};
    }
    // A new period may cross midnight; only equal start and end times are refused.
    return fim == inicio ? kFinalDiferente : QString();
}

} // namespace q9::masterdata
