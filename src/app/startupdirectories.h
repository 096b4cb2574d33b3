#pragma once

#include <QStringList>

namespace q9::app {

// The folders every start makes sure of in the user data directory.
class StartupDirectories
{
public:
    static QStringList names(); // "MeusFirmwares/", "MeusLayouts/", ...
    // Returns the folders that could not be created (logged).
    static QStringList Prepare();
    // The embedded engine keeps lock files in /tmp/firebird; when this user
    // cannot write there, point it at a private folder (only this process
    // opens the embedded file).
    static void prepareEmbeddedLockDir();
};

} // namespace q9::app
