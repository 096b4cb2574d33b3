#pragma once

#include "masterdata/feriados.h"
#include "masterdata/ui/devicelistdialog.h"

class QTreeWidget;

namespace q9::masterdata::ui {

// "Feriados": the holidays every device shares, sent to and received from one.
class TfrmFeriados : public DeviceListDialog
{
    Q_OBJECT
public:
    TfrmFeriados(DeviceListAccess access, int code, QWidget *parent = nullptr);

    static void executa(DeviceListAccess access, int code, QWidget *parent);
    // The date-and-text box; false when cancelled.
    static bool pedeFeriado(QWidget *parent, const QString &titulo, QDate &data, QString &descricao);

private:
    void carrega();
    void novo();
    void altera();
    void grava(int code, const QDate &data, const QString &descricao);

    QTreeWidget *m_lista = nullptr;
    QList<TFeriado> m_feriados;
};

} // namespace q9::masterdata::ui
