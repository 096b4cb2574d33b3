#pragma once

#include "masterdata/devicelistaccess.h"

class QWidget;

namespace q9::masterdata::ui {

// "Funções" from the device menu: the specific-functions window when the
// device keeps specific functions, else its own functions.
void AbreFuncoes(DeviceListAccess access, int code, QWidget *parent);

// Lets the re-send window open the functions, holidays and specific-message
// windows; each link is done when its window sent successfully.
void RegistraJanelasDeReenvio(DeviceListAccess access);
void RemoveJanelasDeReenvio();

} // namespace q9::masterdata::ui
