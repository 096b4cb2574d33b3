/*
 * Asks whether to format the memory automatically or manually. The manual radio button and its
 * explanation are shown only when manual formatting is allowed. Even if a hidden button were
 * checked, automatica() reports automatic whenever manual is not allowed. escolhe makes the same
 * choice through code, under the same rule.
 */
#include "devicesetup/ui/tfrmmodoformatacao.h"

#include "core/translate.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace q9::devicesetup::ui {

namespace {
// Creates a wrapped and indented label that sits under a radio button to explain it.
QLabel *explicacao(const QString &text, QWidget *parent)
{
    auto *l = new QLabel(core::Translate(text), parent);
    l->setWordWrap(true);
    l->setIndent(20);
    return l;
}
} // namespace

TfrmModoFormatacao::TfrmModoFormatacao(bool manualPermitido, QWidget *parent)
    : QDialog(parent), m_manualPermitido(manualPermitido)
{
    setObjectName(QStringLiteral("TfrmModoFormatacao"));
    setWindowTitle(core::Translate(QStringLiteral("Modo de Formatação")));
    auto *layout = new QVBoxLayout(this);
    m_automatica = new QRadioButton(core::Translate(QStringLiteral("Automática (Recomendado)")), this);
    m_automatica->setObjectName(QStringLiteral("rbAutomatica"));
    // Automatic is checked by default, so accepting the dialog without touching it chooses
    // automatic.
    m_automatica->setChecked(true);
    layout->addWidget(m_automatica);
    layout->addWidget(explicacao(QStringLiteral("A engine do Q9 realiza todos os cálculos necessários com base em seus "
                                                "cadastros para determinar a melhor formatação para o equipamento."),
                                 this));
    m_manual = new QRadioButton(core::Translate(QStringLiteral("Manual")), this);
    m_manual->setObjectName(QStringLiteral("rbManual"));
    layout->addWidget(m_manual);
    QLabel *manual = explicacao(QStringLiteral("Caso você tenha domínio desta operação, deseja realizar a formatação "
                                               "manualmente e posteriormente realizar os cadastros."),
                                this);
    layout->addWidget(manual);
    // Manual sizing is for advanced mode only.
    m_manual->setVisible(manualPermitido);
    manual->setVisible(manualPermitido);

    auto *buttons = new QDialogButtonBox(this);
    // The two buttons take the accept and reject roles, which the connections below turn into
    // accept and reject on the dialog.
    buttons->addButton(core::Translate(QStringLiteral("Ok")), QDialogButtonBox::AcceptRole)
        ->setObjectName(QStringLiteral("btnOk"));
    buttons->addButton(core::Translate(QStringLiteral("Cancelar")), QDialogButtonBox::RejectRole)
        ->setObjectName(QStringLiteral("btnCancelar"));
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
}

bool TfrmModoFormatacao::automatica() const
{
    // The result is true whenever manual formatting is not allowed, whatever radio button is
    // checked.
    return !m_manualPermitido || m_automatica->isChecked();
}

// Manual can be selected only when allowed. escolhe(false) with manual not allowed checks
// automatic.
void TfrmModoFormatacao::escolhe(bool automatica)
{
    (automatica || !m_manualPermitido ? m_automatica : m_manual)->setChecked(true);
}

} // namespace q9::devicesetup::ui
