#pragma once

#include <QSettings>
#include <QString>
#include <QVariant>
#include <memory>

namespace q9::core {

// Key-value store standing in for the per-user and machine registry hives.
// Keys are paths with "/" between levels ("DataBase/Embedded"); top-level
// values live in the file's [General] section.
class SettingsStore
{
public:
    explicit SettingsStore(const QString &iniPath);

    // The per-user store: $VELMARQ9_CONFIG_DIR/Q9.conf, else ~/.config/Velmar/Q9.conf.
    static SettingsStore user();
    // The machine's start-up file: $VELMARQ9_STARTUP_INI, else /etc/velmarq9/startup.ini.
    static SettingsStore machine();

    QString path() const;
    bool contains(const QString &key) const;
    QVariant value(const QString &key, const QVariant &fallback = {}) const;
    QString text(const QString &key, const QString &fallback = {}) const;
    int integer(const QString &key, int fallback = 0) const;
    bool boolean(const QString &key, bool fallback = false) const;
    double real(const QString &key, double fallback = 0.0) const;

    void setValue(const QString &key, const QVariant &value);
    void remove(const QString &key);      // a value or a whole group
    bool groupExists(const QString &group) const;
    QStringList childKeys(const QString &group) const;
    // Flushes to disk; false when the file cannot be written.
    bool sync();

private:
    std::shared_ptr<QSettings> m_settings;
};

} // namespace q9::core
