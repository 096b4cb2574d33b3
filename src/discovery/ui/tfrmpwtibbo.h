#pragma once

#include <QDialog>

class QLineEdit;
class QPushButton;

namespace q9::discovery::ui {

// "Configurando Senha": asks for a module's new password twice.
class TfrmPwTibbo : public QDialog
{
    Q_OBJECT
public:
    explicit TfrmPwTibbo(QWidget *parent = nullptr);

    QString password() const;

private:
    void updateOk();

    QLineEdit *m_new = nullptr;
    QLineEdit *m_confirm = nullptr;
    QPushButton *m_ok = nullptr;
};

} // namespace q9::discovery::ui
