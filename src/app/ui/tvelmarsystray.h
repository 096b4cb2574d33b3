#pragma once

#include <QObject>
#include <QSystemTrayIcon>
#include <functional>

class QAction;
class QMenu;

namespace q9::app::ui {

// The notification-area icon: hint, menu `ppSystray` ("Ocultar janela" /
// "Mostrar janela", "Finalizar"), double-click, and balloons whose click runs
// the handler given with that balloon (cleared when another balloon replaces it).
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

    // shown: the window is visible, so the item offers to hide it.
    void setWindowShown(bool shown);
    void balloon(const QString &title, const QString &text, QSystemTrayIcon::MessageIcon kind,
                 int seconds, std::function<void()> onClick = {});
    // Runs the current balloon's click handler (what a click does).
    void clickBalloon();
    void show();
    void hide();

Q_SIGNALS:
    void toggleRequested();
    void finalizarRequested();

private:
    QSystemTrayIcon *m_icon = nullptr;
    QMenu *m_menu = nullptr;
    QAction *m_hideShow = nullptr;
    QAction *m_finalizar = nullptr;
    std::function<void()> m_onClick;
};

} // namespace q9::app::ui
