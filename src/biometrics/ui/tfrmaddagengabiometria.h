#pragma once

#include "collection/ui/scheduleentrydialog.h"

class QRadioButton;

namespace q9::biometrics {
class BiometricScheduleEditor;
}

namespace q9::biometrics::ui {

// "Adicionar envio agendado" / "Editar Agendamento": one biometric schedule
// row for one or more devices, sending or receiving; the editor checks and
// writes it.
class TfrmAddAgengaBiometria : public collection::ui::ScheduleEntryDialog
{
    Q_OBJECT
public:
    // key 0 opens a new entry; otherwise the KV39 row to edit.
    TfrmAddAgengaBiometria(BiometricScheduleEditor &editor, int key = 0,
                           const core::Clock &clock = core::Clock::system(), QWidget *parent = nullptr);

protected:
    collection::AgendaResultado save(const QList<int> &devices, const QString &days, const QTime &time) override;

private:
    void load();

    BiometricScheduleEditor &m_editor;
    int m_key;
    QRadioButton *m_recvRadioButton = nullptr;
    QRadioButton *m_sendRadioButton = nullptr;
};

} // namespace q9::biometrics::ui
