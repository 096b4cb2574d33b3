#pragma once

#include "db/schema/dbresult.h"
#include "db/sqlresult.h"

#include <QString>
#include <functional>

namespace q9::db {

class TdmMain;
class TConnectionQ9;

// Bringing the database up at start: the embedded file is created on first
// start, the connection opened, the tables checked, CLEARDATABASE honoured,
// keys handed out by the engine and the read-only default output
// configuration made sure of.
class DatabaseStartup
{
public:
    struct Outcome
    {
        bool open = false;
        bool createdDatabase = false;
        bool fileInUse = false; // the embedded file is open in another process
        QString error; // the user's text (never a password)
    };

    // (steps done, steps in all) of a schema upgrade, when one runs.
    using UpgradeProgress = std::function<void(int done, int total)>;

    // interactive: show the failure boxes (desktop); the service only logs.
    static Outcome Open(TdmMain &dm, bool interactive, const UpgradeProgress &progress = {});

    // True when the settings name the default embedded file and it is missing:
    // the program creates it instead of failing.
    static bool needsEmbeddedCreation(const TConnectionQ9 &settings);
    // The embedded engine refused the file because another process has it open.
    static bool embeddedFileInUse(const TConnectionQ9 &settings);
    // A new embedded database at path with the whole schema and the options
    // row at the current version; a half-built file is removed again.
    static DbResult CreateEmbeddedDatabase(TdmMain &dm, const QString &path);

    static ExecResult EnsureDefaultOutputConfiguration(TdmMain &dm);
    // ":00:01…:99", the function list of the default output configuration.
    static QString allFunctions();

    static inline const QString kMissingTablesText =
        QStringLiteral("As tabelas abaixo não existem na conexão atual: \r");
    static inline const QString kTableNotFound = QStringLiteral("Tabela não encontrada");
    static inline const QString kFileInUseText =
        QStringLiteral("Seu banco de dados esta conectado a outro aplicativo");
    static inline const QString kUpgradeWithoutBackupText =
        QStringLiteral("Não foi possível fazer uma cópia de segurança do banco de dados antes de atualizá-lo.\r"
                       "Deseja atualizar o banco de dados sem cópia de segurança?");
};

} // namespace q9::db
