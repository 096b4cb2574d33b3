#pragma once

#include "masterdata/funcoes.h"
#include "masterdata/ui/devicelistdialog.h"

class QListWidget;
class QTreeWidget;

namespace q9::masterdata::ui {

// "Funções Especificas": functions shared by every device and the employees
// who have them; checking a function gives it to the selected employee.
class TfrmFuncoesEsp : public DeviceListDialog
{
    Q_OBJECT
public:
    TfrmFuncoesEsp(DeviceListAccess access, int code, QWidget *parent = nullptr);

    static void executa(DeviceListAccess access, int code, QWidget *parent);

private:
    void carrega();
    void mostraLigacoes();
    void edita(bool nova);
    void exclui();
    int funcionario() const;

    QListWidget *m_funcionarios = nullptr;
    QTreeWidget *m_lista = nullptr;
    QList<TFuncao> m_funcoes;
    bool m_carregando = false;
};

} // namespace q9::masterdata::ui
