#pragma once

#include "core/clock.h"

#include <QDialog>
#include <QString>

class QCheckBox;
class QListWidget;
class QPushButton;
class QTimeEdit;

namespace q9::collection {
class TAgendaEventsStore;
}

namespace q9::collection::ui {

// "Nova Coleta" / "Editar Agendamento": one schedule entry for one or more
// devices; the store checks and writes it.
class TfrmAddColeta : public QDialog
{
    Q_OBJECT
public:
    // code 0 opens a new entry; otherwise the KV25 row to edit.
    TfrmAddColeta(TAgendaEventsStore &store, int code = 0,
                  const core::Clock &clock = core::Clock::system(), QWidget *parent = nullptr);

    bool loaded() const { return m_loaded; }
    void ok();

private:
    void load();
    static void setAllChecked(QListWidget *list, bool checked);
    void showCheckMenu(QListWidget *list, const QPoint &pos);
    QString checkedDays() const;
    QList<int> checkedDevices() const;

    TAgendaEventsStore &m_store;
    int m_code;
    bool m_loaded = false;
    QTimeEdit *m_dtpTime = nullptr;
    QListWidget *m_chklsDias = nullptr;
    QListWidget *m_chklbEquip = nullptr;
    QCheckBox *m_chkTodosDias = nullptr;
    QCheckBox *m_chkTodosEquip = nullptr;
    QPushButton *m_btnOk = nullptr;
};

} // namespace q9::collection::ui
