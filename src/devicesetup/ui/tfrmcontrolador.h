/*
 * Declares the controller dialog, whose three relays, three sensors and two readers are held as
 * fixed three-element arrays indexed 0..2 beside the security-codes view. Apart from the
 * description, no controller state is kept outside the controls; it is read from them when needed.
 */
#pragma once

#include "devicesetup/ui/devicedialog.h"

#include <array>

class QCheckBox;
class QLineEdit;
class QListWidget;
class QRadioButton;
class QSpinBox;

namespace q9::devicesetup::ui {

class CodigosView;

// "Configurações do controlador - [device]": one controller of a concentrator
// with its ten security codes.
class TfrmControlador : public DeviceDialog
{
    Q_OBJECT
public:
    TfrmControlador(const DeviceAccess &access, int deviceCode, int index, QWidget *parent = nullptr);

    static void executa(const DeviceAccess &access, int deviceCode, int index, QWidget *parent);

    // The controls as a controller record: unchecked relays send time 0.
    kernel::SControlador controlador() const;
    CodigosView *codigos() const { return m_codigos; }

private:
    // Controls of one sensor tab, created by buildSensor; reles holds one checkable item per
    // relay, in relay order.
    struct SensorControls
    {
        QCheckBox *ativo = nullptr;
        QRadioButton *porta = nullptr;
        QRadioButton *botao = nullptr;
        QListWidget *reles = nullptr;
    };

    QWidget *buildConfiguracao();
    SensorControls buildSensor(QWidget *page, int n);
    void mostra(const kernel::SControlador &c);
    void updateEnabling();
    void salvarDescricao();
    void enviar();
    void receber();

    // Position of the controller within the device, fixed for the dialog's lifetime.
    const int m_index;
    // Last saved description, compared against the editor to enable Save.
    QString m_descricao;
    QLineEdit *m_edDescricao = nullptr;
    QCheckBox *m_catraca = nullptr;
    QCheckBox *m_offline = nullptr;
    std::array<QCheckBox *, 3> m_rele{};
    std::array<QSpinBox *, 3> m_tempo{};
    std::array<SensorControls, 3> m_sensor{};
    std::array<QCheckBox *, 3> m_leitora1{};
    std::array<QCheckBox *, 3> m_leitora2{};
    CodigosView *m_codigos = nullptr;
    QWidget *m_btnSalvar = nullptr;
};

} // namespace q9::devicesetup::ui
