#pragma once

#include "collection/ui/scheduleentrydialog.h"

namespace q9::collection {
class TAgendaEventsStore;
}

namespace q9::collection::ui {

// "Nova Coleta" / "Editar Agendamento": one schedule entry for one or more
// devices; the store checks and writes it.
class TfrmAddColeta : public ScheduleEntryDialog
{
    Q_OBJECT
public:
    // code 0 opens a new entry; otherwise the KV25 row to edit.
    TfrmAddColeta(TAgendaEventsStore &store, int code = 0,
                  const core::Clock &clock = core::Clock::system(), QWidget *parent = nullptr);

protected:
    AgendaResultado save(const QList<int> &devices, const QString &days, const QTime &time) override;

private:
    void load();

    TAgendaEventsStore &m_store;
    int m_code;
};

} // namespace q9::collection::ui
