#pragma once

class QDialog;
class QDialogButtonBox;

namespace q9::masterdata::ui {

// "Ok" (named btnOk) and "Cancelar", translated, closing `dialog` with accept or reject.
QDialogButtonBox *okCancelButtons(QDialog *dialog);

} // namespace q9::masterdata::ui
