/*
 * Reads and writes the connection settings in the per-user settings store, under the DataBase
 * group. LoadSettings first tries the shipped preset file; when that imports, the values come from
 * it, otherwise every missing key is written with its default and read back. Every write ends in
 * syncPrivately, so the store file is made owner-only after each sync. The preset's fingerprint is
 * kept under kImportKey, outside the group, so a preset is consumed once even when it cannot be
 * deleted.
 */
#include "db/tconnectionq9.h"

#include "core/errorlog.h"
#include "core/paths.h"
#include "core/settingsstore.h"
#include "db/dbcfgfile.h"
#include "db/engines.h"

#include <QFile>

namespace q9::db {

namespace {

// Builds the full key of one setting, the group name, a slash and the setting name.
QString key(const char *name)
{
    return TConnectionQ9::kGroup + QLatin1Char('/') + QLatin1String(name);
}

// The store holds the database password: owner-only, never world-readable.
bool syncPrivately(core::SettingsStore &store)
{
    // The permissions are set even when sync fails, and only the sync result is returned.
    const bool ok = store.sync();
    QFile::setPermissions(store.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    return ok;
}

void writeCfg(core::SettingsStore &store, const TConnectionCfg &cfg)
{
    store.setValue(key("Embedded"), cfg.Embedded ? 1 : 0);
    store.setValue(key("Local"), cfg.Local ? 1 : 0);
    store.setValue(key("DataBaseName"), cfg.DataBaseName);
    store.setValue(key("IPServidor"), cfg.IPServidor);
    store.setValue(key("UserName"), cfg.UserName);
    store.setValue(key("Password"), cfg.Password);
    store.setValue(key("Protocol"), cfg.Protocol);
}

} // namespace

TConnectionQ9::TConnectionQ9()
{
    LoadSettings(false);
}

TConnectionQ9::TConnectionQ9(NoLoad) {}

QString TConnectionQ9::defaultConnectionString()
{
    // The Oracle BLOB path's own login; its password is empty until set.
    return QStringLiteral(
        "Provider=MSDAORA.1;Password=;User ID=system;Data Source=orcl;Persist Security Info=True");
}

bool TConnectionQ9::importPresetFile(core::SettingsStore &store)
{
    const QString path = core::Paths::shippedDataDir() + DbcfgFile::kFileName;
    if (!QFile::exists(path))
        return false;

    const QString print = DbcfgFile::fingerprint(path);
    // An empty fingerprint, or one already recorded, means the file was handled before: it is only
    // removed, and its values are not read again.
    if (print.isEmpty() || store.text(kImportKey) == print) {
        // Consumed (or refused) before but could not be deleted then.
        QFile::remove(path);
        return false;
    }

    QFile file(path);
    QByteArray bytes;
    // A file that cannot be opened leaves bytes empty, and that empty input still goes to parse.
    if (file.open(QIODevice::ReadOnly))
        bytes = file.readAll();
    file.close();

    QString error;
    const auto record = DbcfgFile::parse(bytes, &error);
    // The fingerprint is recorded before the parse result is checked, so a refused file is not
    // parsed again on the next load either.
    store.setValue(kImportKey, print);
    if (!record) {
        core::LogText(QStringLiteral("Connection preset %1 ignored: %2").arg(path, error));
        syncPrivately(store);
        return false;
    }

    TConnectionCfg cfg;
    cfg.Embedded = record->embedded;
    cfg.Local = record->local;
    cfg.DataBaseName = record->dataBaseName;
    cfg.IPServidor = record->ipServidor;
    cfg.UserName = record->userName;
    cfg.Password = record->password;
    cfg.Protocol = kDefaultProtocol; // the file carries no protocol
    writeCfg(store, cfg);
    syncPrivately(store);
    // A failed delete is only logged: the recorded fingerprint makes the next load remove the file
    // without importing it.
    if (!QFile::remove(path))
        core::LogText(QStringLiteral("Connection preset %1 imported but not deleted").arg(path));

    // The in-memory fields follow what was just stored; ConnectionString is cleared on this path,
    // not loaded.
    Embedded = cfg.Embedded;
    Local = cfg.Local;
    DataBaseName = cfg.DataBaseName;
    IPServidor = cfg.IPServidor;
    UserName = cfg.UserName;
    Password = cfg.Password;
    Protocol = cfg.Protocol;
    ConnectionString.clear();
    return true;
}

void TConnectionQ9::LoadSettings(bool /*skipLegacy*/)
{
    // The legacy machine-wide key has no counterpart here: settings were
    // never kept per machine on this platform, so skipLegacy changes nothing.
    core::SettingsStore store = core::SettingsStore::user();
    // After an import the remaining keys, ConnectionString included, are neither read nor
    // defaulted during this load.
    m_imported = importPresetFile(store);
    if (m_imported)
        return;

    // Both lambdas write the fallback when a key is missing and then read the stored value back,
    // so the store ends up holding a complete set.
    auto text = [&store](const char *name, const QString &fallback) {
        const QString k = key(name);
        if (!store.contains(k))
            store.setValue(k, fallback);
        return store.text(k);
    };
    auto flag = [&store](const char *name, bool fallback) {
        const QString k = key(name);
        if (!store.contains(k))
            store.setValue(k, fallback ? 1 : 0);
        return store.boolean(k, fallback);
    };

    Embedded = flag("Embedded", true);
    // The stored Protocol is overwritten before it is read below, so Protocol always loads as
    // kDefaultProtocol when Embedded is set.
    if (Embedded) // the embedded engine only speaks this protocol
        store.setValue(key("Protocol"), kDefaultProtocol);
    Local = flag("Local", true);
    DataBaseName = text("DataBaseName", kDefaultDatabase);
    IPServidor = text("IPServidor", QString());
    UserName = text("UserName", kDefaultUser);
    Password = text("Password", kDefaultPassword);
    Protocol = text("Protocol", kDefaultProtocol);
    ConnectionString = text("ConnectionString", defaultConnectionString());
    syncPrivately(store);

    // Only the in-memory name is prefixed with userDataDir(); the store keeps the bare default
    // name.
    if (Embedded && DataBaseName == kDefaultDatabase)
        DataBaseName = core::Paths::userDataDir() + kDefaultDatabase;
}

void TConnectionQ9::SaveSettings()
{
    // ConnectionString is not part of cfg(), so it is not written here.
    WriteSettings(cfg());
}

bool TConnectionQ9::WriteSettings(const TConnectionCfg &cfg)
{
    core::SettingsStore store = core::SettingsStore::user();
    writeCfg(store, cfg);
    return syncPrivately(store);
}

void TConnectionQ9::SetConnectionString(const QString &text)
{
    core::SettingsStore store = core::SettingsStore::user();
    // The key is removed before it is set again, and the field is then read back from the store
    // rather than taken from text.
    store.remove(key("ConnectionString"));
    store.setValue(key("ConnectionString"), text);
    syncPrivately(store);
    ConnectionString = store.text(key("ConnectionString"));
}

void TConnectionQ9::RestoreDefaults()
{
    {
        core::SettingsStore store = core::SettingsStore::user();
        // Only the group is removed; kImportKey stays, so a preset that was consumed is not
        // imported again by the reload.
        if (store.groupExists(kGroup))
            store.remove(kGroup);
        syncPrivately(store);
    }
    // The reload writes every default afresh, unless a new preset file is present, in which case
    // it imports that file.
    LoadSettings(true);
}

QString TConnectionQ9::DatabaseDisplayName()
{
    const core::SettingsStore store = core::SettingsStore::user();
    // Reads the store, not a loaded object; a missing Embedded key counts as embedded.
    if (store.boolean(key("Embedded"), true))
        return QStringLiteral("Firebird Embarcado");
    return store.text(key("DataBaseName"));
}

void TConnectionQ9::installDisplayNameProvider()
{
    core::ErrorLog::setDatabaseNameProvider(&TConnectionQ9::DatabaseDisplayName);
}

TConnectionCfg TConnectionQ9::cfg() const
{
    return {Embedded, Local, DataBaseName, IPServidor, UserName, Password, Protocol};
}

EngineKind TConnectionQ9::engineKind() const
{
    // The engine is derived from the protocol text alone, not from the Embedded flag.
    return Engines::kindForProtocol(Protocol);
}

} // namespace q9::db
