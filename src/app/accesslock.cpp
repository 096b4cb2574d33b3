/*
 * Holds the program's locked state and decides, from the stored options, what start-up asks for,
 * whether a typed password unlocks, and whether a secret answer allows a new password. Two flags
 * gate setNewPassword. m_answerAccepted is set by checkAnswer and m_newPasswordWanted by
 * askNewPasswordAtStart, and a successful save clears both and unlocks. Every change of the locked
 * state goes through setLocked, which emits lockedChanged only on a real change. Saving goes
 * through the options object and the database module, and save failures are logged.
 */
#include "app/accesslock.h"

#include "core/errorlog.h"
#include "core/notifier.h"
#include "core/translate.h"
#include "core/passwordhash.h"
#include "db/tdmmain.h"
#include "db/tq9options.h"

namespace q9::app {

AccessLock::AccessLock(db::TQ9Options &options, db::TdmMain &dm, QObject *parent)
    : QObject(parent), m_options(options), m_dm(dm)
{
}

AccessLock::AtStart AccessLock::atStart(bool serviceMode) const
{
    // Nobody can answer a login in service mode.
    if (serviceMode || !m_options.data().PassRequired)
        return AtStart::Nothing;
    // With the requirement on, a stored password leads to login; without one, the user is asked to
    // create one.
    return passwordSet() ? AtStart::Login : AtStart::AskNewPassword;
}

bool AccessLock::passwordSet() const
{
    return m_options.data().HasPassword();
}

bool AccessLock::lock()
{
    if (!passwordSet())
        return false;
    // Locking discards an earlier accepted answer, so recovery must be answered again after each
    // lock.
    m_answerAccepted = false;
    setLocked(true);
    return true;
}

void AccessLock::setLocked(bool locked)
{
    // Locking an already locked program, or unlocking an open one, emits nothing.
    if (m_locked == locked)
        return;
    m_locked = locked;
    Q_EMIT lockedChanged(locked);
}

bool AccessLock::enter(const QString &typed)
{
    const QString stored = m_options.data().PasswordHash;
    // With no stored hash, only an empty field passes; otherwise checkSecret compares the typed
    // text with the stored value.
    const bool passed = stored.isEmpty() ? typed.isEmpty() : db::TQ9Options::checkSecret(typed, stored);
    if (passed) {
        m_answerAccepted = false;
        setLocked(false);
    }
    return passed;
}

QString AccessLock::secretQuestion() const
{
    return m_options.data().SecretQuestion.trimmed();
}

bool AccessLock::answerMatches(const QString &typed, const QString &stored)
{
    const QString key = db::TQ9Options::answerKey(typed);
    // A stored value recognised as a hash is verified against the normalised key. Otherwise it is
    // compared as clear text after the same answerKey normalisation. A stored answer that
    // normalises to empty never matches, so a blank typed answer cannot pass.
    if (core::PasswordHash::isHash(stored))
        return core::PasswordHash::verify(key, stored);
    // A clear answer left by a database the upgrade has not reached yet.
    return !db::TQ9Options::answerKey(stored).isEmpty() && key == db::TQ9Options::answerKey(stored);
}

AccessLock::Recovery AccessLock::checkAnswer(const QString &answer)
{
    // With a blank question the answer is not checked and m_answerAccepted keeps its earlier
    // value.
    if (secretQuestion().isEmpty())
        return Recovery::NoQuestion;
    // A wrong answer also withdraws an earlier acceptance.
    m_answerAccepted = answerMatches(answer, m_options.data().SecretAnswerHash);
    return m_answerAccepted ? Recovery::Accepted : Recovery::Wrong;
}

AccessLock::NewPassword AccessLock::checkPassword(const QString &password)
{
    // Blank is tested first, so text made only of spaces is Blank. Length counts the untrimmed
    // text, so 11 characters give TooLong before the quote check.
    if (password.trimmed().isEmpty())
        return NewPassword::Blank;
    if (password.size() > db::TQ9Options::kMaxPassword)
        return NewPassword::TooLong;
    if (password.contains(kRefused))
        return NewPassword::NotAllowed;
    return NewPassword::Saved;
}

AccessLock::NewPassword AccessLock::setNewPassword(const QString &password, QString *error)
{
    // Without an accepted answer or a start-up request, nothing is checked or saved.
    if (!m_answerAccepted && !m_newPasswordWanted)
        return NewPassword::Failed;
    const NewPassword check = checkPassword(password);
    if (check != NewPassword::Saved)
        return check;
    const db::ExecResult saved = m_options.SavePassword(m_dm, true, password);
    // On a failed save both flags are kept and the lock stays as it was, so the user can try
    // again.
    if (!saved) {
        core::LogError(QStringLiteral("EDatabaseError"), saved.error, QStringLiteral("Recuperando sua senha"));
        if (error)
            *error = saved.error;
        return NewPassword::Failed;
    }
    m_answerAccepted = false;
    m_newPasswordWanted = false;
    setLocked(false);
    return NewPassword::Saved;
}

QString AccessLock::refusalText(NewPassword result)
{
    switch (result) {
    // Saved has no refusal, so it falls through to the empty string.
    case NewPassword::Saved: break;
    case NewPassword::Blank: return QStringLiteral("Senhas em branco não são permitidas\rPor favor informe um nova senha");
    case NewPassword::TooLong: return QStringLiteral("A senha deve ter no máximo 10 caracteres.");
    case NewPassword::NotAllowed: return QStringLiteral("O caracter ' não é permitido.");
    case NewPassword::Failed: return QStringLiteral("Não foi possível gravar a nova senha.");
    }
    return {};
}

bool AccessLock::askNewPasswordAtStart()
{
    m_newPasswordWanted = true;
    while (core::fncMensagem(QStringLiteral("Deseja inserir uma nova senha?"), core::BoxKind::InfoYesNo)
           == core::BoxButton::Yes) {
        const std::optional<QString> typed = core::Notifier::instance().input(
            QStringLiteral("VelmarQ9 - Alerta de Segurança"),
            QStringLiteral("Senhas em branco não são permitidas\rPor favor informe um nova senha"), {});
        // A cancelled input dialog goes back to the yes/no question instead of ending the loop.
        if (!typed)
            continue;
        const NewPassword result = setNewPassword(*typed);
        if (result == NewPassword::Saved)
            return true;
        // A blank one is what the prompt itself says; the others are told.
        if (result != NewPassword::Blank)
            core::fncMensagem(refusalText(result), core::BoxKind::WarningOk);
    }
    // Answering No clears the request and saves the requirement as off with an empty password. A
    // failed save is only logged, and the result is still false.
    m_newPasswordWanted = false;
    const db::ExecResult off = m_options.SavePassword(m_dm, false, {});
    if (!off)
        core::LogError(QStringLiteral("EDatabaseError"), off.error, QStringLiteral("Login"));
    return false;
}

} // namespace q9::app
