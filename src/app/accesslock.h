#pragma once

#include "db/sqlresult.h"

#include <QObject>
#include <QString>

namespace q9::db {
class TdmMain;
class TQ9Options;
}

namespace q9::app {

// The program's access lock: whether it is locked behind its password, what
// the login window accepts, and the password recovery by the secret answer.
// While locked nothing but the login window reaches the program: every menu,
// shortcut, tray item and a second launch's raise ask allows() first.
class AccessLock : public QObject
{
    Q_OBJECT
public:
    // What the deferred start asks for.
    enum class AtStart {
        Nothing,          // no password wanted, or service mode
        Login,            // the login window
        AskNewPassword,   // a password is wanted but none is set
    };
    enum class Recovery { NoQuestion, Wrong, Accepted };
    enum class NewPassword { Saved, Blank, TooLong, NotAllowed, Failed };
    static constexpr QChar kRefused = u'\'';

    // The rule of every password field: not blank, at most 10 characters
    // (what is typed is what is hashed) and without the refused character.
    // Saved when the text may be stored.
    static NewPassword checkPassword(const QString &password);
    // The secret answer as it is hashed and compared.
    static bool answerMatches(const QString &typed, const QString &stored);

    AccessLock(db::TQ9Options &options, db::TdmMain &dm, QObject *parent = nullptr);

    AtStart atStart(bool serviceMode) const;
    // "Bloquear Acesso" needs a password to unlock with.
    bool passwordSet() const;

    // False (and stays open) when no password is set.
    bool lock();
    bool locked() const { return m_locked; }
    // Anything other than the login window itself.
    bool allows() const { return !m_locked; }

    // "Entrar": the typed text must equal the password exactly (case counts);
    // with no password set, an empty field passes. A match unlocks.
    bool enter(const QString &typed);

    QString secretQuestion() const;
    // The answer is compared trimmed and in upper case, so neither blanks
    // nor case matter. Accepted lets one new password be set.
    Recovery checkAnswer(const QString &answer);
    bool mayChangePassword() const { return m_answerAccepted; }
    // Stores a new password (hashed) after an accepted answer or when the
    // start finds none set; a saved one unlocks. The old one is never shown.
    NewPassword setNewPassword(const QString &password, QString *error = nullptr);
    // At start, with a password wanted but none set: asks "Deseja inserir
    // uma nova senha?" until a password is stored or the user answers No,
    // which turns the requirement off. True when a password was stored.
    bool askNewPasswordAtStart();
    // The text that tells why a new password was not stored (untranslated).
    static QString refusalText(NewPassword result);

Q_SIGNALS:
    void lockedChanged(bool locked);

private:
    void setLocked(bool locked);

    db::TQ9Options &m_options;
    db::TdmMain &m_dm;
    bool m_locked = false;
    bool m_answerAccepted = false;
    bool m_newPasswordWanted = false;
};

} // namespace q9::app
