/*
 * Maps retry-file names to files in one folder, and reads, writes and removes them. Every method
 * goes through path(), which accepts only names that parse as integers. Any other name gives an
 * empty path, and the call fails. Writes go through QSaveFile, so the old file is replaced only on
 * commit. Reads drop blank lines and repeated registrations.
 */
#include "biometrics/retryfiles.h"

#include "core/paths.h"

#include <QDir>
#include <QFile>
#include <QSaveFile>
#include <QSet>

namespace q9::biometrics {

RetryFiles::RetryFiles(QString folder)
    : m_folder(folder.isEmpty() ? core::Paths::userDataDir() + QStringLiteral("Biometria/") : std::move(folder))
{
    if (!m_folder.endsWith(QLatin1Char('/')))
        m_folder += QLatin1Char('/');
}

QString RetryFiles::path(const QString &name) const
{
    // Names are row keys; anything else could point outside the folder.
    bool number = false;
    // "42" gives the folder plus "42". An empty name or "../x" fails to parse and gives an empty
    // path.
    name.toLongLong(&number);
    return number ? m_folder + name : QString();
}

bool RetryFiles::write(const QString &name, const QStringList &matriculas) const
{
    const QString file = path(name);
    if (file.isEmpty() || !QDir().mkpath(m_folder))
        return false;
    QSaveFile out(file);
    if (!out.open(QIODevice::WriteOnly | QIODevice::Text))
        return false;
    for (const QString &m : matriculas)
        out.write(m.toUtf8() + '\n');
    return out.commit();
}

std::optional<QStringList> RetryFiles::read(const QString &name) const
{
    const QString file = path(name);
    QFile in(file);
    if (file.isEmpty() || !in.open(QIODevice::ReadOnly | QIODevice::Text))
        return std::nullopt;
    QStringList out;
    QSet<QString> seen;
    while (!in.atEnd()) {
        const QString m = QString::fromUtf8(in.readLine()).trimmed();
        if (!m.isEmpty() && !seen.contains(m)) {
            seen.insert(m);
            out.append(m);
        }
    }
    return out;
}

bool RetryFiles::remove(const QString &name) const
{
    const QString file = path(name);
    // A file that is already gone counts as removed, so removing the same name twice still returns
    // true.
    return !file.isEmpty() && (QFile::remove(file) || !QFile::exists(file));
}

} // namespace q9::biometrics
