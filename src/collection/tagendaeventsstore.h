#pragma once

#include "core/notifier.h"
#include "db/sqlresult.h"

#include <QList>
#include <QString>
#include <QTime>
#include <functional>

namespace q9::db {
class TdmMain;
}

namespace q9::collection {

class TAgendaEvents;

// One KV25 row as the schedule windows show it.
struct TItemAgendaColeta
{
    int code = 0;            // KV25_AT_COD
    int deviceCode = 0;
    QString deviceDescription;
    QTime time;
    QString days;            // "SEGQUASEX"

    // "08:00 - Seg\Qua\Sex"
    QString Texto() const;
};

struct EquipamentoAgenda
{
    int code = 0;
    QString description;
};

// What a schedule change tells its window: a text for a box, or nothing.
struct AgendaResultado
{
    bool ok = false;
    QString texto;                 // untranslated; empty on success
    core::BoxKind kind = core::BoxKind::InfoOk;
};

// Reads and writes the weekly collection schedule (KV25) and tells the
// scheduler about exactly the rows it writes: a saved row adds its own
// entries, nothing else of the device (rows the scheduler does not hold stay
// dormant).
class TAgendaEventsStore
{
public:
    static inline const QString kSemEquipamento =
        QStringLiteral("Por favor selecione no mínimo um equipamento");
    static inline const QString kSemDia =
        QStringLiteral("Por favor selecione no mínimo um dia da semana");
    static inline const QString kDuplicado =
        QStringLiteral("Você já possui um agendamento para este horário");
    static inline const QString kErroCarregar =
        QStringLiteral("Erro ao carregar interface da tela Nova Coleta.");
    static inline const QString kErroGravar = QStringLiteral("Erro ao executar rotina.");

    // agenda may be null (nothing to keep in step).
    TAgendaEventsStore(db::TdmMain &dm, TAgendaEvents *agenda);

    db::ReadResult<QList<TItemAgendaColeta>> Lista();
    db::ReadResult<QList<EquipamentoAgenda>> Equipamentos();
    db::ReadResult<TItemAgendaColeta> Carrega(int code);

    // Start-up: drops the weekly entries and, when collections on detection
    // are scheduled, adds every row again. `preparing` runs before the rows
    // are added, when there are any. The value is the number of rows.
    db::ReadResult<int> CarregaAgenda(bool agendada, const std::function<void()> &preparing = {});

    // The checks of the entry dialog: at least one device and one day.
    static AgendaResultado Valida(const QList<int> &devices, const QString &days);

    // Seconds are dropped: entries are kept and matched by the minute.
    // A time one of the devices already has saves nothing.
    AgendaResultado Adiciona(const QList<int> &devices, const QString &days, const QTime &time);
    AgendaResultado Altera(int code, const QString &days, const QTime &time);
    AgendaResultado Exclui(const QList<int> &codes);

    // The chosen days as "Dom\Seg\…\Sáb", translated.
    static QString NomesDias(const QString &days);

private:
    AgendaResultado failure(const QString &what, const QString &error) const;
    void addEntries(int deviceCode, const QString &days, const QTime &time);
    void removeEntries(const TItemAgendaColeta &row);

    db::TdmMain &m_dm;
    TAgendaEvents *m_agenda;
};

} // namespace q9::collection
