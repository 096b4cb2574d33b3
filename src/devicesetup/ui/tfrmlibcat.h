#pragma once

#include "devicesetup/ui/devicedialog.h"

class QComboBox;
class QRadioButton;
class QSpinBox;

namespace q9::devicesetup::ui {

// "Liberação de Catraca - [device]": the release state of a turnstile. It
// opens no operation and shows no transfer window.
class TfrmLibCat : public DeviceDialog
{
    Q_OBJECT
public:
    TfrmLibCat(const DeviceAccess &access, int deviceCode, QWidget *parent = nullptr);

    static void executa(const DeviceAccess &access, int deviceCode, QWidget *parent);

private:
    void mostra(const kernel::SStatusCatraca &status);
    void enviar();

    QComboBox *m_liberacao = nullptr;
    QRadioButton *m_indeterminado = nullptr;
    QRadioButton *m_temporizado = nullptr;
    QSpinBox *m_segundos = nullptr;
};

} // namespace q9::devicesetup::ui
