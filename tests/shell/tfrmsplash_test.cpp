// The start window on the offscreen platform, and the headless form of its texts.
#include "app/startupprogress.h"
#include "app/ui/tfrmsplash.h"
#include "support/testenv.h"

#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QScreen>
#include <QTest>
#include <gtest/gtest.h>

using q9::app::ui::TfrmSplash;

namespace {

// Both helpers look children up by object name and give nullptr when the name is absent.
QLabel *statusLabel(TfrmSplash &s) { return s.findChild<QLabel *>(QStringLiteral("lblStatus")); }
QProgressBar *bar(TfrmSplash &s) { return s.findChild<QProgressBar *>(QStringLiteral("pbProgresso")); }

// Delivers pending deferred deletions without running an event loop, so a QPointer shows right
// away whether the window has deleted itself.
void deleteClosed()
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

TEST(Splash, BorderlessTranslucentCentredWindowWithItsCaption)
{
    auto *splash = new TfrmSplash(false);
    QPointer<TfrmSplash> guard(splash);
    splash->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(splash));
    EXPECT_EQ(splash->windowTitle(), QStringLiteral("Velmar Q9 for Microsoft Windows"));
    EXPECT_TRUE(splash->windowFlags() & Qt::FramelessWindowHint);
    // 200 of 255 is about 0.784; the tolerance allows for rounding of the stored opacity.
    EXPECT_NEAR(splash->windowOpacity(), 200.0 / 255.0, 0.01);
    EXPECT_EQ(splash->geometry().center(), QGuiApplication::primaryScreen()->availableGeometry().center());
    EXPECT_EQ(splash->findChild<QLabel *>(QStringLiteral("lblFinalizar")), nullptr);
    // fecha is the start sequence's way to close; the null QPointer afterwards shows the window
    // also deleted itself.
    splash->fecha();
    deleteClosed();
    EXPECT_TRUE(guard.isNull());
}

TEST(Splash, StatusAndProgressThroughTheStartupInterface)
{
    TfrmSplash splash(false);
    splash.show();
    // Driven through the StartupProgress base, so the interface calls reach the widgets.
    q9::app::StartupProgress &progress = splash;

    progress.status(QStringLiteral("Verificando componentes ..."));
    EXPECT_EQ(statusLabel(splash)->text(), QStringLiteral("Verificando componentes ..."));

    EXPECT_FALSE(bar(splash)->isVisible());
    progress.iniciaProgresso(4);
    EXPECT_TRUE(bar(splash)->isVisible());
    EXPECT_EQ(bar(splash)->maximum(), 4);
    EXPECT_EQ(bar(splash)->value(), 0);
    progress.avancaProgresso(3);
    EXPECT_TRUE(bar(splash)->isVisible());
    EXPECT_EQ(bar(splash)->value(), 3);
    // Reaching the maximum, 4 of 4, hides the bar again.
    progress.avancaProgresso(4);
    EXPECT_FALSE(bar(splash)->isVisible());
    // A second run starts the bar again.
    progress.iniciaProgresso(2);
    EXPECT_TRUE(bar(splash)->isVisible());
    EXPECT_EQ(bar(splash)->value(), 0);
}

TEST(Splash, UserCannotCloseItOnlyTheStartSequence)
{
    auto *splash = new TfrmSplash(false);
    QPointer<TfrmSplash> guard(splash);
    splash->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(splash));

    QTest::keyClick(splash, Qt::Key_F4, Qt::AltModifier);
    // QWidget::close returns false when the close event was ignored, so the window refuses both
    // this and Alt+F4 and stays alive.
    EXPECT_FALSE(splash->close()); // what the window manager's close does
    deleteClosed();
    ASSERT_FALSE(guard.isNull());
    EXPECT_TRUE(splash->isVisible());

    splash->fecha();
    deleteClosed();
    EXPECT_TRUE(guard.isNull());
}

TEST(Splash, ServiceModeLinkEndsTheProcessWithCodeZero)
{
    TfrmSplash splash(true);
    std::vector<int> exits;
    // The exit hook records the code instead of ending the test process.
    splash.setExit([&](int code) { exits.push_back(code); });
    splash.show();
    auto *link = splash.findChild<QLabel *>(QStringLiteral("lblFinalizar"));
    ASSERT_NE(link, nullptr);
    EXPECT_TRUE(link->text().contains(QStringLiteral("Finalizar o Velmar Configurações Q9")));
    EXPECT_EQ(link->cursor().shape(), Qt::PointingHandCursor);
    EXPECT_TRUE(exits.empty());
    // Emitting linkActivated directly stands for a click on the link.
    Q_EMIT link->linkActivated(QStringLiteral("finalizar"));
    EXPECT_EQ(exits, std::vector<int>{0});
}

TEST(Splash, HeadlessStartLogsTheSameTexts)
{
    q9::test::TestEnv env;
    // The headless form has no widgets; its texts go to Log_erros.log in the test environment's
    // user data folder.
    q9::app::LoggedStartupProgress progress;
    progress.status(QStringLiteral("Conectando ao banco de dados..."));
    progress.iniciaProgresso(3);
    progress.avancaProgresso(3);
    QFile log(env.userDataDir() + QStringLiteral("Log_erros.log"));
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    EXPECT_TRUE(QString::fromUtf8(log.readAll()).contains(QStringLiteral("Conectando ao banco de dados...")));
}

} // namespace

// Widgets need a QApplication, so this test has its own entry instead of the shared
// QCoreApplication one.
int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
