#pragma once

#include "masterdata/ui/devicelistdialog.h"

namespace q9::masterdata::ui {

class TfrmDisplay;

// "Mensagem Padrão - [%s]": the standard, entry and exit messages of a device.
class TfrmMsgPadrao : public DeviceListDialog
{
    Q_OBJECT
public:
    TfrmMsgPadrao(DeviceListAccess access, int code, QWidget *parent = nullptr);

    static void executa(DeviceListAccess access, int code, QWidget *parent);

private:
    void carrega(const kernel::SMsgPadrao &m);

    TfrmDisplay *m_padrao = nullptr;
    TfrmDisplay *m_entrada = nullptr;
    TfrmDisplay *m_saida = nullptr;
};

} // namespace q9::masterdata::ui
