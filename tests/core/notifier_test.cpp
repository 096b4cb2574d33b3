#include "core/notifier.h"

#include <gtest/gtest.h>

using namespace q9::core;

TEST(Notifier, HeadlessAnswersTheDefaultButtonAndLogsTheQuestion)
{
    struct Case { BoxKind kind; BoxButton expected; };
    const Case cases[] = {
        {BoxKind::InfoOk, BoxButton::Ok},          {BoxKind::InfoYesNo, BoxButton::No},
        {BoxKind::WarningYesNo, BoxButton::No},    {BoxKind::WarningYesNoDefaultNo, BoxButton::No},
        {BoxKind::InfoYesNoCancel, BoxButton::No}, {BoxKind::WarningOk, BoxButton::Ok},
        {BoxKind::ErrorOk, BoxButton::Ok},
    };
    QStringList lines;
    HeadlessNotifier headless([&](const QString &l) { lines << l; });
    for (const Case &c : cases)
        EXPECT_EQ(headless.message(QStringLiteral("Pergunta?"), c.kind), c.expected);
    EXPECT_EQ(lines.size(), 7);
    EXPECT_TRUE(lines.first().startsWith(QStringLiteral("Pergunta?")));
    headless.balloon(QStringLiteral("Equipamento"), QStringLiteral("Conectado"), BalloonKind::Info, 5);
    EXPECT_EQ(lines.last(), QStringLiteral("Equipamento: Conectado"));
    EXPECT_FALSE(headless.input(QStringLiteral("c"), QStringLiteral("p"), QString()).has_value());
}

TEST(Notifier, InstalledNotifierReceivesMessagesUntilRemoved)
{
    ScriptedNotifier scripted;
    scripted.queueAnswer(BoxButton::Yes);
    Notifier::install(&scripted);
    EXPECT_EQ(fncMensagem(QStringLiteral("Continuar?"), BoxKind::WarningYesNo), BoxButton::Yes);
    // The queue is empty: the box's default answer.
    EXPECT_EQ(fncMensagem(QStringLiteral("De novo?"), BoxKind::WarningYesNo), BoxButton::No);
    Notifier::install(nullptr);
    ASSERT_EQ(scripted.boxes().size(), 2u);
    EXPECT_EQ(scripted.boxes()[0].text, QStringLiteral("Continuar?"));
    EXPECT_EQ(&Notifier::instance() == &scripted, false);
}
