/*
 * Shows message boxes, input and choice dialogs, and tray balloons. A call made on the GUI thread
 * opens its dialog directly. A call from another thread goes through askOnGuiThread, which queues
 * the dialog to this object's thread and waits in slices for the answer. The shared m_closing flag
 * lets both sides give up with a default answer. Balloons are always queued and never waited for,
 * and they reach the tray only while the tray set by setTray still exists.
 */
#include "core/ui/guinotifier.h"

#include "core/ui/trayballoons.h"

#include <QApplication>
#include <QInputDialog>
#include <QMessageBox>
#include <QSystemTrayIcon>
#include <QSemaphore>
#include <QThread>

#include <memory>

namespace q9::core::ui {

namespace {
bool onGuiThread()
{
    return QThread::currentThread() == qApp->thread();
}

// Texts break lines with a lone carriage return.
QString asLines(QString text)
{
    // For example, "a\rb" becomes "a\nb", and a CR-LF pair becomes two line breaks.
    return text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
}
} // namespace

GuiNotifier::GuiNotifier(QObject *parent) : QObject(parent) {}

void GuiNotifier::setTray(TrayBalloons *tray)
{
    m_tray = tray;
}

void GuiNotifier::setParentWindow(QWidget *window)
{
    m_window = window;
}

template <typename T, typename Show>
T GuiNotifier::askOnGuiThread(T fallback, Show show)
{
    // The worker waits in slices, so a program that is closing (its GUI
    // thread waiting for the workers) gets the default answer instead of a
    // deadlock.
    struct Pending
    {
        QSemaphore done;
        T value;
    };
    // Shared ownership keeps the semaphore and the answer alive for the queued lambda even after
    // the worker has already returned with the fallback.
    auto pending = std::make_shared<Pending>();
    pending->value = fallback;
    QMetaObject::invokeMethod(this, [this, pending, show] {
        // A dialog queued before closing began is skipped once closing is set. The semaphore is
        // still released, so the waiter is never left hanging.
        if (!m_closing.load())
            pending->value = show();
        pending->done.release();
    }, Qt::QueuedConnection);
    // Waits 100 ms at a time and checks the closing flag after each timeout, so a worker gives up
    // about 100 ms after setClosing(true).
    while (!pending->done.tryAcquire(1, 100)) {
        if (m_closing.load())
            return fallback;
    }
    return pending->value;
}

void GuiNotifier::setClosing(bool closing)
{
    m_closing.store(closing);
}

BoxButton GuiNotifier::showMessage(const QString &shown, BoxKind kind)
{
    // On the GUI thread the box runs at once in its own event loop. While closing, it returns
    // defaultButton(kind) without showing anything.
    if (onGuiThread())
        return m_closing.load() ? defaultButton(kind) : execBox(shown, kind);
    return askOnGuiThread<BoxButton>(defaultButton(kind), [this, shown, kind] { return execBox(shown, kind); });
}

BoxButton GuiNotifier::execBox(const QString &shown, BoxKind kind)
{
    // m_window is a QPointer: if the window is gone, the box has no parent.
    QMessageBox box(m_window);
    box.setWindowTitle(QCoreApplication::applicationName());
    box.setText(asLines(shown));
    using B = QMessageBox::StandardButton;
    switch (kind) {
    case BoxKind::InfoOk:
        box.setIcon(QMessageBox::Information);
        box.setStandardButtons(B::Ok);
        break;
    case BoxKind::InfoYesNo:
        box.setIcon(QMessageBox::Question);
        box.setStandardButtons(B::Yes | B::No);
        box.setDefaultButton(B::Yes);
        break;
    case BoxKind::WarningYesNo:
        box.setIcon(QMessageBox::Warning);
        box.setStandardButtons(B::Yes | B::No);
        box.setDefaultButton(B::Yes);
        break;
    case BoxKind::WarningYesNoDefaultNo:
        box.setIcon(QMessageBox::Warning);
        box.setStandardButtons(B::Yes | B::No);
        box.setDefaultButton(B::No);
        break;
    case BoxKind::InfoYesNoCancel:
        box.setIcon(QMessageBox::Question);
        box.setStandardButtons(B::Yes | B::No | B::Cancel);
        break;
    case BoxKind::WarningOk:
        box.setIcon(QMessageBox::Warning);
        box.setStandardButtons(B::Ok);
        break;
    case BoxKind::ErrorOk:
        box.setIcon(QMessageBox::Critical);
        box.setStandardButtons(B::Ok);
        break;
    }
    // Any result other than Yes, No or Cancel maps to Ok.
    switch (box.exec()) {
    case B::Yes:
        return BoxButton::Yes;
    case B::No:
        return BoxButton::No;
    case B::Cancel:
        return BoxButton::Cancel;
    default:
        return BoxButton::Ok;
    }
}

void GuiNotifier::showBalloon(const QString &title, const QString &shown, BalloonKind kind,
                              int seconds, BalloonClick onClick)
{
    // Title, text and handler are copied into the lambda because the caller's references may not
    // outlive a queued call. Without a connection type, invokeMethod runs at once on this object's
    // own thread and queues from any other thread.
    QMetaObject::invokeMethod(this, [this, t = title, m = shown, kind, seconds, click = std::move(onClick)] {
        // A tray that was never set or has been destroyed drops the balloon.
        if (!m_tray)
            return;
        QSystemTrayIcon::MessageIcon icon = QSystemTrayIcon::NoIcon;
        if (kind == BalloonKind::Info)
            icon = QSystemTrayIcon::Information;
        else if (kind == BalloonKind::Warning)
            icon = QSystemTrayIcon::Warning;
        else if (kind == BalloonKind::Error)
            icon = QSystemTrayIcon::Critical;
        m_tray->show(t, asLines(m), icon, seconds, click);
    });
}

std::optional<QString> GuiNotifier::showInput(const QString &caption, const QString &prompt,
                                              const QString &initial)
{
    if (onGuiThread())
        return execInput(caption, prompt, initial);
    // Both a cancelled dialog and closing give nullopt.
    return askOnGuiThread<std::optional<QString>>(std::nullopt, [this, caption, prompt, initial] {
        return execInput(caption, prompt, initial);
    });
}

std::optional<QString> GuiNotifier::execInput(const QString &caption, const QString &prompt,
                                              const QString &initial)
{
    bool ok = false;
    const QString value = QInputDialog::getText(m_window, caption, prompt,
                                                QLineEdit::Normal, initial, &ok);
    // Cancel gives nullopt, but an empty text that was accepted is still returned.
    if (!ok)
        return std::nullopt;
    return value;
}

std::optional<int> GuiNotifier::showChoice(const QString &caption, const QString &prompt, const QStringList &items)
{
    if (onGuiThread())
        return execChoice(caption, prompt, items);
    return askOnGuiThread<std::optional<int>>(std::nullopt, [this, caption, prompt, items] {
        return execChoice(caption, prompt, items);
    });
}

std::optional<int> GuiNotifier::execChoice(const QString &caption, const QString &prompt, const QStringList &items)
{
    bool ok = false;
    // The list is not editable and starts at item 0. The chosen text is mapped back by its first
    // match, so duplicate captions resolve to the first one, and an empty list gives index -1 and
    // so nullopt.
    const QString value = QInputDialog::getItem(m_window, caption, prompt, items, 0, false, &ok);
    const int index = int(items.indexOf(value));
    if (!ok || index < 0)
        return std::nullopt;
    return index;
}

} // namespace q9::core::ui
