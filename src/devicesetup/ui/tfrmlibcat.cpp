/*
 * Shows and sets a turnstile's release state. On opening, a read through run fetches the device's
 * current kernel::SStatusCatraca; on success the status is stored in the registry and shown by
 * mostra. The user picks a release mode from four Liberacao values, and either an indefinite state
 * or a timed one of 1 to 255 seconds. enviar turns these into a status with StatusParaEnvio, sends
 * it, and updates the registry only when the device accepted it.
 */
#include "devicesetup/ui/tfrmlibcat.h"

#include "core/notifier.h"
#include "core/translate.h"
#include "device/deviceregistry.h"
#include "devicesetup/liberacatraca.h"

#include <QComboBox>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QVBoxLayout>

namespace q9::devicesetup::ui {

TfrmLibCat::TfrmLibCat(const DeviceAccess &access, int deviceCode, QWidget *parent)
    : DeviceDialog(access, deviceCode, QStringLiteral("TfrmLibCat"), parent)
{
    setWindowTitle(core::TranslateFill(QStringLiteral("Liberação de Catraca - [%s]"), {device().description}));
    auto *layout = new QVBoxLayout(this);
    m_liberacao = new QComboBox(this);
    m_liberacao->setObjectName(QStringLiteral("cbLiberacao"));
    // Each item keeps its enum value as item data, so mostra can map a device status back to a row
    // with findData.
    for (const Liberacao l : {Liberacao::Entrada, Liberacao::Saida, Liberacao::Ambos, Liberacao::Bloqueada})
        m_liberacao->addItem(core::Translate(TextoLiberacao(l)), int(l));
    layout->addWidget(m_liberacao);
    m_indeterminado = new QRadioButton(core::Translate(QStringLiteral("Liberar ou Bloquear por tempo indeterminado")), this);
    m_indeterminado->setObjectName(QStringLiteral("rbIndeterminado"));
    m_temporizado = new QRadioButton(core::Translate(QStringLiteral("Liberar durante alguns segundos")), this);
    m_temporizado->setObjectName(QStringLiteral("rbTemporizado"));
    m_segundos = new QSpinBox(this);
    m_segundos->setObjectName(QStringLiteral("seSegundos"));
    // Zero seconds cannot be typed. The indefinite case is chosen by its radio button instead.
    m_segundos->setRange(1, 255);
    m_indeterminado->setChecked(true);
    // The spin box starts disabled, to match the default indefinite choice. The connection below
    // keeps it enabled only while the timed option is checked.
    m_segundos->setEnabled(false);
    layout->addWidget(m_indeterminado);
    layout->addWidget(m_temporizado);
    layout->addWidget(m_segundos);
    connect(m_temporizado, &QRadioButton::toggled, m_segundos, &QSpinBox::setEnabled);

    m_btnEnviar = new QPushButton(core::Translate(QStringLiteral("Enviar")), this);
    m_btnEnviar->setObjectName(QStringLiteral("btnEnviar"));
    auto *fechar = new QPushButton(core::Translate(QStringLiteral("Fechar")), this);
    fechar->setObjectName(QStringLiteral("btnFechar"));
    layout->addWidget(m_btnEnviar);
    layout->addWidget(fechar);
    addStatus(layout);
    connect(m_btnEnviar, &QPushButton::clicked, this, &TfrmLibCat::enviar);
    connect(fechar, &QPushButton::clicked, this, &TfrmLibCat::reject);

    struct Lido
    {
        bool ok = false;
        kernel::SStatusCatraca status;
    };
    // The wait cursor is removed in the result handler, on both the failure and the success path.
    setCursor(Qt::WaitCursor);
    run<Lido>(
        [k = &m_access.kernel, d = device()](db::TdmMain &) {
            Lido l;
            l.ok = RecebeStatusCatracaEquipamento(*k, d, l.status);
            return l;
        },
        [this](const Lido &l) {
            unsetCursor();
            // When the read fails, the widgets keep their defaults and the registry is left
            // unchanged.
            if (!l.ok) {
                core::fncMensagem(kStatusCatracaNaoRecebido, core::BoxKind::WarningOk);
                return;
            }
            m_access.registry.setTurnstileState(m_code, l.status);
            mostra(l.status);
        });
}

void TfrmLibCat::mostra(const kernel::SStatusCatraca &status)
{
    // A status that maps to no listed value makes findData return -1, which clears the selection.
    m_liberacao->setCurrentIndex(m_liberacao->findData(int(LiberacaoDoStatus(status.Status))));
    // Zero seconds selects the indefinite option and leaves the spin box's value alone. For
    // example, Segundos 10 sets the spin box to 10 and checks the timed option.
    if (status.Segundos > 0)
        m_segundos->setValue(status.Segundos);
    (status.Segundos == 0 ? m_indeterminado : m_temporizado)->setChecked(true);
}

void TfrmLibCat::enviar()
{
    const kernel::SStatusCatraca status =
        StatusParaEnvio(Liberacao(m_liberacao->currentData().toInt()), m_temporizado->isChecked(), m_segundos->value());
    // The status text changes before the send starts and is replaced once the result arrives.
    setStatus(kAlterandoCatraca);
    // The status is captured by value, so the handler stores in the registry exactly what was
    // sent.
    run<bool>([k = &m_access.kernel, d = device(), status](
                  db::TdmMain &) { return EnviaStatusCatracaEquipamento(*k, d, status); },
              [this, status](const bool &ok) {
                  // The record takes the status only once the device did.
                  if (ok)
                      m_access.registry.setTurnstileState(m_code, status);
                  setStatus(ok ? kLiberacaoEnviada : kFalhaLiberacao);
              });
}

// The dialog is modal and is destroyed once the user closes it.
void TfrmLibCat::executa(const DeviceAccess &access, int deviceCode, QWidget *parent)
{
    TfrmLibCat dialog(access, deviceCode, parent);
    dialog.exec();
}

} // namespace q9::devicesetup::ui
