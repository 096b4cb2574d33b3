#pragma once

#include "db/sqlresult.h"
#include "masterdata/horariooutcome.h"
#include "masterdata/horariositems.h"
#include "masterdata/periodsplit.h"

#include <QList>
#include <QString>

namespace q9::db {
class TdmMain;
}

namespace q9::masterdata {

inline const QString kDescricaoHorarioInvalida = QStringLiteral("Digite uma descrição válida para o horário");
inline const QString kHorarioExistente =
    QStringLiteral("Já existe um horário com essa descrição. Especifique uma descrição diferente.");
inline const QString kQuantidadePeriodosInvalida = QStringLiteral("A quantidade de períodos selecionada é inválida");
inline const QString kPeriodoRegistrado = QStringLiteral("O período já está registrado no Banco de Dados.");

// A period of the shared pool as the schedule editor lists it.
struct PeriodoPool
{
    TItemDataPer periodo;
    bool vinculado = false;   // linked to the schedule being edited
};

// Schedules (KV11), their links (KV09) and the period pool (KV15). Every
// write that touches more than one row is one transaction.
class ScheduleStore
{
public:
    static constexpr int kMaxDescricao = 20;

    explicit ScheduleStore(db::TdmMain &dm);

    // Every schedule by description with its periods by start.
    db::ReadResult<QList<TItemHorario>> Horarios();
    HorarioOutcome NovoHorario(const QString &descricao);
    db::ReadResult<QString> Descricao(int horario);
    HorarioOutcome Renomeia(int horario, const QString &descricao);
    // The schedules with their links and the scale days that used them.
    db::ExecResult Exclui(const QList<int> &horarios);

    // Every period of the database by start, marked when linked to `horario`.
    db::ReadResult<QList<PeriodoPool>> Pool(int horario);
    // Links or unlinks one period; a link that would give the schedule more
    // than 127 periods is refused.
    HorarioOutcome Vincula(int horario, int periodo, bool vincular);
    // "Todos marcados" / "Nenhum marcado".
    HorarioOutcome VinculaTodos(int horario, bool vincular);

    db::ReadResult<TItemDataPer> Periodo(int periodo);
    // Writes what the period editor holds: every piece is checked against
    // the pool (and the schedule's room) before the first one is written,
    // and all of them, with their links to `horario` (0: none), are one
    // transaction. editing is the period being changed (0 for a new one).
    HorarioOutcome SalvaPeriodo(const PeriodInput &input, int editing, int horario);
    // The periods leave every schedule and the pool.
    db::ExecResult ExcluiPeriodos(const QList<int> &periodos);

private:
    db::ReadResult<int> linkCount(int horario);
    HorarioOutcome checaDescricao(const QString &descricao, int self);

    db::TdmMain &m_dm;
};

} // namespace q9::masterdata
