/*
 * Appends numbered INI-style sections to one log file per user data directory. instance() hands
 * out the shared log and rebuilds it whenever Paths::userDataDir() changes. Both logError and
 * logText go through append. append reads the database name from a process-wide provider, takes
 * the section number from a scan of the existing file, and rotates the file when the numbers run
 * out. One mutex guards the provider, and each log has its own mutex for its file and counter.
 */
#include "core/errorlog.h"

#include "core/paths.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QRegularExpression>

namespace q9::core {

namespace {
QMutex g_providerMutex;
// Empty until setDatabaseNameProvider runs; then every entry's "DataBase" line comes from it.
std::function<QString()> g_databaseName;

// Folds CRLF, CR and LF into spaces so a value cannot start a new key line inside the section;
// CRLF goes first so it becomes one space, not two.
QString oneLine(QString text)
{
    text.replace(QLatin1String("\r\n"), QLatin1String(" "));
    text.replace(QLatin1Char('\r'), QLatin1Char(' '));
    text.replace(QLatin1Char('\n'), QLatin1Char(' '));
    return text;
}
} // namespace

ErrorLog::ErrorLog(QString filePath) : m_path(std::move(filePath)) {}

ErrorLog &ErrorLog::instance()
{
    // One log per user data directory; the directory is fixed once the
    // process has decided its mode, which happens before anything logs.
    static QMutex mutex;
    static std::unique_ptr<ErrorLog> log;
    QMutexLocker lock(&mutex);
    const QString path = Paths::userDataDir() + QStringLiteral("Log_erros.log");
    // A changed directory, e.g. after overrideUserDataDir, gets a fresh log object that scans its
    // own file for the next section number.
    if (!log || log->filePath() != path)
        log = std::make_unique<ErrorLog>(path);
    return *log;
}

void ErrorLog::setDatabaseNameProvider(std::function<QString()> provider)
{
    QMutexLocker lock(&g_providerMutex);
    g_databaseName = std::move(provider);
}

QString ErrorLog::filePath() const
{
    return m_path;
}

bool ErrorLog::logError(const QString &className, const QString &message, const QString &info)
{
    return append(className, message, info, true);
}

bool ErrorLog::logText(const QString &info)
{
    return append({}, {}, info, false);
}

int ErrorLog::nextSection()
{
    // The scan runs once per log object. After that m_next is counted on in memory, so sections
    // written by another process to the same file are not seen.
    if (m_next >= 0)
        return m_next;
    int highest = -1;
    QFile file(m_path);
    if (file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        static const QRegularExpression section(QStringLiteral("^\\[Error(\\d+)\\]"));
        while (!file.atEnd()) {
            const QString line = QString::fromUtf8(file.readLine());
            const auto m = section.match(line);
            // The highest number wins, not the last, so sections 0, 5, 2 make the next one 6; an
            // empty or missing file gives 0.
            if (m.hasMatch())
                highest = std::max(highest, m.captured(1).toInt());
        }
    }
    m_next = highest + 1;
    return m_next;
}

bool ErrorLog::append(const QString &className, const QString &message, const QString &info,
                      bool withException)
{
    QString database;
    {
        // The name is fetched under the provider mutex only, before m_mutex is taken, so the two
        // locks are never held together.
        QMutexLocker lock(&g_providerMutex);
        if (g_databaseName)
            database = g_databaseName();
    }
    QMutexLocker lock(&m_mutex);
    QDir().mkpath(QFileInfo(m_path).absolutePath());
    // After section 65535 is written the next number is 65536. The file is then renamed to "OLD_"
    // plus its name, replacing any earlier one, and numbering restarts at 0 in a new file.
    if (nextSection() > kLastSection) {
        const QString old = QFileInfo(m_path).absolutePath() + QStringLiteral("/OLD_") +
                            QFileInfo(m_path).fileName();
        QFile::remove(old);
        QFile::rename(m_path, old);
        m_next = 0;
    }
    // Date and time here follow the system locale, unlike the fixed DateFormats forms.
    const QLocale locale;
    const QDateTime now = QDateTime::currentDateTime();
    QString entry = QStringLiteral("[Error%1]\n").arg(m_next);
    entry += QStringLiteral("Data Hora=") + locale.toString(now.date(), QLocale::ShortFormat) +
             QLatin1Char(' ') + locale.toString(now.time(), QLocale::LongFormat) + QLatin1Char('\n');
    entry += QStringLiteral("DataBase=") + oneLine(database) + QLatin1Char('\n');
    if (withException) {
        entry += QStringLiteral("Class=") + oneLine(className) + QLatin1Char('\n');
        entry += QStringLiteral("Exception=") + oneLine(message) + QLatin1Char('\n');
    }
    entry += QStringLiteral("Info=") + oneLine(info) + QStringLiteral("\n\n");

    QFile file(m_path);
    // On a failed open or short write the counter is not advanced, so the next entry reuses the
    // same section number.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Text))
        return false;
    const QByteArray bytes = entry.toUtf8();
    if (file.write(bytes) != bytes.size())
        return false;
    ++m_next;
    return true;
}

void LogError(const QString &className, const QString &message, const QString &info)
{
    // The bool result is dropped: a failed write is silent to callers.
    ErrorLog::instance().logError(className, message, info);
}

void LogText(const QString &info)
{
    ErrorLog::instance().logText(info);
}

} // namespace q9::core
