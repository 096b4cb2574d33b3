#pragma once

#include "collection/ui/scheduletreedialog.h"

namespace q9::biometrics {
class BiometricScheduleEditor;
}

namespace q9::biometrics::ui {

// "Envios de biometria agendadas": the biometric schedule rows by device,
// follow-up rows included; adds, edits and deletes them through the editor.
// Each row's node carries a TItemAgendaBiometria.
class TfrmAgendaBiometria : public collection::ui::ScheduleTreeDialog
{
    Q_OBJECT
public:
    explicit TfrmAgendaBiometria(BiometricScheduleEditor &editor, QWidget *parent = nullptr);

protected:
    std::optional<QList<collection::ui::ScheduleNode>> nodes(QString &error) override;
    bool openEditor(int key) override;
    collection::AgendaResultado removeRows(const QList<int> &keys) override;

private:
    BiometricScheduleEditor &m_editor;
};

} // namespace q9::biometrics::ui
