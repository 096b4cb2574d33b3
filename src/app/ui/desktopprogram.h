#pragma once

#include <QStringList>

namespace q9::app::ui {

// The desktop start: the instance decision, the component check, the splash
// with its step texts, the main window and its deferred start, and the end
// through the shutdown sequence (also on SIGTERM/SIGINT).
class DesktopProgram
{
public:
    // `args` without the program name; "--demo" starts the emulated fleet.
    static int run(int &argc, char **argv, const QStringList &args);
};

} // namespace q9::app::ui
