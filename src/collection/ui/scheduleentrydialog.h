#pragma once

#include "collection/tagendaeventsstore.h"
#include "core/clock.h"

#include <QDialog>
#include <QList>
#include <QString>
#include <QTime>

class QBoxLayout;
class QListWidget;
class QPushButton;
class QTimeEdit;

namespace q9::collection::ui {

// The entry dialog of the weekly schedules: a time, the weekdays and the
// devices, with "Todos os dias" / "Todos os equipamentos" and the pop-up
// "Marcar Todos" / "Desmarcar Todos". A new entry lists every device; an
// edited one shows its own device alone. Subclasses load and save the row.
class ScheduleEntryDialog : public QDialog
{
    Q_OBJECT
public:
    bool loaded() const { return m_loaded; }
    // Checks the choice, saves it and closes, or shows why not and stays.
    void ok();

protected:
    // caption comes translated. An edited entry keeps its device: "Todos os
    // equipamentos" is hidden.
    ScheduleEntryDialog(const char *objectName, const QString &caption, const char *dayListName, bool editing,
                        const core::Clock &clock, QWidget *parent);

    // The chosen devices and days ("SEG" … "DOM", in list order) are valid.
    virtual AgendaResultado save(const QList<int> &devices, const QString &days, const QTime &time) = 0;

    // Every device, unchecked; a failed read is a failed load.
    void showDevices(const QString &className, const db::ReadResult<QList<EquipamentoAgenda>> &devices);
    void showRow(const EquipamentoAgenda &device, const QString &days, const QTime &time);
    // Logs why, says the dialog could not load and keeps "Ok" off.
    void loadFailed(const QString &className, const QString &error);
    // Where a subclass adds its own controls, above the buttons.
    QBoxLayout *extras() const { return m_extras; }

private:
    bool m_loaded = false;
    QTimeEdit *m_dtpTime = nullptr;
    QListWidget *m_days = nullptr;
    QListWidget *m_devices = nullptr;
    QPushButton *m_btnOk = nullptr;
    QBoxLayout *m_extras = nullptr;
};

} // namespace q9::collection::ui
