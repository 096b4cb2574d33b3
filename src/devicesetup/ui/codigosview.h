#pragma once

#include "devicesetup/codigosseguranca.h"

#include <QWidget>

class QLineEdit;
class QListWidget;
class QPushButton;

namespace q9::devicesetup::ui {

// The list of security codes with "Adicionar" and "Remover", as both code
// windows show it. With an edit box (IP access devices) a code out of range
// and a removal without selection are told; without it "Adicionar" asks in
// an input box and ignores what is not a code.
class CodigosView : public QWidget
{
    Q_OBJECT
public:
    enum class Entrada { CaixaDeTexto, Pergunta };
    CodigosView(Entrada entrada, QWidget *parent = nullptr);

    void setLista(const ListaCodigos &lista);
    const ListaCodigos &lista() const { return m_lista; }
    // Adds what was typed (or answered), as "Adicionar" does.
    void adiciona(const QString &texto);
    void remove();

private:
    void refresh();
    void updateButtons();

    Entrada m_entrada;
    ListaCodigos m_lista;
    QLineEdit *m_edit = nullptr;
    QListWidget *m_list = nullptr;
    QPushButton *m_adicionar = nullptr;
    QPushButton *m_remover = nullptr;
};

} // namespace q9::devicesetup::ui
