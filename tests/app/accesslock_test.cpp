// The access password, the lock and the secret-answer recovery on a real
// database: what is stored, what opens the program, what survives a restart.
#include "app/accesslock.h"
#include "app/optionseditor.h"
#include "core/notifier.h"
#include "core/passwordhash.h"
#include "db/tdmmain.h"
#include "db/tq9options.h"
#include "support/testdatabase.h"

#include <QSignalSpy>
#include <gtest/gtest.h>

using namespace q9;
using app::AccessLock;

namespace {

// Runs each test on a real database from test::DatabaseTest, with the scripted notifier installed
// and the options row loaded.
class AccessLockTest : public test::DatabaseTest
{
protected:
    void SetUp() override
    {
        DatabaseTest::SetUp();
        // If the base SetUp skipped the test or failed fatally, return before dm() or the options
        // are touched.
        if (IsSkipped() || HasFatalFailure())
            return;
        // AccessLock's boxes and prompts go to m_notifier, which the tests fill with answers;
        // TearDown uninstalls it before the base teardown, so the notifier is never left pointing
        // at a destroyed member.
        core::Notifier::install(&m_notifier);
        ASSERT_TRUE(m_options.LoadOptions(dm()));
    }
    void TearDown() override
    {
        core::Notifier::install(nullptr);
        DatabaseTest::TearDown();
    }

    // As the options dialog stores them.
    void setSecrets(const QString &password, const QString &question, const QString &answer)
    {
        app::OptionsForm form = app::OptionsEditor::open(m_options.data(), {}, false);
        form.passRequired = true;
        form.newPassword = password;
        form.question = question;
        form.newAnswer = answer;
        ASSERT_TRUE(app::OptionsEditor::save(dm(), m_options, form).ok);
    }

    QString stored(const char *column)
    {
        // A column name can't be a bound parameter, so it is spliced into the text; callers pass
        // only fixed KV00 column names.
        const auto v = dm().QueryText(QStringLiteral("SELECT %1 FROM KV00").arg(QLatin1String(column)));
        // EXPECT rather than ASSERT, so a missing row is recorded and the empty value is still
        // returned.
        EXPECT_TRUE(v.found);
        return v.value;
    }

    core::ScriptedNotifier m_notifier;
    db::TQ9Options m_options;
};

TEST_F(AccessLockTest, TheDatabaseHoldsOnlyHashesAndThePasswordMustMatchExactly)
{
    setSecrets(QStringLiteral("Senha9"), QStringLiteral("Cor preferida?"), QStringLiteral("Azul"));
    // The raw columns are read back to prove that only hashes reach the table.
    const QString password = stored("KV00_ST_PASSWORD");
    const QString answer = stored("KV00_ST_SECRETRESP");
    EXPECT_TRUE(core::PasswordHash::isHash(password));
    EXPECT_TRUE(core::PasswordHash::isHash(answer));
    EXPECT_FALSE(password.contains(QStringLiteral("Senha9")));
    // The answer is checked in any case because answers are matched ignoring case, as
    // TheSecretAnswerIgnoresBlanksAndCase shows.
    EXPECT_FALSE(answer.contains(QStringLiteral("AZUL"), Qt::CaseInsensitive));
    EXPECT_EQ(stored("KV00_ST_SECRETPERG"), QStringLiteral("Cor preferida?"));

    AccessLock lock(m_options, dm());
    QSignalSpy changed(&lock, &AccessLock::lockedChanged);
    ASSERT_TRUE(lock.lock());
    EXPECT_FALSE(lock.allows());
    // A different case, a trailing blank, an empty entry and a prefix are all refused: unlike the
    // answer, the password must match exactly.
    for (const char *wrong : {"senha9", "SENHA9", "Senha9 ", "", "Senha"})
        EXPECT_FALSE(lock.enter(QString::fromUtf8(wrong))) << wrong;
    EXPECT_TRUE(lock.locked());
    EXPECT_TRUE(lock.enter(QStringLiteral("Senha9")));
    EXPECT_TRUE(lock.allows());
    // Two emissions, one from lock() and one from the right entry; the five wrong entries emit
    // nothing.
    EXPECT_EQ(changed.size(), 2);
}

TEST_F(AccessLockTest, WithoutAPasswordTheProgramCannotBeLocked)
{
    AccessLock lock(m_options, dm());
    EXPECT_FALSE(lock.passwordSet());
    // With no password stored, lock() refuses and allows() stays true.
    EXPECT_FALSE(lock.lock());
    EXPECT_TRUE(lock.allows());
    EXPECT_TRUE(lock.enter(QString())) << "Enter on an empty field passes";
    EXPECT_FALSE(lock.enter(QStringLiteral("x")));
}

TEST_F(AccessLockTest, TheSecretAnswerIgnoresBlanksAndCase)
{
    struct Case { const char *saved; const char *typed; AccessLock::Recovery expected; };
    // Blanks around the text and letter case are ignored on both the saved and the typed side; an
    // extra letter or an empty entry fails.
    const Case cases[] = {
        {"Resposta", " RESPOSTA ", AccessLock::Recovery::Accepted},
        {" resposta ", "Resposta", AccessLock::Recovery::Accepted},
        {"Resposta", "Respostas", AccessLock::Recovery::Wrong},
        {"Resposta", "", AccessLock::Recovery::Wrong},
    };
    for (const Case &c : cases) {
        // Each case saves its own answer, and a new AccessLock reads it from the updated options.
        setSecrets(QStringLiteral("Senha9"), QStringLiteral("Cor?"), QString::fromUtf8(c.saved));
        AccessLock lock(m_options, dm());
        EXPECT_EQ(lock.checkAnswer(QString::fromUtf8(c.typed)), c.expected) << c.saved << " / " << c.typed;
        // Changing the password becomes possible only after an Accepted answer.
        EXPECT_EQ(lock.mayChangePassword(), c.expected == AccessLock::Recovery::Accepted);
    }
    // A clear answer the upgrade has not hashed yet follows the same rule.
    EXPECT_TRUE(AccessLock::answerMatches(QStringLiteral(" RESPOSTA "), QStringLiteral("Resposta")));
    // Two empty strings do not match, so an empty answer never opens recovery.
    EXPECT_FALSE(AccessLock::answerMatches(QString(), QString()));
}

TEST_F(AccessLockTest, ARightAnswerSetsANewPasswordThatWorksAfterARestart)
{
    setSecrets(QStringLiteral("Antiga1"), QStringLiteral("Cor?"), QStringLiteral(" resposta "));
    {
        AccessLock lock(m_options, dm());
        ASSERT_TRUE(lock.lock());
        // Before a right answer, setNewPassword refuses and stores nothing.
        EXPECT_EQ(lock.setNewPassword(QStringLiteral("Intrusa")), AccessLock::NewPassword::Failed)
            << "no new password without the answer";
        ASSERT_EQ(lock.checkAnswer(QStringLiteral(" resposta ")), AccessLock::Recovery::Accepted);
        EXPECT_EQ(lock.setNewPassword(QStringLiteral("Nova#2")), AccessLock::NewPassword::Saved);
        EXPECT_FALSE(lock.locked());
        // The acceptance is used up by one saved password.
        EXPECT_FALSE(lock.mayChangePassword()) << "one answer, one new password";
    }
    // Fresh options loaded from the database stand for a restart: nothing held in the first lock's
    // memory carries over.
    db::TQ9Options restarted;
    ASSERT_TRUE(restarted.LoadOptions(dm()));
    AccessLock lock(restarted, dm());
    // With a password stored, a normal start asks for it.
    EXPECT_EQ(lock.atStart(false), AccessLock::AtStart::Login);
    ASSERT_TRUE(lock.lock());
    EXPECT_FALSE(lock.enter(QStringLiteral("Antiga1")));
    EXPECT_TRUE(lock.enter(QStringLiteral("Nova#2")));
}

TEST_F(AccessLockTest, ANewPasswordIsRefusedWhenBlankTooLongOrHoldingAQuote)
{
    setSecrets(QStringLiteral("Antiga1"), QStringLiteral("Cor?"), QStringLiteral("azul"));
    // The hash is kept so the test can prove that the refused passwords changed nothing.
    const QString before = stored("KV00_ST_PASSWORD");
    struct Case { const char *password; AccessLock::NewPassword expected; };
    const Case cases[] = {
        {"", AccessLock::NewPassword::Blank},
        {"   ", AccessLock::NewPassword::Blank},
        {"12345678901", AccessLock::NewPassword::TooLong},
        {"ab'cd", AccessLock::NewPassword::NotAllowed},
    };
    AccessLock lock(m_options, dm());
    for (const Case &c : cases) {
        // The answer is given again before each case, so every case starts accepted whether or not
        // a refusal uses the acceptance up.
        ASSERT_EQ(lock.checkAnswer(QStringLiteral("AZUL")), AccessLock::Recovery::Accepted);
        EXPECT_EQ(lock.setNewPassword(QString::fromUtf8(c.password)), c.expected) << c.password;
    }
    EXPECT_EQ(stored("KV00_ST_PASSWORD"), before);
    // The limit is ten characters: "12345678901" has 11 and was TooLong, while these ten are
    // saved.
    EXPECT_EQ(lock.setNewPassword(QStringLiteral("1234567890")), AccessLock::NewPassword::Saved)
        << "ten characters are taken whole";
}

TEST_F(AccessLockTest, RecoveryWithoutAQuestionSaysSo)
{
    // A question of only blanks counts as no question at all.
    setSecrets(QStringLiteral("Senha9"), QStringLiteral("   "), QString());
    AccessLock lock(m_options, dm());
    EXPECT_EQ(lock.checkAnswer(QStringLiteral("qualquer")), AccessLock::Recovery::NoQuestion);
}

TEST_F(AccessLockTest, TheStartAsksForAMissingPasswordUntilOneIsGivenOrDeclined)
{
    // Written straight into the table to make the state the dialog would refuse: password required
    // but empty.
    ASSERT_TRUE(dm().ExecSQL(QStringLiteral("UPDATE KV00 SET KV00_BL_PASSREQUIRED = 1, KV00_ST_PASSWORD = ''")));
    ASSERT_TRUE(m_options.LoadOptions(dm()));
    {
        AccessLock lock(m_options, dm());
        ASSERT_EQ(lock.atStart(false), AccessLock::AtStart::AskNewPassword);
        // The true argument is service mode.
        EXPECT_EQ(lock.atStart(true), AccessLock::AtStart::Nothing) << "service mode never asks";
        // A blank one, a cancelled prompt, one too long, then a good one.
        for (core::BoxButton b : {core::BoxButton::Yes, core::BoxButton::Yes, core::BoxButton::Yes,
                                  core::BoxButton::Ok /* the length notice */, core::BoxButton::Yes})
            m_notifier.queueAnswer(b);
        m_notifier.queueInput(QStringLiteral(" "));
        m_notifier.queueInput(std::nullopt);
        m_notifier.queueInput(QStringLiteral("12345678901"));
        m_notifier.queueInput(QStringLiteral("Boa5"));
        EXPECT_TRUE(lock.askNewPasswordAtStart());
        // Trace of the queues: Yes then " " (blank, asked again), Yes then cancel (asked again),
        // Yes then eleven characters followed by the Ok notice, Yes then "Boa5". That makes four
        // prompts and five boxes, with the notice at index 3.
        EXPECT_EQ(m_notifier.prompts().size(), 4);
        ASSERT_EQ(m_notifier.boxes().size(), 5u) << "four questions and the length notice";
        EXPECT_EQ(m_notifier.boxes()[3].text, QStringLiteral("A senha deve ter no máximo 10 caracteres."));
    }
    db::TQ9Options restarted;
    ASSERT_TRUE(restarted.LoadOptions(dm()));
    AccessLock lock(restarted, dm());
    EXPECT_EQ(lock.atStart(false), AccessLock::AtStart::Login);
    ASSERT_TRUE(lock.lock());
    EXPECT_TRUE(lock.enter(QStringLiteral("Boa5")));

    // Answering No turns the requirement off for good.
    ASSERT_TRUE(dm().ExecSQL(QStringLiteral("UPDATE KV00 SET KV00_ST_PASSWORD = ''")));
    // Reloaded so the lock sees the empty password again.
    ASSERT_TRUE(restarted.LoadOptions(dm()));
    // A single No ends the prompt without asking for any input.
    m_notifier.queueAnswer(core::BoxButton::No);
    EXPECT_FALSE(lock.askNewPasswordAtStart());
    db::TQ9Options again;
    ASSERT_TRUE(again.LoadOptions(dm()));
    EXPECT_FALSE(again.data().PassRequired);
    // With the requirement turned off, a normal start asks for nothing.
    EXPECT_EQ(AccessLock(again, dm()).atStart(false), AccessLock::AtStart::Nothing);
}

} // namespace
