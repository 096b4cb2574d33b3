#include "core/processinfo.h"

#include <QMutex>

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
    return args.size() > 1 && args.at(1).toUpper().contains(QLatin1String("CLEARDATABASE"));
}

} // namespace q9::core
