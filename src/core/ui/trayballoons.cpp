/*
 * Remembers the click handler of the balloon shown last and runs it once when the tray icon
 * reports a click.
 */
#include "core/ui/trayballoons.h"

namespace q9::core::ui {

TrayBalloons::TrayBalloons(QSystemTrayIcon *icon, QObject *parent) : QObject(parent), m_icon(icon)
{
    connect(icon, &QSystemTrayIcon::messageClicked, this, &TrayBalloons::click);
}

void TrayBalloons::show(const QString &title, const QString &text, QSystemTrayIcon::MessageIcon kind,
                        int seconds, std::function<void()> onClick)
{
    m_onClick = std::move(onClick);
    if (m_icon)
        m_icon->showMessage(title, text, kind, seconds * 1000);
}

void TrayBalloons::click()
{
    // The handler is taken out before it runs, so a handler that shows a new balloon keeps that
    // balloon's handler.
    auto handler = std::move(m_onClick);
    m_onClick = {};
    if (handler)
        handler();
}

} // namespace q9::core::ui
