#pragma once

#include "core/settingsstore.h"

#include <QRect>
#include <QString>

namespace q9::db {

// Where a window was last left ("Janelas/<form name>"). Headless: windows
// apply the placement through their own adapter.
struct WindowPlacement
{
    enum class Mode { DesignTime, Normal, Maximized };
    Mode mode = Mode::DesignTime;
    QRect geometry; // valid for Normal
};

class TJanelaSave
{
public:
    // Writes SizeDefault = false, Maximized and the geometry.
    static void SaveWindow(const QString &formName, const QRect &geometry, bool maximized,
                           core::SettingsStore store = core::SettingsStore::user());
    // What to do when the window opens. A form never saved gets SizeDefault = true and keeps
    // its design-time placement; a saved one opens in normal state at its stored geometry
    // (the stored maximised flag is not applied); a form with SizeDefault = false and no
    // stored flag opens maximised and records that.
    static WindowPlacement RestoreWindow(const QString &formName,
                                         core::SettingsStore store = core::SettingsStore::user());
    static bool GetCloseForever(const QString &formName,
                                core::SettingsStore store = core::SettingsStore::user());
    static void SetCloseForever(const QString &formName, bool value,
                                core::SettingsStore store = core::SettingsStore::user());
};

} // namespace q9::db
