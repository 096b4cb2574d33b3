#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QSystemTrayIcon>
#include <functional>

namespace q9::core::ui {

// The balloons of one tray icon and what a click on them does. The tray does
// not say which balloon was clicked, so only the one shown last is: its
// handler replaces any earlier one, and a balloon without one clears it.
class TrayBalloons : public QObject
{
    Q_OBJECT
public:
    explicit TrayBalloons(QSystemTrayIcon *icon, QObject *parent = nullptr);

    void show(const QString &title, const QString &text, QSystemTrayIcon::MessageIcon kind,
              int seconds, std::function<void()> onClick = {});
    // A click on the current balloon: its handler runs once.
    void click();
    // The icon went away: nothing shown can be clicked any more.
    void clear() { m_onClick = {}; }
    bool clickable() const { return bool(m_onClick); }

private:
    QPointer<QSystemTrayIcon> m_icon;
    std::function<void()> m_onClick;
};

} // namespace q9::core::ui
