#pragma once

#include <QDate>
#include <QList>
#include <QString>
#include <QTime>

namespace q9::masterdata {

inline const QString kPeriodoFolga = QStringLiteral("Período de Folga");

// Kinds of the nodes of "Horários e Períodos".
enum class HorarioNodeKind : int { Horario = 0, Periodo = 1, Escala = 2, DiaEscala = 3 };

// A period (KV15 row), alone in the editor's pool or under a schedule.
struct TItemDataPer
{
    int Code = 0;           // KV15_AT_COD
    int Horario = 0;        // the schedule it hangs under; 0 in the pool
    QTime Inicio;
    QTime Fim;              // as shown: a stored 00:00 reads 23:59
    int Minutos = 0;        // a stored 00:00 counts to the end of the day
    QString Dias;           // day digits; empty for a day off

    static TItemDataPer fromStored(int code, int horario, const QTime &inicio, const QTime &storedFim,
                                   const QString &dias);
    // "HH:mm - HH:mm - Seg\Ter" or "… - Período de Folga", translated.
    QString texto() const;
};

// A schedule (KV11) with its periods by start.
struct TItemHorario
{
    int Code = 0;
    QString Descricao;
    QList<TItemDataPer> Periodos;
};

// A listed day of a scale (KV24) with its ordinal: the first day is 1 and
// each following day adds the days since the previous one.
struct TItemDiaEscala
{
    int Horario = 0;
    QDate Dia;
    int Ordinal = 0;
    QString DescHorario;

    QString texto() const;
};

// A scale (KV08) with its days in date order.
struct TItemEscalaNode
{
    int Code = 0;
    QString Descricao;
    QList<TItemDiaEscala> Dias;

    QString texto() const;
    // Ordinals from the listed dates: the days left after a schedule
    // vanished keep counting the gaps between them.
    void numera();
};

} // namespace q9::masterdata

namespace q9::masterdata {

// The balloon after schedules or scales were deleted: their users keep the
// code and are now denied.
QString AvisoExclusao(HorarioNodeKind kind, int count);

} // namespace q9::masterdata
