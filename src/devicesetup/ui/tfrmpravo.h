#pragma once

#include "devicesetup/ui/devicedialog.h"

namespace q9::devicesetup::ui {

class CodigosView;

// "Códigos de acesso do Senvia/Pravo": the ten security codes of an IP access device.
class TfrmPravo : public DeviceDialog
{
    Q_OBJECT
public:
    TfrmPravo(const DeviceAccess &access, int deviceCode, QWidget *parent = nullptr);

    static void executa(const DeviceAccess &access, int deviceCode, QWidget *parent);
    CodigosView *codigos() const { return m_codigos; }

private:
    CodigosView *m_codigos = nullptr;
};

} // namespace q9::devicesetup::ui
