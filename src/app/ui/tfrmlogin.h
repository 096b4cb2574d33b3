#pragma once

#include <QDialog>

class QLabel;
class QLineEdit;
class QPushButton;

namespace q9::app {
class AccessLock;
}

namespace q9::app::ui {

// "Login do VelmarQ9": the password field, "Entrar" and "Esqueci minha
// senha". It closes once the lock lets the user in; closing it otherwise
// asks whether to end the program. Every rule is AccessLock's.
class TfrmLogin : public QDialog
{
    Q_OBJECT
public:
    explicit TfrmLogin(AccessLock &lock, QWidget *parent = nullptr);

    // A new lock: the window asks for the password again.
    void restart();
    void entrar();
    void esqueciSenha();
    bool passed() const { return m_passed; }
    QString statusText() const;
    // Esc and the close button (QDialog routes both here).
    void reject() override;

Q_SIGNALS:
    // The user chose to end the program instead of logging in.
    void finalizarRequested();

private:
    void setStatus(const QString &text);
    bool confirmFinalizar();

    AccessLock &m_lock;
    QLineEdit *m_senha = nullptr;
    QPushButton *m_entrar = nullptr;
    QPushButton *m_esqueci = nullptr;
    QLabel *m_status = nullptr;
    bool m_passed = false;
    bool m_newPassword = false;   // the field takes a new password
};

} // namespace q9::app::ui
