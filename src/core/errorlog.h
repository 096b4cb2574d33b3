#pragma once

#include <QMutex>
#include <QString>
#include <functional>

namespace q9::core {

// The error log "Log_erros.log" in the user data directory: an INI-style file
// with one section "ErrorN" per entry (keys "Data Hora", "DataBase", "Class",
// "Exception", "Info"). When "Error65535" exists the file is moved to
// "OLD_Log_erros.log" and a new one begins.
class ErrorLog
{
public:
    static constexpr int kLastSection = 65535;

    explicit ErrorLog(QString filePath);

    // The process-wide log in the user data directory.
    static ErrorLog &instance();
    // Supplies the "DataBase" value (the connection's display name).
    static void setDatabaseNameProvider(std::function<QString()> provider);

    // Returns false when the file cannot be written.
    bool logError(const QString &className, const QString &message, const QString &info);
    bool logText(const QString &info);

    QString filePath() const;

private:
    bool append(const QString &className, const QString &message, const QString &info,
                bool withException);
    int nextSection(); // scans the file once, then counts on

    QString m_path;
    QMutex m_mutex;
    int m_next = -1;
};

// Shorthands used everywhere: never throw, never block for long.
void LogError(const QString &className, const QString &message, const QString &info = {});
void LogText(const QString &info);

} // namespace q9::core
