#pragma once

#include "devicesetup/ui/devicedialog.h"

#include <array>

class QListWidget;
class QSpinBox;

namespace q9::devicesetup::ui {

// "Acionar Reles": fires the relays of the chosen controllers of a concentrator.
class TfrmAcionaCtrl : public DeviceDialog
{
    Q_OBJECT
public:
    TfrmAcionaCtrl(const DeviceAccess &access, int deviceCode, QWidget *parent = nullptr);

    static void executa(const DeviceAccess &access, int deviceCode, QWidget *parent);

private:
    void enviar();

    QListWidget *m_controladores = nullptr;
    std::array<QSpinBox *, 3> m_tempos{};
};

} // namespace q9::devicesetup::ui
