/*
 * Declares the date-and-time dialog: a DeviceDialog with a static modal entry point, private
 * adjust, send and receive handlers, and pointers to the six child widgets. The widgets are null
 * until the constructor creates them, and the handlers read them from then on.
 */
#pragma once

#include "devicesetup/ui/devicedialog.h"

class QCheckBox;
class QDateEdit;
class QGroupBox;
class QTimeEdit;

namespace q9::devicesetup::ui {

// "Data e Hora - [device]": the device clock and its daylight-saving period.
class TfrmDataHora : public DeviceDialog
{
    Q_OBJECT
public:
    TfrmDataHora(const DeviceAccess &access, int deviceCode, QWidget *parent = nullptr);

    static void executa(const DeviceAccess &access, int deviceCode, QWidget *parent);

private:
    void keepPeriodValid();
    void enviar();
    void receber();

    QDateEdit *m_data = nullptr;
    QTimeEdit *m_hora = nullptr;
    QCheckBox *m_verao = nullptr;
    QGroupBox *m_periodo = nullptr;
    QDateEdit *m_inicio = nullptr;
    QDateEdit *m_fim = nullptr;
};

} // namespace q9::devicesetup::ui
