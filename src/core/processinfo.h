#pragma once

#include <QStringList>

namespace q9::core {

// The command line as the program was started, read by the rules that depend
// on it (service mode, start from the autostart entry, CLEARDATABASE).
class ProcessInfo
{
public:
    // Arguments without the program name.
    static void init(const QStringList &arguments);
    static QStringList arguments();
    static bool isServiceMode();  // first argument "service"
    static bool isStartupRun();   // first argument "STARTUP"
    static bool clearDatabaseRequested(); // second argument contains CLEARDATABASE, any case
    // The operating system this runs on, as a caption names it ("Linux").
    static QString platformName();
};

} // namespace q9::core
