#pragma once

#include "collection/ui/scheduletreedialog.h"
#include "core/clock.h"

namespace q9::collection {
class TAgendaEventsStore;
}

namespace q9::collection::ui {

// "Coletas agendadas": the weekly collection schedule by device; adds, edits
// and deletes entries through the store.
class TfrmAgendaColeta : public ScheduleTreeDialog
{
    Q_OBJECT
public:
    explicit TfrmAgendaColeta(TAgendaEventsStore &store,
                              const core::Clock &clock = core::Clock::system(),
                              QWidget *parent = nullptr);

protected:
    std::optional<QList<ScheduleNode>> nodes(QString &error) override;
    bool openEditor(int code) override;
    AgendaResultado removeRows(const QList<int> &codes) override;

private:
    TAgendaEventsStore &m_store;
    const core::Clock &m_clock;
};

} // namespace q9::collection::ui
