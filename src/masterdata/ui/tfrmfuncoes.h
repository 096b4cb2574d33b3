/*
 * Declares the dialog for one device's function keys: m_funcoes holds the entries shown in
 * m_lista, and private steps load, edit or add (nova), move by a delta, delete, and collect the
 * selected rows, with key presses overridden.
 */
#pragma once

#include "masterdata/funcoes.h"
#include "masterdata/ui/devicelistdialog.h"

class QPushButton;
class QTreeWidget;

namespace q9::masterdata::ui {

// "Funções": a device's function keys, numbered from 0 without gaps.
class TfrmFuncoes : public DeviceListDialog
{
    Q_OBJECT
public:
    TfrmFuncoes(DeviceListAccess access, int code, QWidget *parent = nullptr);

    static void executa(DeviceListAccess access, int code, QWidget *parent);

protected:
    void keyPressEvent(QKeyEvent *event) override;

private:
    void carrega();
    void edita(bool nova);
    void move(int delta);
    void exclui();
    QList<int> selecionadas() const;

    QTreeWidget *m_lista = nullptr;
    QPushButton *m_btnExcluir = nullptr;
    QList<TFuncao> m_funcoes;
};

} // namespace q9::masterdata::ui
