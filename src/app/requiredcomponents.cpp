/*
 * Checks that each file the program needs at start exists in at least one of its candidate
 * folders: the language engine, the Qt InterBase/Firebird SQL driver, the Firebird client library
 * and its embedded engine plugin. table pairs each file name with the folders to search, built
 * fresh at each call; firstMissing walks the pairs in order and returns the first file found in
 * none of its folders; Verifica logs that file and shows a translated box naming it, returning
 * false.
 */
#include "app/requiredcomponents.h"

#include "core/errorlog.h"
#include "core/notifier.h"
#include "core/translate.h"
#include "i18n/tvq9idioma.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLibraryInfo>
#include <algorithm>

namespace q9::app {

namespace {

QString withSlash(const QString &dir)
{
    const QString d = QDir::fromNativeSeparators(dir);
    return d.endsWith(QLatin1Char('/')) ? d : d + QLatin1Char('/');
}

QString executableDir()
{
    if (QCoreApplication::instance())
        return withSlash(QCoreApplication::applicationDirPath());
    // Without an application object, the folder is taken from the /proc/self/exe link, which only
    // Linux provides.
    return withSlash(QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath().section(QLatin1Char('/'), 0, -2));
}

// The program's own folder first, then where the system keeps libraries
// (the Windows system directory of the original lookup).
QStringList libraryDirs()
{
    QStringList dirs{executableDir(), withSlash(QLibraryInfo::path(QLibraryInfo::LibrariesPath))};
    for (const char *d : {"/usr/local/lib/", "/usr/lib/", "/lib/"})
        dirs << QString::fromLatin1(d);
    // removeDuplicates keeps the first occurrence, so the program's own folder stays first.
    dirs.removeDuplicates();
    return dirs;
}

QStringList sqlDriverDirs()
{
    QStringList dirs;
    // Qt loads drivers from every library path, QT_PLUGIN_PATH included.
    for (const QString &path : QCoreApplication::libraryPaths())
        dirs << withSlash(path) + QStringLiteral("sqldrivers/");
    dirs << withSlash(QLibraryInfo::path(QLibraryInfo::PluginsPath)) + QStringLiteral("sqldrivers/");
    dirs.removeDuplicates();
    return dirs;
}

// The embedded engine is a plugin of the client library, found under the
// Firebird root ($FIREBIRD when set).
QStringList firebirdPluginDirs()
{
    QStringList dirs;
    const QString root = qEnvironmentVariable("FIREBIRD");
    if (!root.isEmpty())
        dirs << withSlash(root) + QStringLiteral("plugins/");
    for (const QString &lib : libraryDirs())
        dirs << lib + QStringLiteral("firebird/3.0/plugins/");
    dirs.removeDuplicates();
    return dirs;
}

} // namespace

QList<RequiredComponents::Component> RequiredComponents::table()
{
    return {
        {i18n::TVQ9Idioma::engineFileName(), i18n::TVQ9Idioma::engineSearchDirs()},
        {QStringLiteral("libqsqlibase.so"), sqlDriverDirs()},
        {QStringLiteral("libfbclient.so.2"), libraryDirs()},
        {QStringLiteral("libEngine12.so"), firebirdPluginDirs()},
    };
}

QString RequiredComponents::firstMissing(const QList<Component> &table)
{
    for (const Component &c : table) {
        const bool found = std::any_of(c.dirs.cbegin(), c.dirs.cend(), [&](const QString &dir) {
            // withSlash again, so table entries given without a trailing slash still join
            // correctly.
            return QFileInfo(withSlash(dir) + c.fileName).isFile();
        });
        if (!found)
            return c.fileName;
    }
    // An empty result means every file was found, which Verifica treats as success.
    return {};
}

QString RequiredComponents::message(const QString &fileName)
{
    return core::Translate(QStringLiteral("Biblioteca requerida não encontrada: \r")) + fileName;
}

bool RequiredComponents::Verifica(const QList<Component> &table)
{
    const QString missing = firstMissing(table);
    if (missing.isEmpty())
        return true;
    core::LogError(QStringLiteral("RequiredComponents"), QStringLiteral("required file not found"), missing);
    core::showMessage(message(missing), core::BoxKind::InfoOk);
    return false;
}

} // namespace q9::app
