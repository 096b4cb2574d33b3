#pragma once

#include "core/clock.h"

#include <QDialog>
#include <QList>

class QLabel;
class QPushButton;
class QTreeWidget;

namespace q9::collection {
class TAgendaEventsStore;
}

namespace q9::collection::ui {

// "Coletas agendadas": the weekly collection schedule by device; adds, edits
// and deletes entries through the store.
class TfrmAgendaColeta : public QDialog
{
    Q_OBJECT
public:
    explicit TfrmAgendaColeta(TAgendaEventsStore &store,
                              const core::Clock &clock = core::Clock::system(),
                              QWidget *parent = nullptr);

    void reload();
    void addEntry();
    void editEntry();
    void deleteEntries();

protected:
    void showEvent(QShowEvent *event) override;

private:
    void updateButtons();
    QList<int> selectedCodes() const;
    void editor(int code);

    TAgendaEventsStore &m_store;
    const core::Clock &m_clock;
    bool m_warned = false;
    QTreeWidget *m_tvwAgenda = nullptr;
    QPushButton *m_btnAlterar = nullptr;
    QPushButton *m_btnExcluir = nullptr;
};

} // namespace q9::collection::ui
