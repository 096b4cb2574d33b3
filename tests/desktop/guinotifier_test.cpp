// A worker's question while the program closes: the GUI thread is waiting for
// the workers, so the question must get its default answer, not a deadlock.
#include "core/ui/guinotifier.h"

#include <QApplication>
#include <QElapsedTimer>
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
