#pragma once

#include "db/sqlresult.h"

#include <QMutex>
#include <QString>
#include <QTime>

namespace q9::db {

class TdmMain;

// The options shared by every station of a database (the single KV00 row).
struct Q9OptionsData
{
    int IconSize = 1;            // 0..3
    int Version = 0;             // read only
    bool GravaBanco = true;
    bool GravaTxt = true;
    bool AdvancedMode = false;
    bool ShowId = false;
    int ViewLista = 0;           // 0 by name, 1 by badge
    bool ServerDateTime = true;
    bool ShowBatida = false;
    int LiberacaoGiro = 2;       // 0..4
    int TempoDisplay = 5;
    bool AutoCadastro = true;
    bool Sincronizar = true;
    int OnDetectOff = 1;         // 0..3
    bool PassRequired = false;
    // The access password and the secret answer are kept as salted hashes
    // (PasswordHash); an empty text means none is set.
    QString PasswordHash;
    QString SecretQuestion;
    QString SecretAnswerHash;
    bool Help = true;
    int UpdateMode = 0;          // 0 automatic, 1 manual
    bool FirstHide = true;
    int Hamster = 0;             // 0/1 "Modelo 1 ou 2", 2 "Modelo 3"
    QString LanguageFile;        // full path: user data directory + KV00_ST_IDIOMA
    int MsgUpStyle = 0;          // 0..5
    QString MsgUp;
    int MsgDownStyle = 2;
    QString MsgDown;
    bool ApbEntrySaida = false;
    QTime ApbTime = QTime(0, 0);
    int NivelSecBio = 4;
    int SearchTimeout = 0;
    int BioQualidade = 70;

    bool ApbEnabled() const { return ApbTime > QTime(0, 0) || ApbEntrySaida; }
    bool HasPassword() const { return !PasswordHash.isEmpty(); }
};

// The program options in memory. Readers on other threads take a copy with
// data(); the options dialog edits a copy and hands it back with setData().
class TQ9Options
{
public:
    static constexpr int kCurrentVersion = 7076;
    static constexpr int kMaxPassword = 10;
    static constexpr int kMaxSecret = 40;
    static constexpr int kMaxDisplayText = 16;

    Q9OptionsData data() const;
    void setData(const Q9OptionsData &data);

    // Applies the installer's one-shot requests and reads the row (inserting
    // it with the current schema version when the table is empty). On failure
    // the fields keep what they had, the error is logged ("Carregando perfil")
    // and, when asked for, given back in error.
    bool LoadOptions(TdmMain &dm, QString *error = nullptr);
    ExecResult SaveOptions(TdmMain &dm);
    ExecResult RestoreDefaultOptions(TdmMain &dm);
    // Stores whether a password is asked for and the new password (empty: none).
    ExecResult SavePassword(TdmMain &dm, bool required, const QString &password);
    // The balloon shown at the first hide of the main window (a click on it
    // turns it off).
    ExecResult SaveFirstHide(TdmMain &dm, bool show);
    // The minimum capture quality the reader enrolment dialog was last used with.
    ExecResult SaveBioQualidade(TdmMain &dm, int qualidade);

    // Sets the password or the secret answer in memory, hashed; empty clears it.
    static QString hashSecret(const QString &secret);
    // The secret answer as it is compared and hashed: trimmed, upper case.
    static QString answerKey(const QString &answer) { return answer.trimmed().toUpper(); }
    // Accepts the stored hash; a clear text left by an older database is compared as text.
    static bool checkSecret(const QString &secret, const QString &stored);

    static QString UserDataDir();
    static bool IsServiceMode();
    static bool IsStartupRun();
    static int MenuIconSize(int iconSize);
    static int ButtonIconSize(int iconSize);
    static int StatusIconSize(int iconSize);
    static int ListIconSize(int iconSize);

private:
    bool ensureRow(TdmMain &dm, QString *error);
    bool readRow(TdmMain &dm, Q9OptionsData &into, QString *error);
    void applyOneShotRequests(TdmMain &dm);

    mutable QMutex m_mutex;
    Q9OptionsData m_data;
};

} // namespace q9::db
