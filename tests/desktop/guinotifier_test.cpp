// A worker's question while the program closes: the GUI thread is waiting for
// the workers, so the question must get its default answer, not a deadlock.
#include "core/ui/guinotifier.h"
#include "core/ui/trayballoons.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QSystemTrayIcon>
#include <future>
#include <gtest/gtest.h>

using namespace q9::core;

TEST(GuiNotifierClosing, AWorkersQuestionGetsTheDefaultAnswerOnceClosing)
{
    ui::GuiNotifier notifier;
    // The worker asks while the GUI thread is busy (as in waiting for the
    // operation pool): it would wait for ever without the closing state.
    auto answer = std::async(std::launch::async, [&] {
        return notifier.message(QStringLiteral("Continuar?"), BoxKind::InfoYesNo);
    });
    EXPECT_EQ(answer.wait_for(std::chrono::milliseconds(300)), std::future_status::timeout);
    notifier.setClosing(true);
    ASSERT_EQ(answer.wait_for(std::chrono::seconds(5)), std::future_status::ready);
    EXPECT_EQ(answer.get(), BoxButton::No);
    // The queued box is dropped when the GUI thread gets to it.
    QApplication::processEvents();
    EXPECT_TRUE(QApplication::topLevelWidgets().isEmpty());
}

// The tray cannot say which balloon was clicked: a click reaches the balloon
// shown last, and one without an action makes an earlier action unreachable.
TEST(GuiNotifierBalloons, AClickRunsTheActionOfTheBalloonShownLastOnce)
{
    QSystemTrayIcon icon;
    ui::TrayBalloons tray(&icon);
    ui::GuiNotifier notifier;
    notifier.setTray(&tray);
    int cancelled = 0;
    // Shown from a worker, as a collection's balloons are.
    std::async(std::launch::async, [&] {
        notifier.showBalloon(QStringLiteral("Portaria"), QStringLiteral("Reagendada"), BalloonKind::Info, 30,
                             [&cancelled] { ++cancelled; });
    }).wait();
    QApplication::processEvents();
    ASSERT_TRUE(tray.clickable());
    Q_EMIT icon.messageClicked();
    Q_EMIT icon.messageClicked();
    EXPECT_EQ(cancelled, 1);

    notifier.showBalloon(QStringLiteral("Portaria"), QStringLiteral("Reagendada"), BalloonKind::Info, 30,
                         [&cancelled] { ++cancelled; });
    notifier.showBalloon(QStringLiteral("Portaria"), QStringLiteral("Falha ao gravar registros"),
                         BalloonKind::Error, 30);
    QApplication::processEvents();
    Q_EMIT icon.messageClicked();
    EXPECT_EQ(cancelled, 1) << "the failure shown over it does not cancel";
}
