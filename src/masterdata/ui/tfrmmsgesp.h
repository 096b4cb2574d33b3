/*
 * Declares the specific-messages window. m_msgs holds the loaded messages in tree-row order, and
 * m_carregando is true only while carrega rebuilds them.
 */
#pragma once

#include "masterdata/msgesp.h"
#include "masterdata/ui/devicelistdialog.h"

class QTreeWidget;

namespace q9::masterdata::ui {

// "Mensagens Específicas": every message, checked when this device has it.
class TfrmMsgEspec : public DeviceListDialog
{
    Q_OBJECT
public:
    TfrmMsgEspec(DeviceListAccess access, int code, QWidget *parent = nullptr);

    static void executa(DeviceListAccess access, int code, QWidget *parent);

private:
    void carrega();
    void edita(bool nova);
    void funcionarios();
    void exclui();
    int linha() const;

    QTreeWidget *m_lista = nullptr;
    QList<TMsgEspecifica> m_msgs;
    bool m_carregando = false;
};

} // namespace q9::masterdata::ui
