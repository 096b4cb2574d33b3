#pragma once

#include <QObject>
#include <QSystemTrayIcon>
#include <functional>

class QAction;
class QMenu;

namespace q9::core::ui {
class TrayBalloons;
}

namespace q9::app::ui {

// The notification-area icon: hint, menu `ppSystray` ("Ocultar janela" /
// "Mostrar janela", "Finalizar"), double-click, balloons whose click runs the
// handler given with that balloon (cleared when another balloon replaces it),
// and the collecting icon.
class TVelmarSystray : public QObject
{
    Q_OBJECT
public:
    // What the notification area delivers: an embedded icon reports a double
    // click (after the single click of its first press); a StatusNotifier
    // host reports single clicks only.
    enum class Clicks { Double, SingleOnly };
    // The kind of tray this session has, as the toolkit will choose it.
    static Clicks sessionClicks();
    // Whether an activation toggles the window: the double click where the
    // tray has one, otherwise the single click.
    static bool toggles(QSystemTrayIcon::ActivationReason reason, Clicks clicks);

    explicit TVelmarSystray(const QString &hint, QObject *parent = nullptr);
    TVelmarSystray(const QString &hint, Clicks clicks, QObject *parent = nullptr);
    ~TVelmarSystray() override;

    QSystemTrayIcon *icon() const { return m_icon; }
    QMenu *menu() const { return m_menu; }
    QAction *hideShowAction() const { return m_hideShow; }
    QAction *finalizarAction() const { return m_finalizar; }
    // The notifier's balloons go here too, so one click rule holds for all.
    core::ui::TrayBalloons *balloons() const { return m_balloons; }

    // shown: the window is visible, so the item offers to hide it.
    void setWindowShown(bool shown);
    void balloon(const QString &title, const QString &text, QSystemTrayIcon::MessageIcon kind,
                 int seconds, std::function<void()> onClick = {});
    // Runs the current balloon's click handler (what a click does).
    void clickBalloon();
    void show();
    void hide();
    // The collecting icon while collections run minimised; else the program's.
    void setCollecting(bool collecting);
    bool collecting() const { return m_collecting; }

Q_SIGNALS:
    void toggleRequested();
    void finalizarRequested();

private:
    QSystemTrayIcon *m_icon = nullptr;
    QMenu *m_menu = nullptr;
    QAction *m_hideShow = nullptr;
    QAction *m_finalizar = nullptr;
    core::ui::TrayBalloons *m_balloons = nullptr;
    bool m_collecting = false;
};

} // namespace q9::app::ui
