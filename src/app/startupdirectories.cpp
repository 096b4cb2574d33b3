#include "app/startupdirectories.h"

#include "core/errorlog.h"
#include "core/paths.h"

#include <QDir>
#include <QFileInfo>

namespace q9::app {

QStringList StartupDirectories::names()
{
    return {QStringLiteral("MeusFirmwares/"), QStringLiteral("MeusLayouts/"),
            QStringLiteral("MeusArquivosUSB/"), QStringLiteral("MeusArquivosSaida/")};
}

QStringList StartupDirectories::Prepare()
{
    QStringList failed;
    const QString root = core::Paths::userDataDir();
    for (const QString &name : names()) {
        if (!core::Paths::ensureDir(root + name))
            failed << root + name;
    }
    if (!failed.isEmpty())
        core::LogError(QStringLiteral("EInOutError"), QStringLiteral("Falha ao criar diretórios"),
                       failed.join(QStringLiteral(", ")));
    return failed;
}

void StartupDirectories::prepareEmbeddedLockDir()
{
    if (qEnvironmentVariableIsSet("FIREBIRD_LOCK"))
        return;
    const QFileInfo shared(QStringLiteral("/tmp/firebird"));
    if (!shared.exists() || shared.isWritable())
        return;
    const QString own = core::Paths::runtimeDir() + QStringLiteral("velmarq9-firebird");
    if (QDir().mkpath(own))
        qputenv("FIREBIRD_LOCK", own.toUtf8());
}

} // namespace q9::app
