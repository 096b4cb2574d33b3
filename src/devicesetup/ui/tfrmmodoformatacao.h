#pragma once

#include <QDialog>

class QRadioButton;

namespace q9::devicesetup::ui {

// "Modo de Formatação": automatic sizing or, in advanced mode, manual.
class TfrmModoFormatacao : public QDialog
{
    Q_OBJECT
public:
    TfrmModoFormatacao(bool manualPermitido, QWidget *parent = nullptr);

    bool automatica() const;
    // Tests choose here instead of clicking.
    void escolhe(bool automatica);

private:
    QRadioButton *m_automatica = nullptr;
    QRadioButton *m_manual = nullptr;
    bool m_manualPermitido = false;
};

} // namespace q9::devicesetup::ui
