#pragma once

#include <QString>
#include <QStringList>

namespace q9::records {

// Why a store step failed. The collection maps Database to "banco
// indisponível" and the others to "gravar registros". Busy is no fault: an
// output file was held by another writer and the caller asked not to wait.
enum class PersistFailure { None, Database, NoOutputConfig, Layout, OutputFile, Busy };

struct PersistResult
{
    bool ok = false;
    PersistFailure failure = PersistFailure::None;
    QString error;          // the user's text, translated; empty on success
    QString detail;         // what went wrong, for the error log (already logged)
    QStringList messages;   // notices of a successful store ("Falha ao escrever registro segundo layout")
    int stored = 0;         // punches stored by this call
    int skipped = 0;        // punches already stored by an earlier call (re-delivered)
    explicit operator bool() const { return ok; }

    static PersistResult success()
    {
        PersistResult r;
        r.ok = true;
        return r;
    }
    // Logs and returns a failure with the user's text.
    static PersistResult fail(PersistFailure kind, const QString &userText, const QString &detail);
    // "Falha ao %s" with "banco indisponível".
    static PersistResult databaseFailure(const QString &detail);
    // The notice for a device without an output file, naming it.
    static QString noOutputConfigText(const QString &deviceDescription);
};

} // namespace q9::records
