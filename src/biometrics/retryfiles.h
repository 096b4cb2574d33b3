#pragma once

#include <QString>
#include <QStringList>
#include <optional>

namespace q9::biometrics {

// The retry files of failed template transfers: one registration per line,
// named by the decimal key of the schedule row that names them, in one
// fixed folder (the maintenance window and the scheduler both use it).
class RetryFiles
{
public:
    // folder: empty is "<user data>/Biometria/".
    explicit RetryFiles(QString folder = {});

    QString folder() const { return m_folder; }
    QString path(const QString &name) const;
    // Written whole or not at all.
    bool write(const QString &name, const QStringList &matriculas) const;
    // Each registration once, in file order; nullopt when the file is
    // missing or unreadable (a failure, never an empty success).
    std::optional<QStringList> read(const QString &name) const;
    bool remove(const QString &name) const;

private:
    QString m_folder;
};

} // namespace q9::biometrics
