/*
 * Exercises two start-up decisions through their public calls. LogOffDecision::decide runs
 * table-driven against a scripted notifier installed for each row; when a question is expected,
 * the test checks exactly one warning balloon and one yes/no box with fixed texts, and otherwise
 * that nothing was shown. ReleaseAnnouncement is checked through the ShowRelease preference it
 * stores in an isolated test environment.
 */
#include "app/logoffdecision.h"
#include "app/releaseannouncement.h"
#include "core/notifier.h"
#include "core/settingsstore.h"
#include "support/testenv.h"

#include <gtest/gtest.h>

using namespace q9;
using app::LogOffDecision;

namespace {

TEST(LogOffDecision, AServiceStationLetsTheSessionEndAndOthersAskAfterTheBalloon)
{
    // One row per case: the start mode and the mayAsk answer given to decide, the button the
    // notifier will return, the expected outcome, and whether any balloon or box should appear.
    struct Case
    {
        int startMode;
        bool mayAsk;
        core::BoxButton answer;
        LogOffDecision::Outcome expected;
        bool asked;
    };
    // Mode 2 ends without asking; mode 0 answered Yes closes and allows; mode 1 answered No
    // refuses; and with asking not allowed, mode 0 allows silently even though Yes is queued.
    const Case cases[] = {
        {2, true, core::BoxButton::Yes, LogOffDecision::Outcome::Allow, false},
        {0, true, core::BoxButton::Yes, LogOffDecision::Outcome::CloseAndAllow, true},
        {1, true, core::BoxButton::No, LogOffDecision::Outcome::Refuse, true},
        {0, false, core::BoxButton::Yes, LogOffDecision::Outcome::Allow, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "mode " << c.startMode << " mayAsk " << c.mayAsk);
        core::ScriptedNotifier notifier;
        // Queued even for rows that expect no question, so those rows prove decide did not consult
        // the notifier at all.
        notifier.queueAnswer(c.answer);
        core::Notifier::install(&notifier);
        const LogOffDecision::Outcome outcome = LogOffDecision::decide(c.startMode, [&c] { return c.mayAsk; });
        // Uninstalled right after decide so no later row or test is left with a pointer to this
        // loop-local notifier.
        core::Notifier::install(nullptr);

        EXPECT_EQ(outcome, c.expected);
        if (!c.asked) {
            EXPECT_TRUE(notifier.boxes().empty());
            EXPECT_TRUE(notifier.balloons().empty());
            continue;
        }
        ASSERT_EQ(notifier.balloons().size(), 1u);
        EXPECT_EQ(notifier.balloons()[0].text, QStringLiteral("Autorização para encerrar a sessão."));
        EXPECT_EQ(notifier.balloons()[0].kind, core::BalloonKind::Warning);
        EXPECT_EQ(notifier.balloons()[0].seconds, 10);
        ASSERT_EQ(notifier.boxes().size(), 1u);
        EXPECT_EQ(notifier.boxes()[0].text, QStringLiteral("Deseja finalizar o Velmar Configurações  Q9?"));
        EXPECT_EQ(notifier.boxes()[0].kind, core::BoxKind::InfoYesNo);
    }
}

// The -1 default means "key absent", which a stored 0 or 1 can never be confused with.
int storedShowRelease()
{
    return core::SettingsStore::user().integer(QStringLiteral("Preferences/General/ShowRelease"), -1);
}

TEST(ReleaseAnnouncement, ShownUntilTurnedOffAndAMissingValueIsStoredAsOne)
{
    test::TestEnv env;
    // Starts with nothing stored; the first isDue writes the missing value as 1, and a second call
    // stays due.
    ASSERT_EQ(storedShowRelease(), -1);
    EXPECT_TRUE(app::ReleaseAnnouncement::isDue());
    EXPECT_EQ(storedShowRelease(), 1);
    EXPECT_TRUE(app::ReleaseAnnouncement::isDue());

    app::ReleaseAnnouncement::turnOff();
    EXPECT_FALSE(app::ReleaseAnnouncement::isDue());
    EXPECT_EQ(storedShowRelease(), 0);
}

} // namespace
