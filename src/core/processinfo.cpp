/*
 * Keeps a mutex-guarded copy of the command-line arguments, set by init, and answers the mode
 * questions from it. Before init every question answers false.
 */
#include "core/processinfo.h"

#include <QMutex>
#include <QSysInfo>

namespace q9::core {

namespace {
QMutex g_mutex;
QStringList g_arguments;
} // namespace

void ProcessInfo::init(const QStringList &arguments)
{
    QMutexLocker lock(&g_mutex);
    g_arguments = arguments;
}

QStringList ProcessInfo::arguments()
{
    QMutexLocker lock(&g_mutex);
    return g_arguments;
}

bool ProcessInfo::isServiceMode()
{
    const QStringList args = arguments();
    // Exact, case-sensitive match on the first argument.
    return !args.isEmpty() && args.first() == QLatin1String("service");
}

bool ProcessInfo::isStartupRun()
{
    const QStringList args = arguments();
    return !args.isEmpty() && args.first() == QLatin1String("STARTUP");
}

bool ProcessInfo::clearDatabaseRequested()
{
    const QStringList args = arguments();
    // Only the second argument counts, in any case and anywhere within it, e.g. "-cleardatabase".
    return args.size() > 1 && args.at(1).toUpper().contains(QLatin1String("CLEARDATABASE"));
}

QString ProcessInfo::platformName()
{
    // The kernel, not the distribution: "Linux" whatever the distribution is.
    QString name = QSysInfo::kernelType();
    // An empty kernel type stays empty; otherwise "linux" becomes "Linux".
    if (!name.isEmpty())
        name[0] = name[0].toUpper();
    return name;
}

} // namespace q9::core
