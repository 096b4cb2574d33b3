/*
 * Keeps each form's window placement and a CloseForever flag under "Janelas/<form>/<value>" keys
 * of a settings store, the per-user one unless a caller passes another. SaveWindow writes what
 * RestoreWindow later turns into a WindowPlacement, and every write is synced at once.
 */
#include "db/tjanelasave.h"

namespace q9::db {

namespace {
// Builds the key, e.g. form "Main" and value "Top" give "Janelas/Main/Top".
QString key(const QString &form, const char *value)
{
    return QStringLiteral("Janelas/") + form + QLatin1Char('/') + QLatin1String(value);
}
} // namespace

void TJanelaSave::SaveWindow(const QString &formName, const QRect &geometry, bool maximized,
                             core::SettingsStore store)
{
    // Clearing SizeDefault is what makes RestoreWindow use the stored values next time.
    store.setValue(key(formName, "SizeDefault"), false);
    store.setValue(key(formName, "Maximized"), maximized);
    store.setValue(key(formName, "Top"), geometry.top());
    store.setValue(key(formName, "Left"), geometry.left());
    store.setValue(key(formName, "Height"), geometry.height());
    store.setValue(key(formName, "Width"), geometry.width());
    store.sync();
}

WindowPlacement TJanelaSave::RestoreWindow(const QString &formName, core::SettingsStore store)
{
    WindowPlacement placement;
    if (!store.contains(key(formName, "SizeDefault"))) {
        store.setValue(key(formName, "SizeDefault"), true);
        store.sync();
    }
    if (store.boolean(key(formName, "SizeDefault"), true))
        return placement;
    if (store.contains(key(formName, "Maximized"))) {
        placement.mode = WindowPlacement::Mode::Normal;
        // Built in QRect's argument order (left, top, width, height), which differs from the order
        // SaveWindow writes them in.
        placement.geometry = QRect(store.integer(key(formName, "Left")),
                                   store.integer(key(formName, "Top")),
                                   store.integer(key(formName, "Width")),
                                   store.integer(key(formName, "Height")));
        // A stored width or height of 0 or less, e.g. 800 x 0, falls back to the design-time
        // placement, while geometry keeps the values read.
        if (placement.geometry.width() <= 0 || placement.geometry.height() <= 0)
            placement.mode = WindowPlacement::Mode::DesignTime;
        return placement;
    }
    placement.mode = WindowPlacement::Mode::Maximized;
    store.setValue(key(formName, "Maximized"), true);
    store.sync();
    return placement;
}

bool TJanelaSave::GetCloseForever(const QString &formName, core::SettingsStore store)
{
    // The first query records false, so the key exists from then on.
    if (!store.contains(key(formName, "CloseForever"))) {
        store.setValue(key(formName, "CloseForever"), false);
        store.sync();
    }
    return store.boolean(key(formName, "CloseForever"));
}

void TJanelaSave::SetCloseForever(const QString &formName, bool value, core::SettingsStore store)
{
    store.setValue(key(formName, "CloseForever"), value);
    store.sync();
}

} // namespace q9::db
