/*
 * Wraps a QSystemTrayIcon with a two-entry menu (hide/show and end) and balloon messages, and
 * turns clicks and menu choices into toggleRequested and finalizarRequested signals for the owner
 * to act on. Which click toggles the window is fixed at construction from the session bus: a
 * single click where a StatusNotifier watcher is registered, a double click otherwise. The menu
 * has no parent and is deleted in the destructor, after balloons are cleared and the icon is
 * hidden. setCollecting swaps the icon while collections run.
 */
#include "app/ui/tvelmarsystray.h"

#include "app/ui/statusimages.h"
#include "core/translate.h"
#include "core/ui/trayballoons.h"

#include <QAction>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QMenu>

namespace q9::app::ui {

namespace {

QIcon programIcon()
{
    return StatusImages::icon(36, 32);
}

} // namespace

TVelmarSystray::Clicks TVelmarSystray::sessionClicks()
{
    // The toolkit puts the icon on a StatusNotifier host whenever a watcher
    // is registered on the session bus; otherwise it embeds the icon.
    const QDBusConnection bus = QDBusConnection::sessionBus();
    // Each check guards the next, so a missing bus or interface falls back to double click.
    if (bus.isConnected() && bus.interface()
        && bus.interface()->isServiceRegistered(QStringLiteral("org.kde.StatusNotifierWatcher")).value())
        return Clicks::SingleOnly;
    return Clicks::Double;
}

bool TVelmarSystray::toggles(QSystemTrayIcon::ActivationReason reason, Clicks clicks)
{
    // Double lets only DoubleClick toggle; SingleOnly lets only Trigger toggle. Other reasons,
    // such as Context, never toggle.
    return reason == (clicks == Clicks::Double ? QSystemTrayIcon::DoubleClick : QSystemTrayIcon::Trigger);
}

TVelmarSystray::TVelmarSystray(const QString &hint, QObject *parent)
    : TVelmarSystray(hint, sessionClicks(), parent)
{
}

// QMenu takes only a widget parent, so the menu is owned here and deleted in the destructor.
TVelmarSystray::TVelmarSystray(const QString &hint, Clicks clicks, QObject *parent)
    : QObject(parent), m_icon(new QSystemTrayIcon(this)), m_menu(new QMenu),
      m_balloons(new core::ui::TrayBalloons(m_icon, this))
{
    m_menu->setObjectName(QStringLiteral("ppSystray"));
    m_hideShow = m_menu->addAction(core::Translate(QStringLiteral("Ocultar janela")));
    m_hideShow->setObjectName(QStringLiteral("ppOcultar"));
    m_menu->addSeparator();
    m_finalizar = m_menu->addAction(core::Translate(QStringLiteral("Finalizar")));
    m_finalizar->setObjectName(QStringLiteral("ppFinalizar"));
    // Enabled by the deferred start, once the program can really end.
    m_finalizar->setEnabled(false);
    // Both actions only emit signals; the owner decides what hiding or ending means.
    connect(m_hideShow, &QAction::triggered, this, &TVelmarSystray::toggleRequested);
    connect(m_finalizar, &QAction::triggered, this, &TVelmarSystray::finalizarRequested);

    m_icon->setIcon(programIcon());
    m_icon->setToolTip(hint);
    m_icon->setContextMenu(m_menu);
    // clicks is captured by value, so the toggle gesture stays fixed for the icon's life.
    connect(m_icon, &QSystemTrayIcon::activated, this, [this, clicks](QSystemTrayIcon::ActivationReason r) {
        if (toggles(r, clicks))
            Q_EMIT toggleRequested();
    });
}

TVelmarSystray::~TVelmarSystray()
{
    // Balloons and icon go first, so the icon no longer offers the menu when it is freed.
    m_balloons->clear();
    m_icon->hide();
    delete m_menu;
}

void TVelmarSystray::setWindowShown(bool shown)
{
    // The text names what the entry will do next: hide while shown, show while hidden.
    m_hideShow->setText(core::Translate(shown ? QStringLiteral("Ocultar janela")
                                              : QStringLiteral("Mostrar janela")));
}

void TVelmarSystray::balloon(const QString &title, const QString &text,
                             QSystemTrayIcon::MessageIcon kind, int seconds,
                             std::function<void()> onClick)
{
    m_balloons->show(title, text, kind, seconds, std::move(onClick));
}

void TVelmarSystray::clickBalloon()
{
    m_balloons->click();
}

void TVelmarSystray::show()
{
    m_icon->show();
}

void TVelmarSystray::hide()
{
    // Hiding also drops pending balloons, so none appears from an invisible icon.
    m_balloons->clear();
    m_icon->hide();
}

void TVelmarSystray::setCollecting(bool collecting)
{
    m_collecting = collecting;
    // The collecting image replaces the program icon until setCollecting(false) restores it.
    m_icon->setIcon(collecting ? StatusImages::collectingIcon(32) : programIcon());
}

} // namespace q9::app::ui
