#pragma once

#include "db/enginekind.h"

#include <QString>

namespace q9::core { class SettingsStore; }

namespace q9::db {

// A complete set of connection values as WriteSettings stores them.
struct TConnectionCfg
{
    bool Embedded = false;
    bool Local = false;
    QString DataBaseName;
    QString IPServidor;
    QString UserName;
    QString Password;
    QString Protocol;
};

// The database connection settings in the per-user store, group "DataBase/":
// loading writes every missing default, imports the installer's preset file
// once, and points the embedded default at the user data directory.
class TConnectionQ9
{
public:
    static inline const QString kGroup = QStringLiteral("DataBase");
    static inline const QString kDefaultDatabase = QStringLiteral("velmar.fdb");
    static inline const QString kDefaultUser = QStringLiteral("sysdba");
    // The factory password of a fresh installation; only ever a default value.
    static inline const QString kDefaultPassword = QStringLiteral("qorvintal");
    static inline const QString kDefaultProtocol = QStringLiteral("firebird-2.0");
    // Remembers which preset file was consumed. Kept outside kGroup so that
    // RestoreDefaults does not bring an undeletable preset back.
    static inline const QString kImportKey = QStringLiteral("DataBaseImport/Dbcfg");

    struct NoLoad {};

    TConnectionQ9();                 // loads at once
    explicit TConnectionQ9(NoLoad);  // empty fields, for building a set by hand

    void LoadSettings(bool skipLegacy = false);
    void SaveSettings();
    static bool WriteSettings(const TConnectionCfg &cfg);
    void SetConnectionString(const QString &text);
    void RestoreDefaults();

    // "Firebird Embarcado" for the embedded engine, else the database name.
    static QString DatabaseDisplayName();
    // Makes the error log name the database in every entry.
    static void installDisplayNameProvider();

    TConnectionCfg cfg() const;
    EngineKind engineKind() const;
    // True when the last LoadSettings took its values from the preset file.
    bool imported() const { return m_imported; }

    bool Embedded = false;
    bool Local = false;
    QString DataBaseName;
    QString IPServidor;
    QString UserName;
    QString Password;
    QString Protocol;
    QString ConnectionString;

    static QString defaultConnectionString();

private:
    bool importPresetFile(core::SettingsStore &store);

    bool m_imported = false;
};

} // namespace q9::db
