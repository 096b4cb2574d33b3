/*
 * Makes sure of the user data directory, its subfolders and the shipped files in it. `Prepare`
 * creates the root, then each folder. It then replaces the language files and adds only the
 * missing firmware images. Every failed target path is collected, logged in one error entry and
 * returned. `prepareEmbeddedLockDir` is separate and only may set FIREBIRD_LOCK.
 */
#include "app/startupdirectories.h"

#include "core/errorlog.h"
#include "core/paths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

namespace q9::app {

namespace {

const QString kFirmwareDir = QStringLiteral("MeusFirmwares/");

// Replaces target as a whole: a failed copy leaves the user's file as it was,
// never half-written.
bool replaceWith(const QString &source, const QString &target)
{
    QFile in(source);
    if (!in.open(QIODevice::ReadOnly))
        return false;
    // QSaveFile writes a temporary file and renames it over the target only on `commit`.
    QSaveFile out(target);
    if (!out.open(QIODevice::WriteOnly))
        return false;
    const QByteArray bytes = in.readAll();
    // A read error or short write discards the temporary file, leaving the target untouched.
    if (in.error() != QFileDevice::NoError || out.write(bytes) != bytes.size()) {
        out.cancelWriting();
        return false;
    }
    return out.commit();
}

} // namespace

QStringList StartupDirectories::names()
{
    return {kFirmwareDir, QStringLiteral("MeusLayouts/"), QStringLiteral("MeusArquivosUSB/"),
            QStringLiteral("MeusArquivosSaida/")};
}

QStringList StartupDirectories::languageFiles()
{
    return {QStringLiteral("ptbrasil.xml"), QStringLiteral("espan.xml"), QStringLiteral("eng.xml")};
}

QStringList StartupDirectories::copyLanguageFiles(const QString &root)
{
    QStringList failed;
    for (const QString &name : languageFiles()) {
        if (!replaceWith(core::Paths::shippedFile(name), root + name))
            failed << root + name;
    }
    return failed;
}

QStringList StartupDirectories::copyFirmwareImages(const QString &root)
{
    QStringList failed;
    const QDir shipped(core::Paths::shippedDataDir() + kFirmwareDir);
    const QStringList images = shipped.entryList({QStringLiteral("*.hex")}, QDir::Files);
    for (const QString &name : images) {
        const QString target = root + kFirmwareDir + name;
        // An existing image of that name is kept, even if it differs from the shipped one.
        if (!QFileInfo::exists(target) && !QFile::copy(shipped.filePath(name), target))
            failed << target;
    }
    return failed;
}

QStringList StartupDirectories::Prepare()
{
    QStringList failed;
    const QString root = core::Paths::userDataDir();
    // The empty name comes first, so the root is created before its subfolders.
    for (const QString &dir : QStringList{QString()} + names()) {
        if (!core::Paths::ensureDir(root + dir))
            failed << root + dir;
    }
    // Copies run even after a folder failed; files bound for that folder then fail and are listed
    // too.
    failed << copyLanguageFiles(root) << copyFirmwareImages(root);
    if (!failed.isEmpty())
        core::LogError(QStringLiteral("EInOutError"), failed.join(QStringLiteral(", ")),
                       QStringLiteral("Erro ao criar arquivos"));
    return failed;
}

void StartupDirectories::prepareEmbeddedLockDir()
{
    // A value already in the environment wins.
    if (qEnvironmentVariableIsSet("FIREBIRD_LOCK"))
        return;
    const QFileInfo shared(QStringLiteral("/tmp/firebird"));
    // Acts only when the shared folder exists and this user cannot write it.
    if (!shared.exists() || shared.isWritable())
        return;
    const QString own = core::Paths::runtimeDir() + QStringLiteral("velmarq9-firebird");
    // When the private folder cannot be made, the engine keeps its default lock folder.
    if (QDir().mkpath(own))
        qputenv("FIREBIRD_LOCK", own.toUtf8());
}

} // namespace q9::app
