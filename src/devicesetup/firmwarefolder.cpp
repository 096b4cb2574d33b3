/*
 * Manages the user's firmware folder. The constructor ensures a trailing slash so that path() can
 * simply append a name. names() lists the ".hex" files, and import copies a file in through
 * QSaveFile, so an existing target stays whole until the new copy is complete.
 */
#include "devicesetup/firmwarefolder.h"

#include "core/errorlog.h"
#include "core/paths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

namespace q9::devicesetup {

FirmwareFolder::FirmwareFolder(QString dir) : m_dir(std::move(dir))
{
    // Without the slash, path() would glue the file name onto the folder name.
    if (!m_dir.endsWith(QLatin1Char('/')))
        m_dir += QLatin1Char('/');
}

QString FirmwareFolder::defaultDir()
{
    return core::Paths::userDataDir() + QStringLiteral("MeusFirmwares/");
}

QStringList FirmwareFolder::names() const
{
    return QDir(m_dir).entryList({QStringLiteral("*.hex")}, QDir::Files, QDir::Name);
}

FirmwareFolder::Import FirmwareFolder::import(const QString &source, const std::function<bool()> &confirmReplace) const
{
    const QFileInfo from(source);
    const QString target = path(from.fileName());
    // Importing a file that already is the folder's own copy does nothing.
    if (from.canonicalFilePath() == QFileInfo(target).canonicalFilePath())
        return Import::AlreadyThere;
    // `confirmReplace` is asked only when a file of that name already exists.
    if (QFileInfo::exists(target) && !confirmReplace())
        return Import::Declined;
    QFile in(source);
    if (!core::Paths::ensureDir(m_dir) || !in.open(QIODevice::ReadOnly)) {
        core::LogError(QStringLiteral("FirmwareFolder"), in.errorString(), source);
        return Import::Failed;
    }
    // Written beside the target and renamed over it on commit.
    QSaveFile out(target);
    // A short write counts as a failure. Without commit() the target is not replaced.
    if (!out.open(QIODevice::WriteOnly) || out.write(in.readAll()) != in.size() || !out.commit()) {
        core::LogError(QStringLiteral("FirmwareFolder"), out.errorString(), target);
        return Import::Failed;
    }
    return Import::Copied;
}

} // namespace q9::devicesetup
