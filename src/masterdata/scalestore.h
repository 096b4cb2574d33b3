#pragma once

#include "db/sqlresult.h"
#include "masterdata/horariooutcome.h"
#include "masterdata/horariositems.h"

#include <QDate>
#include <QMap>
#include <QHash>
#include <QList>
#include <QString>

namespace q9::db {
class TdmMain;
}

namespace q9::masterdata {

inline const QString kDescricaoEscalaInvalida = QStringLiteral("Digite uma descrição válida para a escala");
inline const QString kEscalaExistente = QStringLiteral("Já existe uma escala com esse nome. Especifique um nome diferente.");
inline const QString kSelecioneDatas = QStringLiteral("Selecione as datas antes de arrastar o horário");

// Scales (KV08) and their days (KV24).
class ScaleStore
{
public:
    static constexpr int kMaxDescricao = 20;
    // One editing step covers at most 123 days after the first: 124 dates.
    static constexpr int kMaxDatas = 124;

    explicit ScaleStore(db::TdmMain &dm);

    // Every scale by description with its days in date order; a day whose
    // schedule is not in `horarios` (code → description) is left out.
    db::ReadResult<QList<TItemEscalaNode>> Escalas(const QHash<int, QString> &horarios);
    HorarioOutcome NovaEscala(const QString &descricao);
    db::ReadResult<QString> Descricao(int escala);
    HorarioOutcome Renomeia(int escala, const QString &descricao);
    // The scales with their days.
    db::ExecResult Exclui(const QList<int> &escalas);

    // The scale's days (date → schedule).
    db::ReadResult<QMap<QDate, int>> Dias(int escala);
    // Gives every date the schedule, all in one batch; substitui first
    // removes every day of the scale (an interval replaces the scale).
    HorarioOutcome Atribui(int escala, int horario, const QList<QDate> &datas, bool substitui);
    db::ExecResult ExcluiDias(int escala, const QList<QDate> &datas);

private:
    db::TdmMain &m_dm;
};

} // namespace q9::masterdata
