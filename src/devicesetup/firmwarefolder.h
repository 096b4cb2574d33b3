#pragma once

#include <QString>
#include <QStringList>
#include <functional>

namespace q9::devicesetup {

// "MeusFirmwares/" of the user data directory: the firmware files the upgrade
// offers, and bringing another file in.
class FirmwareFolder
{
public:
    // The default folder is the user data directory's.
    explicit FirmwareFolder(QString dir = defaultDir());
    static QString defaultDir();

    QString dir() const { return m_dir; }
    QString path(const QString &name) const { return m_dir + name; }
    // The ".hex" files, by name.
    QStringList names() const;

    enum class Import { Copied, AlreadyThere, Declined, Failed };
    // Brings `source` in under its own name. An existing file of that name is
    // replaced only when `confirmReplace` says yes, and atomically: the old
    // file stays whole until the new one is complete.
    Import import(const QString &source, const std::function<bool()> &confirmReplace) const;

private:
    QString m_dir;
};

} // namespace q9::devicesetup
