/*
 * Redirects the program's user-data folder, config folder and startup ini into a fresh temporary
 * directory, using two environment variables and a path override. The destructor undoes all of
 * them. Every path is built by appending a fixed suffix to the temporary root, which ends with a
 * slash.
 */
#include "support/testenv.h"

#include "core/paths.h"

#include <QDir>

namespace q9::test {

TestEnv::TestEnv() : m_dir(std::make_unique<QTemporaryDir>())
{
    QDir().mkpath(userDataDir());
    QDir().mkpath(configDir());
    qputenv("VELMARQ9_CONFIG_DIR", configDir().toUtf8());
    qputenv("VELMARQ9_STARTUP_INI", startupIni().toUtf8());
    core::Paths::overrideUserDataDir(userDataDir());
}

TestEnv::~TestEnv()
{
    core::Paths::overrideUserDataDir({});
    qunsetenv("VELMARQ9_CONFIG_DIR");
    qunsetenv("VELMARQ9_STARTUP_INI");
}

QString TestEnv::root() const
{
    return m_dir->path() + QLatin1Char('/');
}

QString TestEnv::userDataDir() const
{
    return root() + QStringLiteral("data/");
}

QString TestEnv::configDir() const
{
    return root() + QStringLiteral("config/");
}

QString TestEnv::startupIni() const
{
    return root() + QStringLiteral("startup.ini");
}

QString TestEnv::path(const QString &relative) const
{
    return root() + relative;
}

bool serversRequired()
{
    // Only the exact value 1 counts. If the variable is unset, or holds any other number or text,
    // servers stay optional.
    return qEnvironmentVariableIntValue("VQ9_REQUIRE_SERVERS") == 1;
}

} // namespace q9::test
