#pragma once

#include "discovery/dsmconfig.h"

#include <functional>
#include <optional>

class QLineEdit;
class QPushButton;
class QWidget;

namespace q9::db {
class TdmMain;
}

namespace q9::device::ui {

// The device search behind the magnifier buttons: the module chosen, or
// nothing when the user cancelled.
using BuscaEquipamento = std::function<std::optional<discovery::TAddFields>(QWidget *parent)>;

// The device-server dialog for device `code` (0: a device not registered yet).
BuscaEquipamento buscaNoDsManager(db::TdmMain &dm, int code, bool advancedMode);

// A line edit of the communication details: an object name for tests, a
// length and the characters the field takes.
QLineEdit *criaCampo(QWidget *parent, const char *name, const char *pattern, int maxLength);

// The magnifier button, hidden until a search is set.
QPushButton *criaBotaoBusca(QWidget *parent);

} // namespace q9::device::ui
