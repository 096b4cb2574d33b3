#pragma once

#include <QString>

namespace q9::core {

// Where the program reads shipped files and writes its own. Every directory
// returned ends with "/".
class Paths
{
public:
    // Desktop: Documents/Velmar/. Service mode: the start-up file's UserDocsDir,
    // else /var/lib/velmarq9/.
    static QString userDataDir();
    // Shipped files: <exe>/../share/velmarq9/ when it exists, else <exe>/.
    static QString shippedDataDir();
    // A shipped file by name, looked up in the shipped data directory.
    static QString shippedFile(const QString &name);
    static QString userSettingsFile();
    static QString startupFile();
    // Instance lock and command socket: $VELMARQ9_RUNTIME_DIR when set (tests,
    // packagers), /run/velmarq9/ when writable, else $XDG_RUNTIME_DIR (or the
    // temp dir).
    static QString runtimeDir();
    // Creates the directory (and parents); false when it cannot.
    static bool ensureDir(const QString &dir);

    // Tests and the demo fleet point these elsewhere; empty restores the default.
    static void overrideUserDataDir(const QString &dir);
    static void overrideShippedDataDir(const QString &dir);
};

} // namespace q9::core
