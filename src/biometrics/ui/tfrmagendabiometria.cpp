/*
 * Lists the biometric schedule rows in ScheduleTreeDialog, building one node per editor row. Edits
 * go to TfrmAddAgengaBiometria and deletes to BiometricScheduleEditor.
 */
#include "biometrics/ui/tfrmagendabiometria.h"

#include "biometrics/biometricscheduleeditor.h"
#include "biometrics/ui/tfrmaddagengabiometria.h"
#include "biometrics/ui/titemagendabiometria.h"
#include "core/translate.h"

namespace q9::biometrics::ui {

using collection::ui::ScheduleNode;

TfrmAgendaBiometria::TfrmAgendaBiometria(BiometricScheduleEditor &editor, QWidget *parent)
    : ScheduleTreeDialog("frmAgendaBiometria", core::Translate(QStringLiteral("Envios de biometria agendadas")),
                         "tvwEnvios",
                         core::Translate(QStringLiteral("Agende em horários que não há fluxo de pessoas no equipamento. O envio é "
                                        "baseado na lista de acesso do equipamento, lembre-se de configurá-la.")),
                         parent),
      m_editor(editor)
{
    reload();
}

std::optional<QList<ScheduleNode>> TfrmAgendaBiometria::nodes(QString &error)
{
    // A failed read hands its error to the base through error and returns no list.
    const auto rows = m_editor.rows();
    if (!rows) {
        error = rows.error;
        return std::nullopt;
    }
    QList<ScheduleNode> out;
    for (const AgendaBiometriaRow &row : rows.value) {
        const TEventoEnvio &e = row.entry;
        const TItemAgendaBiometria item{TItemAgendaBiometria::Agendamento, e.time, e.deviceCode, e.rowKey};
        // The node text is the time and then the day names, as in "08:30 - " followed by NomesDias
        // of the row's days. The row key identifies the node, and the item rides along as a
        // QVariant.
        out.append({e.deviceCode, row.deviceName,
                    e.time.toString(QStringLiteral("HH:mm")) + QStringLiteral(" - ")
                        + collection::TAgendaEventsStore::NomesDias(row.days),
                    e.rowKey, QVariant::fromValue(item)});
    }
    return out;
}

bool TfrmAgendaBiometria::openEditor(int key)
{
    TfrmAddAgengaBiometria dialog(m_editor, key, core::Clock::system(), this);
    // Modal; returns true only when the entry dialog was accepted.
    return dialog.exec() == QDialog::Accepted;
}

collection::AgendaResultado TfrmAgendaBiometria::removeRows(const QList<int> &keys)
{
    return m_editor.remove(keys);
}

} // namespace q9::biometrics::ui
