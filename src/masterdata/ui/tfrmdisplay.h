#pragma once

#include "kernel/records.h"

#include <QWidget>

class QComboBox;
class QLabel;
class QLineEdit;
class QSpinBox;

namespace q9::masterdata::ui {

// The display editor embedded once per message: a style, the duration and
// two 16-character lines drawn like the device's display. Rules live in
// DisplayMessage.
class TfrmDisplay : public QWidget
{
    Q_OBJECT
public:
    TfrmDisplay(const QList<int> &estilos, bool comDuracao, QWidget *parent = nullptr);

    void setMensagem(const kernel::SMensagem &m);
    kernel::SMensagem mensagem() const;
    // The 32 characters a specific message stores.
    QString textoArmazenado() const;

private:
    void estiloMudou();
    void atualizaPreview();
    void menuAlinhamento(QLineEdit *line, const QPoint &pos);
    int estilo() const;

    QComboBox *m_estilo = nullptr;
    QSpinBox *m_duracao = nullptr;
    QLineEdit *m_linha1 = nullptr;
    QLineEdit *m_linha2 = nullptr;
    QLabel *m_preview1 = nullptr;
};

} // namespace q9::masterdata::ui
