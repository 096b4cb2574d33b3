/*
 * Builds a modal dialog that asks twice for a module's new password and enables Ok only when both
 * fields hold the same non-empty text. The caller reads the result through password() after the
 * dialog is accepted. Each edit's textChanged signal re-runs updateOk, so the button state follows
 * every keystroke in either field.
 */
#include "discovery/ui/tfrmpwtibbo.h"

#include "core/translate.h"
#include "discovery/dsmconfig.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace q9::discovery::ui {

using core::Translate;

TfrmPwTibbo::TfrmPwTibbo(QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("TfrmPwTibbo"));
    setWindowTitle(Translate(QStringLiteral("Configurando Senha")));
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(Translate(QStringLiteral("Digite a nova senha do conversor")), this));
    auto *form = new QFormLayout;
    m_new = new QLineEdit(this);
    m_new->setObjectName(QStringLiteral("edtNovaSenha"));
    m_confirm = new QLineEdit(this);
    m_confirm->setObjectName(QStringLiteral("edtConfirmaSenha"));
    for (QLineEdit *edit : {m_new, m_confirm}) {
        // Both fields share the module settings' password length as their cap, so a longer
        // password cannot be typed into either.
        edit->setMaxLength(TTibboBasic::kPasswordLength);
        edit->setEchoMode(QLineEdit::Password);
        connect(edit, &QLineEdit::textChanged, this, &TfrmPwTibbo::updateOk);
    }
    form->addRow(Translate(QStringLiteral("Nova senha")), m_new);
    form->addRow(Translate(QStringLiteral("Confirme a nova senha")), m_confirm);
    layout->addLayout(form);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    m_ok = buttons->button(QDialogButtonBox::Ok);
    m_ok->setText(Translate(QStringLiteral("Ok")));
    buttons->button(QDialogButtonBox::Cancel)->setText(Translate(QStringLiteral("Cancelar")));
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
    // Run once before any typing so Ok starts disabled, since both fields are still empty.
    updateOk();
}

QString TfrmPwTibbo::password() const
{
    // Only the first field is returned; once Ok could be pressed it equals the confirmation.
    return m_new->text();
}

void TfrmPwTibbo::updateOk()
{
    // Example: "abc" and "abc" enables Ok, while "" and "", or "abc" and "abd", keep it disabled.
    m_ok->setEnabled(!m_new->text().isEmpty() && m_new->text() == m_confirm->text());
}

} // namespace q9::discovery::ui
