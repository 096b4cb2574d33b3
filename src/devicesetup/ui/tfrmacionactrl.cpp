/*
 * Shows the relay-firing window for a concentrator: a checkable list of its eight controllers and
 * three relay times, preloaded from PreferenciasRele. Enviar collects the checked controller
 * indexes and the times, runs AcionaReles on a worker through DeviceDialog::run, reports the
 * results on the status line and saves the choices back as preferences. executa shows the window
 * modally.
 */
#include "devicesetup/ui/tfrmacionactrl.h"

#include "core/translate.h"
#include "devicesetup/acionarele.h"

#include <QFormLayout>
#include <QListWidget>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

namespace q9::devicesetup::ui {

TfrmAcionaCtrl::TfrmAcionaCtrl(const DeviceAccess &access, int deviceCode, QWidget *parent)
    : DeviceDialog(access, deviceCode, QStringLiteral("TfrmAcionaCtrl"), parent)
{
    setWindowTitle(core::Translate(QStringLiteral("Acionar Reles")));
    // Saved preferences seed both the checked controllers and the times, so the window opens as it
    // was when last sent.
    const PreferenciasRele prefs = PreferenciasRele::Le();
    const device::TThreadData d = device();
    auto *layout = new QVBoxLayout(this);
    m_controladores = new QListWidget(this);
    m_controladores->setObjectName(QStringLiteral("clbControladores"));
    // Always eight rows, taken from controllerDescription by index, so row i stands for controller
    // i when enviar collects the checked rows.
    for (int i = 0; i < 8; ++i) {
        auto *item = new QListWidgetItem(d.controllerDescription[size_t(i)], m_controladores);
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setCheckState(prefs.marcado(i) ? Qt::Checked : Qt::Unchecked);
    }
    layout->addWidget(m_controladores);
    auto *form = new QFormLayout;
    const char *const rotulos[] = {"Rele 1", "Rele 2", "Rele 3"};
    for (int r = 0; r < 3; ++r) {
        QSpinBox *spin = new QSpinBox(this);
        spin->setObjectName(QStringLiteral("seTempoRele%1").arg(r + 1));
        spin->setRange(0, 255);
        spin->setValue(prefs.tempos[size_t(r)]);
        m_tempos[size_t(r)] = spin;
        form->addRow(core::Translate(QString::fromUtf8(rotulos[r])), spin);
    }
    layout->addLayout(form);
    // Built here instead of through addSendReceive, so there is no Receber button and no F7/F8
    // shortcut; setBusy still disables this button while a send runs.
    m_btnEnviar = new QPushButton(core::Translate(QStringLiteral("Enviar")), this);
    m_btnEnviar->setObjectName(QStringLiteral("btnEnviar"));
    layout->addWidget(m_btnEnviar);
    addStatus(layout);
    connect(m_btnEnviar, &QPushButton::clicked, this, &TfrmAcionaCtrl::enviar);
}

void TfrmAcionaCtrl::enviar()
{
    QList<int> escolhidos;
    for (int i = 0; i < m_controladores->count(); ++i)
        if (m_controladores->item(i)->checkState() == Qt::Checked)
            escolhidos.append(i);
    const std::array<int, 3> tempos{m_tempos[0]->value(), m_tempos[1]->value(), m_tempos[2]->value()};
    run<QList<AcionamentoResultado>>(
        [k = &m_access.kernel, d = device(), escolhidos, tempos](db::TdmMain &) {
            return AcionaReles(*k, d, escolhidos, tempos);
        },
        [this, escolhidos, tempos](const QList<AcionamentoResultado> &results) {
            const device::TThreadData d = device();
            // Each result overwrites the status line, so only the last controller's outcome stays
            // visible.
            for (const AcionamentoResultado &r : results)
                setStatusShown(r.ok ? core::Translate(kAcionamentoEnviadoPara) + QStringLiteral(" ")
                                          + d.controllerDescription[size_t(r.controlador)]
                                    : core::Translate(kFalhaAcionamento));
            // Preferences are written after every send, whatever the results were.
            PreferenciasRele prefs;
            prefs.tempos = tempos;
            prefs.ctrls = PreferenciasRele::ctrlsDe(escolhidos);
            prefs.Grava();
        });
}

void TfrmAcionaCtrl::executa(const DeviceAccess &access, int deviceCode, QWidget *parent)
{
    // Stack-allocated and modal: exec blocks until the window closes, and reject refuses to close
    // it while a send runs.
    TfrmAcionaCtrl dialog(access, deviceCode, parent);
    dialog.exec();
}

} // namespace q9::devicesetup::ui
