/*
 * Login dialog that either checks the typed password against AccessLock or, after a correct secret
 * answer, stores the typed text as the new password. m_newPassword switches entrar() between those
 * two paths. m_passed records success, and it is what lets reject() close without asking.
 * restart() resets both flags, the field and the dialog's result for a new lock. Closing without
 * having passed asks whether to end the program and emits finalizarRequested on yes.
 */
#include "app/ui/tfrmlogin.h"

#include "app/accesslock.h"
#include "core/notifier.h"
#include "core/translate.h"
#include "db/tq9options.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace q9::app::ui {

using core::Translate;

namespace {

// Messages use "\r" as their line break.
QString shown(const QString &text)
{
    // Translate runs before the replace, so the lookup sees the text with its "\r" breaks.
    return Translate(text).replace(QLatin1Char('\r'), QLatin1Char('\n'));
}

} // namespace

TfrmLogin::TfrmLogin(AccessLock &lock, QWidget *parent) : QDialog(parent), m_lock(lock)
{
    setObjectName(QStringLiteral("frmLogin"));
    setWindowTitle(Translate(QStringLiteral("Login do VelmarQ9")));
    // Application-modal: no other window of the program takes input while it shows.
    setWindowModality(Qt::ApplicationModal);
    auto *layout = new QVBoxLayout(this);
    m_senha = new QLineEdit(this);
    m_senha->setObjectName(QStringLiteral("edtSenha"));
    m_senha->setEchoMode(QLineEdit::Password);
    // At most what is stored: what is typed is what is hashed.
    m_senha->setMaxLength(db::TQ9Options::kMaxPassword);
    layout->addWidget(m_senha);
    auto *buttons = new QHBoxLayout;
    m_esqueci = new QPushButton(Translate(QStringLiteral("Esqueci minha senha")), this);
    m_esqueci->setObjectName(QStringLiteral("btnEsqueci"));
    // With autoDefault off, focusing "Esqueci" does not take the default role from "Entrar", so
    // Enter still submits.
    m_esqueci->setAutoDefault(false);
    m_entrar = new QPushButton(Translate(QStringLiteral("Entrar")), this);
    m_entrar->setObjectName(QStringLiteral("btnEntrar"));
    m_entrar->setToolTip(Translate(QStringLiteral("Clique para acessar o sistema")));
    m_entrar->setDefault(true);
    buttons->addWidget(m_esqueci);
    buttons->addStretch();
    buttons->addWidget(m_entrar);
    layout->addLayout(buttons);
    m_status = new QLabel(this);
    m_status->setObjectName(QStringLiteral("stbrLogin"));
    layout->addWidget(m_status);
    // Runs before the connections and the focus call, so the first display already shows the
    // status for whether a password is set.
    restart();
    connect(m_entrar, &QPushButton::clicked, this, &TfrmLogin::entrar);
    connect(m_esqueci, &QPushButton::clicked, this, &TfrmLogin::esqueciSenha);
    m_senha->setFocus();
}

void TfrmLogin::restart()
{
    m_passed = false;
    m_newPassword = false;
    m_senha->clear();
    // Reset so that, after a new lock, the reused dialog no longer reports the earlier acceptance.
    setResult(QDialog::Rejected);
    setStatus(m_lock.passwordSet() ? QString() : Translate(QStringLiteral("Pressione ENTER para Iniciar")));
}

QString TfrmLogin::statusText() const
{
    return m_status->text();
}

void TfrmLogin::setStatus(const QString &text)
{
    m_status->setText(text);
}

void TfrmLogin::entrar()
{
    const QString typed = m_senha->text();
    // In new-password mode a refusal clears the field but leaves the mode on, so the next try is
    // again a new password.
    if (m_newPassword) {
        const AccessLock::NewPassword result = m_lock.setNewPassword(typed);
        if (result != AccessLock::NewPassword::Saved) {
            setStatus(shown(AccessLock::refusalText(result)));
            m_senha->clear();
            m_senha->setFocus();
            return;
        }
    } else if (!m_lock.enter(typed)) {
        setStatus(Translate(QStringLiteral("Senha incorreta. Por favor tente novamente.")));
        m_senha->clear();
        m_senha->setFocus();
        return;
    }
    // Set before accept(): passed() reads it, and so does reject(), which would otherwise ask to
    // end the program.
    m_passed = true;
    m_senha->clear();
    accept();
}

void TfrmLogin::esqueciSenha()
{
    const QString question = m_lock.secretQuestion();
    // An empty question means no secret was configured, so there is nothing to ask.
    if (question.isEmpty()) {
        core::fncMensagem(QStringLiteral("Você não configurou uma pergunta secreta"), core::BoxKind::InfoOk);
        return;
    }
    // The question is the user's own text: shown as it is.
    const std::optional<QString> answer =
        core::Notifier::instance().showInput(Translate(QStringLiteral("Recuperando sua senha")), question, {});
    // A wrong answer shows nothing.
    if (!answer || m_lock.checkAnswer(*answer) != AccessLock::Recovery::Accepted)
        return;
    // The old password is never shown: a new one is set in its place.
    m_newPassword = true;
    m_senha->clear();
    m_senha->setFocus();
    setStatus(Translate(QStringLiteral("Digite a nova senha e pressione Entrar")));
}

bool TfrmLogin::confirmFinalizar()
{
    if (core::fncMensagem(QStringLiteral("Deseja realmente finalizar o Velmar Configurações Q9?"),
                          core::BoxKind::InfoYesNo)
        != core::BoxButton::Yes)
        return false;
    // Emitted before returning true, so handlers run before reject() lets the dialog close.
    Q_EMIT finalizarRequested();
    return true;
}

void TfrmLogin::reject()
{
    // Only the right password or the end of the program closes the window.
    if (m_passed || confirmFinalizar())
        QDialog::reject();
}

} // namespace q9::app::ui
