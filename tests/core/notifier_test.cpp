/*
 * Checks the notifier front end. A headless notifier answers each box with its default button and
 * reports every question and balloon to a line callback. A notifier installed process-wide
 * receives the free message functions' calls until install(nullptr) removes it. Some calls pass
 * their texts through the installed translator and others show them as given. The scripted
 * notifier records boxes and balloons and hands out queued answers, so the tests can read back
 * what was shown.
 */
#include "core/notifier.h"
#include "core/translate.h"

#include <gtest/gtest.h>

using namespace q9::core;

TEST(Notifier, HeadlessAnswersTheDefaultButtonAndLogsTheQuestion)
{
    // Boxes with only an Ok button answer Ok, and every Yes/No kind answers No, with or without
    // Cancel.
    struct Case { BoxKind kind; BoxButton expected; };
    const Case cases[] = {
        {BoxKind::InfoOk, BoxButton::Ok},          {BoxKind::InfoYesNo, BoxButton::No},
        {BoxKind::WarningYesNo, BoxButton::No},    {BoxKind::WarningYesNoDefaultNo, BoxButton::No},
        {BoxKind::InfoYesNoCancel, BoxButton::No}, {BoxKind::WarningOk, BoxButton::Ok},
        {BoxKind::ErrorOk, BoxButton::Ok},
    };
    QStringList lines;
    // The callback collects each line the headless notifier reports, so seven kinds must give
    // exactly seven lines.
    HeadlessNotifier headless([&](const QString &l) { lines << l; });
    for (const Case &c : cases)
        EXPECT_EQ(headless.message(QStringLiteral("Pergunta?"), c.kind), c.expected);
    EXPECT_EQ(lines.size(), 7);
    EXPECT_TRUE(lines.first().startsWith(QStringLiteral("Pergunta?")));
    // A balloon is reported as its title and text joined by ": ".
    headless.balloon(QStringLiteral("Equipamento"), QStringLiteral("Conectado"), BalloonKind::Info, 5);
    EXPECT_EQ(lines.last(), QStringLiteral("Equipamento: Conectado"));
    // No one can type, so input returns no value.
    EXPECT_FALSE(headless.input(QStringLiteral("c"), QStringLiteral("p"), QString()).has_value());
}

TEST(Notifier, InstalledNotifierReceivesMessagesUntilRemoved)
{
    ScriptedNotifier scripted;
    // There is one queued answer, so the first box takes it and the second falls back to its
    // kind's default.
    scripted.queueAnswer(BoxButton::Yes);
    Notifier::install(&scripted);
    EXPECT_EQ(fncMensagem(QStringLiteral("Continuar?"), BoxKind::WarningYesNo), BoxButton::Yes);
    // The queue is empty: the box's default answer.
    EXPECT_EQ(fncMensagem(QStringLiteral("De novo?"), BoxKind::WarningYesNo), BoxButton::No);
    // The notifier is uninstalled while scripted is still alive, so afterwards instance() no
    // longer returns it.
    Notifier::install(nullptr);
    ASSERT_EQ(scripted.boxes().size(), 2u);
    EXPECT_EQ(scripted.boxes()[0].text, QStringLiteral("Continuar?"));
    EXPECT_EQ(&Notifier::instance() == &scripted, false);
}

TEST(Notifier, ProgramTextsAreTranslatedOnceAndShownTextsNeverLookedUp)
{
    QStringList asked;
    // The translator brackets every text and records what it was asked for, which shows both the
    // translated output and the number of lookups.
    installTranslator([&asked](const QString &text) -> QString {
        asked << text;
        return QLatin1Char('<') + text + QLatin1Char('>');
    });
    ScriptedNotifier scripted;
    Notifier::install(&scripted);
    // fncMensagem and balloon translate their texts, while showMessage and showBalloon show theirs
    // unchanged, so only Aviso, Coleta and Continuar? are looked up.
    fncMensagem(QStringLiteral("Continuar?"), BoxKind::InfoYesNo);
    showMessage(QStringLiteral("Connected to 127.0.0.7"), BoxKind::InfoOk);
    Notifier::instance().balloon(QStringLiteral("Aviso"), QStringLiteral("Coleta"), BalloonKind::Info, 5);
    Notifier::instance().showBalloon(QStringLiteral("Portaria"), QStringLiteral("Failed"), BalloonKind::Error, 30);
    Notifier::install(nullptr);
    // The translator is reset before the captured list goes out of scope.
    installTranslator({});

    asked.sort();   // a balloon's title and text are looked up in either order
    EXPECT_EQ(asked, (QStringList{QStringLiteral("Aviso"), QStringLiteral("Coleta"), QStringLiteral("Continuar?")}));
    ASSERT_EQ(scripted.boxes().size(), 2u);
    EXPECT_EQ(scripted.boxes()[0].text, QStringLiteral("<Continuar?>"));
    EXPECT_EQ(scripted.boxes()[1].text, QStringLiteral("Connected to 127.0.0.7"));
    ASSERT_EQ(scripted.balloons().size(), 2u);
    EXPECT_EQ(scripted.balloons()[0].title, QStringLiteral("<Aviso>"));
    EXPECT_EQ(scripted.balloons()[0].text, QStringLiteral("<Coleta>"));
    EXPECT_EQ(scripted.balloons()[1].title, QStringLiteral("Portaria"));
    EXPECT_EQ(scripted.balloons()[1].text, QStringLiteral("Failed"));
}
