// The tray's hide/show toggle: a double click where the tray reports one, the
// single click where it reports nothing else.
#include "app/ui/tvelmarsystray.h"

#include <QSignalSpy>
#include <gtest/gtest.h>

using q9::app::ui::TVelmarSystray;

TEST(TVelmarSystray, TogglesOnTheDoubleClickWhereTheTrayReportsOne)
{
    using R = QSystemTrayIcon::ActivationReason;
    struct Case
    {
        const char *gesture;
        TVelmarSystray::Clicks clicks;
        QList<R> delivered; // what the tray reports for the gesture
        int toggles;
    };
    const Case cases[] = {
        // An embedded icon reports the first press of a double click too.
        {"double click, embedded icon", TVelmarSystray::Clicks::Double, {R::Trigger, R::DoubleClick}, 1},
        {"single click, embedded icon", TVelmarSystray::Clicks::Double, {R::Trigger}, 0},
        {"click, StatusNotifier host", TVelmarSystray::Clicks::SingleOnly, {R::Trigger}, 1},
        {"context menu, embedded icon", TVelmarSystray::Clicks::Double, {R::Context}, 0},
        {"context menu, StatusNotifier host", TVelmarSystray::Clicks::SingleOnly, {R::Context}, 0},
        {"middle click, StatusNotifier host", TVelmarSystray::Clicks::SingleOnly, {R::MiddleClick}, 0},
    };
    for (const Case &c : cases) {
        TVelmarSystray tray(QStringLiteral("VelmarQ9"), c.clicks);
        QSignalSpy toggled(&tray, &TVelmarSystray::toggleRequested);
        for (const R reason : c.delivered)
            Q_EMIT tray.icon()->activated(reason);
        EXPECT_EQ(toggled.size(), c.toggles) << c.gesture;
    }
}
