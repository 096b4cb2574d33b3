/*
 * Builds an Ok/Cancelar button box with translated labels, owned by the dialog; its accepted and
 * rejected signals call the dialog's accept and reject.
 */
#include "masterdata/ui/okcancelbuttons.h"

#include "core/translate.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QPushButton>

namespace q9::masterdata::ui {

QDialogButtonBox *okCancelButtons(QDialog *dialog)
{
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, dialog);
    QPushButton *ok = buttons->button(QDialogButtonBox::Ok);
    // The object name lets the Ok button be found by name.
    ok->setObjectName(QStringLiteral("btnOk"));
    ok->setText(core::Translate(QStringLiteral("Ok")));
    buttons->button(QDialogButtonBox::Cancel)->setText(core::Translate(QStringLiteral("Cancelar")));
    QObject::connect(buttons, &QDialogButtonBox::accepted, dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
    return buttons;
}

} // namespace q9::masterdata::ui
