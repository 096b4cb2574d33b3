#pragma once

#include <QList>
#include <QString>
#include <QTime>

namespace q9::masterdata {

inline const QString kSelecioneDias = QStringLiteral("Selecione os dias do período");
inline const QString kFinalMaior = QStringLiteral("Horário final deve ser maior que o inicial");
inline const QString kMaximoEdicao = QStringLiteral("Na edição o máximo são 255 minutos");
inline const QString kFinalDiferente = QStringLiteral("Horário final deve ser diferente do inicial");

// One KV15 row to write: whole minutes; an end of 00:00 is the end of the day.
// dias holds the day digits "0" (Sunday) … "6" (Saturday), "7" (holiday),
// in order, each once; empty for a day off.
struct PeriodPiece
{
    QTime inicio;
    QTime fim;
    QString dias;

    friend bool operator==(const PeriodPiece &, const PeriodPiece &) = default;
};

// What the period editor asks for.
struct PeriodInput
{
    bool folga = false;
    QTime inicio;
    QTime fim;          // as typed; 23:59 reaches the end of the day
    QString dias;       // day digits, any order
};

// Turns what the period editor holds into the rows a device can keep: a
// device period covers at most 256 minute slots (a length of 255), so longer
// spans become several pieces, and a span that crosses midnight continues on
// the following days.
class PeriodSplit
{
public:
    static constexpr int kMaxMinutos = 255;
    // A schedule holds at most this many periods.
    static constexpr int kMaxPeriodosHorario = 127;

    // The pieces in writing order; the first is the one an edit updates.
    static QList<PeriodPiece> pieces(const PeriodInput &input);
    // The reason Ok stays disabled, empty when the input may be saved.
    static QString invalidReason(const PeriodInput &input, bool editing);
    // Each weekday moves to the next one (Saturday to Sunday); a holiday stays one.
    static QString nextDays(const QString &dias);
    // The digits of a day set, sorted, each once, only "0".."7".
    static QString normalDays(const QString &dias);
    static QList<int> dayList(const QString &dias);

private:
    static void span(QList<PeriodPiece> &out, const QTime &inicio, const QTime &fim, const QString &dias);
};

} // namespace q9::masterdata
