/*
 * Adds or edits one biometric schedule entry on top of ScheduleEntryDialog. It puts a send/receive
 * choice in the base's extras area and fills itself from BiometricScheduleEditor in load. In save
 * it hands the chosen devices, days, time and direction back to the editor.
 */
#include "biometrics/ui/tfrmaddagengabiometria.h"

#include "biometrics/biometricscheduleeditor.h"
#include "core/translate.h"

#include <QBoxLayout>
#include <QHBoxLayout>
#include <QRadioButton>

namespace q9::biometrics::ui {

using core::Translate;

TfrmAddAgengaBiometria::TfrmAddAgengaBiometria(BiometricScheduleEditor &editor, int key, const core::Clock &clock,
                                               QWidget *parent)
    : ScheduleEntryDialog("frmAddAgengaBiometria",
                          Translate(key == 0 ? QStringLiteral("Adicionar envio agendado")
                                             : QStringLiteral("Editar Agendamento")),
                          "chklstDias", key != 0, clock, parent),
      m_editor(editor), m_key(key)
{
    m_sendRadioButton = new QRadioButton(Translate(QStringLiteral("Envio")), this);
    m_sendRadioButton->setObjectName(QStringLiteral("SendRadioButton"));
    // Send is the default direction of a new entry.
    m_sendRadioButton->setChecked(true);
    m_recvRadioButton = new QRadioButton(Translate(QStringLiteral("Recebimento")), this);
    m_recvRadioButton->setObjectName(QStringLiteral("RecvRadioButton"));
    auto *direction = new QHBoxLayout;
    direction->addWidget(m_sendRadioButton);
    direction->addWidget(m_recvRadioButton);
    direction->addStretch();
    extras()->addLayout(direction);

    load();
}

void TfrmAddAgengaBiometria::load()
{
    static const QString kClass = QStringLiteral("TfrmAddAgengaBiometria");
    if (m_key == 0) {
        showDevices(kClass, m_editor.devices());
        return;
    }
    const auto row = m_editor.row(m_key);
    if (!row.found) {
        // A missing row shows the query error, or a not-found message when the query itself
        // worked.
        loadFailed(kClass, row.ok ? QStringLiteral("KV39 row %1 not found").arg(m_key) : row.error);
        return;
    }
    // The row's own time: OK without touching the picker keeps it.
    showRow({row.value.entry.deviceCode, row.value.deviceName}, row.value.days, row.value.entry.time);
    (row.value.entry.direction == 1 ? m_sendRadioButton : m_recvRadioButton)->setChecked(true);
}

collection::AgendaResultado TfrmAddAgengaBiometria::save(const QList<int> &devices, const QString &days,
                                                         const QTime &time)
{
    const int direction = m_sendRadioButton->isChecked() ? 1 : 0;
    // Edit passes only the key, days, time and direction; the devices list is used only when
    // adding.
    return m_key == 0 ? m_editor.add(devices, days, time, direction) : m_editor.edit(m_key, days, time, direction);
}

} // namespace q9::biometrics::ui
