/*
 * Wraps a QSettings INI file behind typed getters that return a fallback when a key is missing or
 * does not convert. user() and machine() open the per-user settings file and the start-up file.
 * Copies share one QSettings through a shared_ptr, so writes through one copy are seen by the
 * others, and sync() flushes them.
 */
#include "core/settingsstore.h"

#include "core/paths.h"

namespace q9::core {

SettingsStore::SettingsStore(const QString &iniPath)
    : m_settings(std::make_shared<QSettings>(iniPath, QSettings::IniFormat))
{
}

SettingsStore SettingsStore::user()
{
    return SettingsStore(Paths::userSettingsFile());
}

SettingsStore SettingsStore::machine()
{
    return SettingsStore(Paths::startupFile());
}

QString SettingsStore::path() const
{
    return m_settings->fileName();
}

bool SettingsStore::contains(const QString &key) const
{
    return m_settings->contains(key);
}

QVariant SettingsStore::value(const QString &key, const QVariant &fallback) const
{
    return m_settings->value(key, fallback);
}

QString SettingsStore::text(const QString &key, const QString &fallback) const
{
    return m_settings->value(key, fallback).toString();
}

int SettingsStore::integer(const QString &key, int fallback) const
{
    bool ok = false;
    const int v = m_settings->value(key, fallback).toInt(&ok);
    // A value that does not convert, e.g. "abc", yields the fallback rather than 0.
    return ok ? v : fallback;
}

bool SettingsStore::boolean(const QString &key, bool fallback) const
{
    // Read without a default so a missing key can be told apart from a stored one.
    const QVariant v = m_settings->value(key);
    if (!v.isValid())
        return fallback;
    // Stored as 0/1 like the registry's DWORDs; "true"/"false" also read.
    bool ok = false;
    const int n = v.toInt(&ok);
    // A stored "1" or "0" reads as a number; "true" fails the integer conversion and goes to
    // QVariant::toBool.
    return ok ? n != 0 : v.toBool();
}

double SettingsStore::real(const QString &key, double fallback) const
{
    bool ok = false;
    const double v = m_settings->value(key, fallback).toDouble(&ok);
    return ok ? v : fallback;
}

void SettingsStore::setValue(const QString &key, const QVariant &value)
{
    // Booleans are written as 1/0 so boolean() reads them back through its integer path.
    if (value.typeId() == QMetaType::Bool)
        m_settings->setValue(key, value.toBool() ? 1 : 0);
    else
        m_settings->setValue(key, value);
}

void SettingsStore::remove(const QString &key)
{
    m_settings->remove(key);
}

bool SettingsStore::groupExists(const QString &group) const
{
    // The group is left again after the query, so the shared QSettings keeps no open group for
    // later calls.
    m_settings->beginGroup(group);
    // allKeys includes keys of nested subgroups, so a group that holds only subgroups still counts
    // as existing.
    const bool exists = !m_settings->allKeys().isEmpty();
    m_settings->endGroup();
    return exists;
}

QStringList SettingsStore::childKeys(const QString &group) const
{
    m_settings->beginGroup(group);
    const QStringList keys = m_settings->childKeys();
    m_settings->endGroup();
    return keys;
}

bool SettingsStore::sync()
{
    m_settings->sync();
    // Writes pending changes; false when the file could not be written or read back in INI form.
    return m_settings->status() == QSettings::NoError;
}

} // namespace q9::core
