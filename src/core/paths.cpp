/*
 * Resolves the directories and files the program reads and writes, normalising each directory to
 * forward slashes with a trailing "/". Overrides set for tests sit behind one mutex and win over
 * every other rule. Otherwise the user data directory depends on ProcessInfo's service mode and
 * the start-up file, and the shipped directory on where the executable lives. Settings, start-up
 * and runtime locations come from environment variables with fixed fallbacks.
 */
#include "core/paths.h"

#include "core/processinfo.h"
#include "core/settingsstore.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QMutex>
#include <QStandardPaths>

namespace q9::core {

namespace {
QMutex g_mutex;
QString g_userDataOverride;
QString g_shippedOverride;

// Converts native separators and adds a trailing slash so callers can append a file name directly,
// e.g. "C:\x" becomes "C:/x/".
QString withSlash(QString dir)
{
    dir = QDir::fromNativeSeparators(dir);
    if (!dir.endsWith(QLatin1Char('/')))
        dir += QLatin1Char('/');
    return dir;
}

QString executableDir()
{
    // Without a QCoreApplication the directory comes from /proc/self/exe, cut before its last "/".
    // If that link cannot be resolved the result is just "/".
    if (QCoreApplication::instance())
        return withSlash(QCoreApplication::applicationDirPath());
    return withSlash(QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath().section('/', 0, -2));
}
} // namespace

QString Paths::userDataDir()
{
    {
        // The lock covers only the override read; the service-mode lookup below reads settings
        // outside it.
        QMutexLocker lock(&g_mutex);
        if (!g_userDataOverride.isEmpty())
            return g_userDataOverride;
    }
    if (ProcessInfo::isServiceMode()) {
        // Each call opens a fresh SettingsStore on the start-up file.
        const QString fromStartup = SettingsStore::machine().text(QStringLiteral("UserDocsDir"));
        if (!fromStartup.isEmpty())
            return withSlash(fromStartup);
        return QStringLiteral("/var/lib/velmarq9/");
    }
    QString docs = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    // Falls back to ~/Documents when Qt reports no documents location.
    if (docs.isEmpty())
        docs = QDir::homePath() + QStringLiteral("/Documents");
    return withSlash(docs) + QStringLiteral("Velmar/");
}

QString Paths::shippedDataDir()
{
    {
        QMutexLocker lock(&g_mutex);
        if (!g_shippedOverride.isEmpty())
            return g_shippedOverride;
    }
    const QString exe = executableDir();
    // cleanPath folds the "..", e.g. /opt/q9/bin/ gives /opt/q9/share/velmarq9, before the
    // directory test.
    const QString share = QDir::cleanPath(exe + QStringLiteral("../share/velmarq9"));
    if (QFileInfo(share).isDir())
        return withSlash(share);
    return exe;
}

QString Paths::shippedFile(const QString &name)
{
    return shippedDataDir() + name;
}

QString Paths::userSettingsFile()
{
    // The environment variable, read on every call, wins over the path under the home directory.
    const QString dir = qEnvironmentVariable("VELMARQ9_CONFIG_DIR");
    if (!dir.isEmpty())
        return withSlash(dir) + QStringLiteral("Q9.conf");
    return QDir::homePath() + QStringLiteral("/.config/Velmar/Q9.conf");
}

QString Paths::startupFile()
{
    const QString file = qEnvironmentVariable("VELMARQ9_STARTUP_INI");
    if (!file.isEmpty())
        return file;
    return QStringLiteral("/etc/velmarq9/startup.ini");
}

QString Paths::runtimeDir()
{
    const QString own = qEnvironmentVariable("VELMARQ9_RUNTIME_DIR");
    if (!own.isEmpty())
        return withSlash(own);
    const QString run = QStringLiteral("/run/velmarq9/");
    // /run/velmarq9/ is used only when it exists and is writable.
    if (QFileInfo(run).isDir() && QFileInfo(run).isWritable())
        return run;
    const QString xdg = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (!xdg.isEmpty())
        return withSlash(xdg);
    return withSlash(QDir::tempPath());
}

bool Paths::ensureDir(const QString &dir)
{
    return QDir().mkpath(dir);
}

void Paths::overrideUserDataDir(const QString &dir)
{
    QMutexLocker lock(&g_mutex);
    // An empty dir clears the override, so later calls compute the default again.
    g_userDataOverride = dir.isEmpty() ? QString() : withSlash(dir);
}

void Paths::overrideShippedDataDir(const QString &dir)
{
    QMutexLocker lock(&g_mutex);
    g_shippedOverride = dir.isEmpty() ? QString() : withSlash(dir);
}

} // namespace q9::core
