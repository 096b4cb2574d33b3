#pragma once

#include "masterdata/funcoes.h"

#include <QDialog>

class QCheckBox;
class QComboBox;

namespace q9::masterdata::ui {

class TfrmDisplay;

// "Adicionando Função": one function's number, flags, message and time.
class TfrmAddFuncao : public QDialog
{
    Q_OBJECT
public:
    // `livres`: the numbers not in use (the function's own is added).
    TfrmAddFuncao(const TFuncao &funcao, QList<int> livres, QWidget *parent = nullptr);

    TFuncao funcao() const;

private:
    TFuncao m_funcao;
    QComboBox *m_numero = nullptr;
    QCheckBox *m_ativa = nullptr;
    QCheckBox *m_libera = nullptr;
    TfrmDisplay *m_display = nullptr;
};

} // namespace q9::masterdata::ui
