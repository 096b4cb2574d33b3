#pragma once

#include "masterdata/tempresa.h"

#include <QDialog>
#include <QList>

class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QTreeWidget;

namespace q9::masterdata {
class EmployerService;
}

namespace q9::masterdata::ui {

// "Empresas": lists the employers and edits one; every rule lives in EmployerService.
class TfrmEmpresas : public QDialog
{
    Q_OBJECT
public:
    explicit TfrmEmpresas(EmployerService &service, QWidget *parent = nullptr);

    void reload(int selectCode = 0);
    void save();     // reads the controls, calls the service, shows its result text
    void novo();
    void exclui();

private:
    void fillFields();
    void setTipo(int tipo, bool clearDocument);
    int selectedCode() const;
    QList<int> selectedCodes() const;

    EmployerService &m_service;
    QList<TEmpresa> m_rows;
    QTreeWidget *m_lvEmpresas = nullptr;
    QLineEdit *m_edtNumero = nullptr;
    QLineEdit *m_edtRazao = nullptr;
    QRadioButton *m_rbFisica = nullptr;
    QRadioButton *m_rbJuridica = nullptr;
    QLabel *m_lbDocumento = nullptr;
    QLineEdit *m_mskDocumento = nullptr;
    QLineEdit *m_mskCei = nullptr;
    QPushButton *m_btnSalvar = nullptr;
    QPushButton *m_btnExcluir = nullptr;
};

} // namespace q9::masterdata::ui
