#pragma once

#include "core/notifier.h"

#include <QObject>
#include <QPointer>
#include <atomic>

class QWidget;

namespace q9::core::ui {

class TrayBalloons;

// The desktop's notifier: message boxes, input boxes and tray balloons. Calls
// from other threads are carried to the GUI thread and wait for the answer.
class GuiNotifier : public QObject, public Notifier
{
    Q_OBJECT
public:
    explicit GuiNotifier(QObject *parent = nullptr);

    // Where balloons go; none: they are dropped.
    void setTray(TrayBalloons *tray);
    void setParentWindow(QWidget *window);
    // Closing: questions from workers get their default answer at once.
    void setClosing(bool closing);

    BoxButton showMessage(const QString &shown, BoxKind kind) override;
    void showBalloon(const QString &title, const QString &shown, BalloonKind kind,
                     int seconds, BalloonClick onClick = {}) override;
    std::optional<QString> showInput(const QString &caption, const QString &prompt,
                                     const QString &initial) override;
    std::optional<int> showChoice(const QString &caption, const QString &prompt, const QStringList &items) override;

private:
    template <typename T, typename Show>
    T askOnGuiThread(T fallback, Show show);
    BoxButton execBox(const QString &shown, BoxKind kind);
    std::optional<QString> execInput(const QString &caption, const QString &prompt,
                                     const QString &initial);
    std::optional<int> execChoice(const QString &caption, const QString &prompt, const QStringList &items);

    QPointer<TrayBalloons> m_tray;
    QPointer<QWidget> m_window;
    std::atomic<bool> m_closing{false};
};

} // namespace q9::core::ui
