/*
 * Builds the display texts for period, scale-day and scale nodes, and the warning shown after
 * schedules or scales are deleted. fromStored makes a period from a stored row. It drops seconds
 * from the start and takes the shown end and the length from core::PeriodTime. texto joins the
 * start, end and day names with the shared separator. A scale's ordinals come from numera, which
 * walks Dias in date order before TItemDiaEscala::texto pads them.
 */
#include "masterdata/horariositems.h"

#include "core/daycodes.h"
#include "core/periodtime.h"
#include "core/translate.h"
#include "masterdata/periodsplit.h"

namespace q9::masterdata {

namespace {
const QString kDateFormat = QStringLiteral("dd/MM/yyyy");
const QString kTimeFormat = QStringLiteral("HH:mm");
const QString kSeparador = QStringLiteral(" - ");
} // namespace

TItemDataPer TItemDataPer::fromStored(int code, int horario, const QTime &inicio, const QTime &storedFim,
                                      const QString &dias)
{
    TItemDataPer p;
    p.Code = code;
    p.Horario = horario;
    p.Inicio = QTime(inicio.hour(), inicio.minute());
    p.Fim = core::PeriodTime::shownEnd(storedFim);
    // Minutes come from the stored end, not from Fim, because Fim already holds the shown value.
    p.Minutos = core::PeriodTime::lengthMinutes(inicio, storedFim);
    p.Dias = dias;
    return p;
}

QString TItemDataPer::texto() const
{
    const QList<int> dias = PeriodSplit::dayList(Dias);
    // An empty day list shows the translated day-off label instead of day names.
    return Inicio.toString(kTimeFormat) + kSeparador + Fim.toString(kTimeFormat) + kSeparador
        + (dias.isEmpty() ? core::Translate(kPeriodoFolga) : core::DayCodes::shortNames(dias));
}

QString TItemDiaEscala::texto() const
{
    // Ordinal is padded to three digits, so 7 reads "007° Dia".
    return QStringLiteral("%1").arg(Ordinal, 3, 10, QLatin1Char('0')) + core::Translate(QStringLiteral("° Dia"))
        + kSeparador + Dia.toString(kDateFormat) + kSeparador + DescHorario;
}

QString TItemEscalaNode::texto() const
{
    if (Dias.isEmpty())
        return Descricao;
    return Descricao + kSeparador + core::Translate(QStringLiteral("Ínicio:")) + QLatin1Char(' ')
        + Dias.first().Dia.toString(kDateFormat);
}

void TItemEscalaNode::numera()
{
    for (int i = 0; i < Dias.size(); ++i)
        Dias[i].Ordinal = i == 0 ? 1 : Dias[i - 1].Ordinal + int(Dias[i - 1].Dia.daysTo(Dias[i].Dia));
}

} // namespace q9::masterdata

namespace q9::masterdata {

QString AvisoExclusao(HorarioNodeKind kind, int count)
{
    const bool escala = kind == HorarioNodeKind::Escala;
    // Any kind other than Escala reads as schedules, and a count above 1 picks the plural wording.
    const QString quais = escala ? (count > 1 ? QStringLiteral("as escalas excluídas") : QStringLiteral("a escala excluída"))
                                 : (count > 1 ? QStringLiteral("os horários excluídos") : QStringLiteral("o horário excluído"));
    return core::TranslateFill(
        QStringLiteral("Os usuários que utilizavam %s estão agora com o acesso negado na lista de acesso."),
        {core::Translate(quais)});
}

} // namespace q9::masterdata
