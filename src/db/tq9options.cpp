/*
 * Holds the database-wide options of the KV00 row in memory, in a Q9OptionsData guarded by a
 * mutex, and moves them between that row and memory. LoadOptions first makes sure a row exists. It
 * then applies one-shot requests left in the user settings store and rewrites old language names.
 * Finally it reads the row into a copy, which replaces the in-memory data only on success. The
 * Save methods write to KV00 first and change memory only when the UPDATE succeeds, so a failed
 * write leaves memory as it was. Static helpers hash and check secrets and map an icon size index
 * to pixel sizes.
 */
#include "db/tq9options.h"

#include "core/errorlog.h"
#include "core/passwordhash.h"
#include "core/paths.h"
#include "core/processinfo.h"
#include "core/settingsstore.h"
#include "db/tdmmain.h"

#include <QFileInfo>
#include <algorithm>

namespace q9::db {

namespace {

// Any icon size outside 0..3 is pulled to the nearest end, e.g. 5 gives 3 and -1 gives 0, which
// keeps the size tables below in bounds.
int iconIndex(int iconSize)
{
    return std::clamp(iconSize, 0, 3);
}

// Reads a time column stored in several shapes. Null gives 00:00 and a date-time gives its time
// part. Otherwise toTime() is tried, then the last eight characters are parsed as HH:mm:ss, e.g.
// "2000-01-01 08:30:00" gives 08:30:00. Milliseconds are dropped, and anything unreadable becomes
// 00:00.
QTime timeOf(const QVariant &v)
{
    if (v.isNull())
        return QTime(0, 0);
    QTime t = v.typeId() == QMetaType::QDateTime ? v.toDateTime().time() : v.toTime();
    if (!t.isValid())
        t = QTime::fromString(v.toString().right(8), QStringLiteral("HH:mm:ss"));
    return t.isValid() ? QTime(t.hour(), t.minute(), t.second()) : QTime(0, 0);
}

} // namespace

Q9OptionsData TQ9Options::data() const
{
    // Returns a copy taken under the lock, so a reader on another thread gets one consistent set
    // even while setData runs.
    QMutexLocker lock(&m_mutex);
    return m_data;
}

void TQ9Options::setData(const Q9OptionsData &data)
{
    QMutexLocker lock(&m_mutex);
    m_data = data;
}

void TQ9Options::applyOneShotRequests(TdmMain &dm)
{
    // An installer leaves these at the top of the per-user store.
    core::SettingsStore store = core::SettingsStore::user();
    // Each request is removed only when its UPDATE succeeded; a failed one stays in the store and
    // is tried again at the next load.
    if (store.contains(QStringLiteral("SetIdioma"))) {
        const QString language = store.text(QStringLiteral("SetIdioma"));
        if (dm.ExecSQL(QStringLiteral("UPDATE KV00 SET KV00_ST_IDIOMA = ?"), {language}))
            store.remove(QStringLiteral("SetIdioma"));
    }
    if (store.contains(QStringLiteral("SetUpdate"))) {
        const int mode = store.integer(QStringLiteral("SetUpdate"));
        if (dm.ExecSQL(QStringLiteral("UPDATE KV00 SET KV00_FL_UPDATEMODE = ?"), {mode}))
            store.remove(QStringLiteral("SetUpdate"));
    }
    // Persists the removals; it runs even when neither request was present.
    store.sync();
}

bool TQ9Options::ensureRow(TdmMain &dm, QString *error)
{
    const ReadResult<bool> empty = dm.IsEmptyResult(QStringLiteral("SELECT KV00_NR_VERSAO FROM KV00"));
    // A failed query is reported with its error; a successful one yields value true when KV00 has
    // no rows.
    if (!empty) {
        *error = empty.error;
        return false;
    }
    if (!empty.value)
        return true;
    // An empty table gets the current version, once: an older number would
    // make the next upgrade run every step again.
    const ExecResult inserted = dm.ExecSQL(
        QStringLiteral("INSERT INTO KV00 (KV00_NR_VERSAO) VALUES (?)"), {kCurrentVersion});
    if (!inserted)
        *error = inserted.error;
    return inserted.ok;
}

bool TQ9Options::readRow(TdmMain &dm, Q9OptionsData &d, QString *error)
{
    const QueryResult rows = dm.OpenQuery(QStringLiteral("SELECT * FROM KV00"));
    // No rows counts as a failure too, reported as "KV00 vazia" because the query itself worked.
    if (!rows || rows.isEmpty()) {
        *error = rows.ok ? QStringLiteral("KV00 vazia") : rows.error;
        return false;
    }
    // Only the first row is read, and a flag is true for any non-zero integer.
    auto num = [&](const char *column) { return int(rows.integer(0, QLatin1String(column))); };
    auto flag = [&](const char *column) { return num(column) != 0; };
    auto text = [&](const char *column) { return rows.text(0, QLatin1String(column)); };

    d.IconSize = iconIndex(num("KV00_BL_LARGEICONS"));
    d.Version = num("KV00_NR_VERSAO");
    d.GravaBanco = flag("KV00_BL_GRAVABANCO");
    d.GravaTxt = flag("KV00_BL_GRAVATXT");
    d.AdvancedMode = flag("KV00_BL_ADVANCEDMODE");
    d.ShowId = flag("KV00_BL_SHOWID");
    // Any non-zero value is taken as 1, e.g. 3 reads as by badge.
    d.ViewLista = num("KV00_FL_VIEWLISTA") != 0 ? 1 : 0;
    d.ServerDateTime = flag("KV00_BL_SERVERDATETIME");
    d.ShowBatida = flag("KV00_BL_SHOWBATIDA");
    // Out-of-range values are pulled into range, e.g. 7 reads as 4 and -2 as 0.
    d.LiberacaoGiro = std::clamp(num("KV00_FL_LIBERACAOGIRO"), 0, 4);
    d.TempoDisplay = num("KV00_NR_TEMPODISPLAY");
    d.AutoCadastro = flag("KV00_BL_AUTOCADASTRO");
    d.Sincronizar = flag("KV00_BL_SINCRONIZAR");
    d.OnDetectOff = std::clamp(num("KV00_FL_ONDETECTOFF"), 0, 3);
    d.PassRequired = flag("KV00_BL_PASSREQUIRED");
    d.PasswordHash = text("KV00_ST_PASSWORD");
    d.SecretQuestion = text("KV00_ST_SECRETPERG");
    d.SecretAnswerHash = text("KV00_ST_SECRETRESP");
    d.Help = flag("KV00_BL_HELP");
    const int update = num("KV00_FL_UPDATEMODE");
    // Any other update mode is ignored, and the field keeps the value LoadOptions copied in from
    // memory before the read.
    if (update == 0 || update == 1)
        d.UpdateMode = update;
    d.FirstHide = flag("KV00_BL_FIRSTHIDE");
    const int hamster = num("KV00_FL_HAMSTER");
    // Same rule: a value outside 0..2 leaves Hamster as it was.
    if (hamster >= 0 && hamster <= 2)
        d.Hamster = hamster;
    const QString language = text("KV00_ST_IDIOMA");
    // The row holds only a file name, e.g. "ptbrasil.xml", which is joined to the user data
    // directory to give the full path.
    d.LanguageFile = core::Paths::userDataDir() + language;
    d.MsgUpStyle = std::clamp(num("KV00_FL_MSGUP_STYLE"), 0, 5);
    d.MsgUp = text("KV00_ST_MSGUP");
    d.MsgDownStyle = std::clamp(num("KV00_FL_MSGDOWN_STYLE"), 0, 5);
    d.MsgDown = text("KV00_ST_MSGDOWN");
    d.ApbEntrySaida = flag("KV00_BL_APBMODOENTSAI");
    d.ApbTime = timeOf(rows.value(0, QStringLiteral("KV00_HR_APB")));
    d.NivelSecBio = num("KV00_NR_NIVELSECBIO");
    d.SearchTimeout = num("KV00_NR_SEARCHTIMEOUT");
    d.BioQualidade = num("KV00_NR_BIOQUALIDADE");
    return true;
}

bool TQ9Options::LoadOptions(TdmMain &dm, QString *failure)
{
    QString error;
    auto fail = [&error, failure] {
        core::LogError(QStringLiteral("EDatabaseError"), error, QStringLiteral("Carregando perfil"));
        if (failure)
            *failure = error;
        return false;
    };
    // The row must exist first, because the UPDATEs that follow change nothing on an empty table.
    if (!ensureRow(dm, &error))
        return fail();
    applyOneShotRequests(dm);
    // Old language file names are mapped to current ones so the read below sees the new name; the
    // results of these two updates are not checked.
    dm.ExecSQL(QStringLiteral("UPDATE KV00 SET KV00_ST_IDIOMA = 'ptbrasil.xml' "
                              "WHERE KV00_ST_IDIOMA = 'Portugues_Brasil.vlg'"));
    dm.ExecSQL(QStringLiteral("UPDATE KV00 SET KV00_ST_IDIOMA = 'espan.xml' "
                              "WHERE KV00_ST_IDIOMA = 'Espanhol.vlg'"));
    // Starting from the current data lets fields that readRow leaves unset keep their values.
    Q9OptionsData loaded = data();
    if (!readRow(dm, loaded, &error))
        return fail();
    setData(loaded);
    return true;
}

ExecResult TQ9Options::SaveOptions(TdmMain &dm)
{
    Q9OptionsData d = data();
    // ApbEnabled is false only when ApbTime is not after midnight and entry/exit mode is off; the
    // time is then written as exactly 00:00.
    if (!d.ApbEnabled())
        d.ApbTime = QTime(0, 0);
    // The dialog leaves the bare file name here; a full path is cut to its name.
    const QString language = QFileInfo(d.LanguageFile).fileName();
    // The UPDATE has no WHERE, so it sets every row of KV00. Each ? is bound by position, so a
    // column added to the text needs its value at the same place in the list. The display texts
    // are cut to 16 characters.
    const ExecResult result = dm.ExecSQL(
        QStringLiteral(
            "UPDATE KV00 SET KV00_BL_GRAVABANCO = ?, KV00_BL_GRAVATXT = ?, KV00_NR_TEMPODISPLAY = ?, "
            "KV00_BL_SERVERDATETIME = ?, KV00_BL_SHOWBATIDA = ?, KV00_BL_PASSREQUIRED = ?, "
            "KV00_ST_PASSWORD = ?, KV00_ST_SECRETPERG = ?, KV00_ST_SECRETRESP = ?, "
            "KV00_FL_LIBERACAOGIRO = ?, KV00_FL_VIEWLISTA = ?, KV00_BL_ADVANCEDMODE = ?, "
            "KV00_BL_LARGEICONS = ?, KV00_BL_AUTOCADASTRO = ?, KV00_FL_UPDATEMODE = ?, "
            "KV00_BL_HELP = ?, KV00_BL_FIRSTHIDE = ?, KV00_BL_SHOWID = ?, KV00_FL_ONDETECTOFF = ?, "
            "KV00_BL_SINCRONIZAR = ?, KV00_FL_HAMSTER = ?, KV00_ST_IDIOMA = ?, KV00_HR_APB = ?, "
            "KV00_ST_MSGUP = ?, KV00_ST_MSGDOWN = ?, KV00_NR_NIVELSECBIO = ?, "
            "KV00_NR_SEARCHTIMEOUT = ?, KV00_FL_MSGUP_STYLE = ?, KV00_FL_MSGDOWN_STYLE = ?, "
            "KV00_BL_APBMODOENTSAI = ?, KV00_NR_BIOQUALIDADE = ?"),
        {int(d.GravaBanco), int(d.GravaTxt), d.TempoDisplay, int(d.ServerDateTime),
         int(d.ShowBatida), int(d.PassRequired), d.PasswordHash, d.SecretQuestion,
         d.SecretAnswerHash, d.LiberacaoGiro, d.ViewLista, int(d.AdvancedMode), d.IconSize,
         int(d.AutoCadastro), d.UpdateMode, int(d.Help), int(d.FirstHide), int(d.ShowId),
         d.OnDetectOff, int(d.Sincronizar), d.Hamster, language, d.ApbTime, d.MsgUp.left(16),
         d.MsgDown.left(16), d.NivelSecBio, d.SearchTimeout, d.MsgUpStyle, d.MsgDownStyle,
         int(d.ApbEntrySaida), d.BioQualidade});
    // Memory takes the saved copy, including the zeroed ApbTime, only after the database accepted
    // it.
    if (result)
        setData(d);
    return result;
}

ExecResult TQ9Options::RestoreDefaultOptions(TdmMain &dm)
{
    // The defaults put style 2 on the first display line and 0 on the second.
    const ExecResult result = dm.ExecSQL(
        QStringLiteral(
            "UPDATE KV00 SET KV00_BL_GRAVABANCO = 1, KV00_BL_GRAVATXT = 1, KV00_NR_TEMPODISPLAY = 5, "
            "KV00_BL_SERVERDATETIME = 1, KV00_BL_SHOWBATIDA = 0, KV00_BL_PASSREQUIRED = 0, "
            "KV00_ST_PASSWORD = '', KV00_ST_SECRETPERG = '', KV00_ST_SECRETRESP = '', "
            "KV00_FL_LIBERACAOGIRO = 2, KV00_FL_VIEWLISTA = 0, KV00_BL_ADVANCEDMODE = 0, "
            "KV00_BL_LARGEICONS = 1, KV00_BL_AUTOCADASTRO = 1, KV00_FL_UPDATEMODE = 0, "
            "KV00_BL_HELP = 1, KV00_BL_FIRSTHIDE = 1, KV00_BL_SHOWID = 0, KV00_BL_PLAYSOUND = 1, "
            "KV00_FL_ONDETECTOFF = 1, KV00_FL_HAMSTER = 1, KV00_ST_IDIOMA = 'ptbrasil.xml', "
            "KV00_HR_APB = ?, KV00_FL_MSGDOWN_STYLE = 0, KV00_ST_MSGUP = '', KV00_ST_MSGDOWN = '', "
            "KV00_NR_NIVELSECBIO = 4, KV00_NR_SEARCHTIMEOUT = 0, KV00_BL_SINCRONIZAR = 1, "
            "KV00_FL_MSGUP_STYLE = 2, KV00_BL_APBMODOENTSAI = 0, KV00_NR_BIOQUALIDADE = 70"),
        {QTime(0, 0)});
    // Reloads so memory matches the defaults. The reload's own result is not returned; a failure
    // there is only logged by LoadOptions.
    if (result)
        LoadOptions(dm);
    return result;
}

ExecResult TQ9Options::SavePassword(TdmMain &dm, bool required, const QString &password)
{
    // An empty password is stored as empty text, which HasPassword reads as no password.
    const QString stored = hashSecret(password);
    const ExecResult result =
        dm.ExecSQL(QStringLiteral("UPDATE KV00 SET KV00_BL_PASSREQUIRED = ?, KV00_ST_PASSWORD = ?"),
                   {int(required), stored});
    if (result) {
        // Memory is changed under the lock only after the database accepted the values, so readers
        // never see a write that failed.
        QMutexLocker lock(&m_mutex);
        m_data.PassRequired = required;
        m_data.PasswordHash = stored;
    }
    return result;
}

ExecResult TQ9Options::SaveFirstHide(TdmMain &dm, bool show)
{
    const ExecResult result =
        dm.ExecSQL(QStringLiteral("UPDATE KV00 SET KV00_BL_FIRSTHIDE = ?"), {int(show)});
    if (result) {
        QMutexLocker lock(&m_mutex);
        m_data.FirstHide = show;
    }
    return result;
}

ExecResult TQ9Options::SaveBioQualidade(TdmMain &dm, int qualidade)
{
    const ExecResult result = dm.ExecSQL(QStringLiteral("UPDATE KV00 SET KV00_NR_BIOQUALIDADE = ?"), {qualidade});
    if (result) {
        QMutexLocker lock(&m_mutex);
        m_data.BioQualidade = qualidade;
    }
    return result;
}

QString TQ9Options::hashSecret(const QString &secret)
{
    // E.g. "" gives an empty text with no hash made; any other secret is passed to
    // PasswordHash::make.
    return secret.isEmpty() ? QString() : core::PasswordHash::make(secret);
}

bool TQ9Options::checkSecret(const QString &secret, const QString &stored)
{
    // Text that isn't a hash is compared as plain text, and an empty stored value never matches,
    // not even an empty secret.
    if (core::PasswordHash::isHash(stored))
        return core::PasswordHash::verify(secret, stored);
    return !stored.isEmpty() && secret == stored;
}

QString TQ9Options::UserDataDir()
{
    return core::Paths::userDataDir();
}

bool TQ9Options::IsServiceMode()
{
    return core::ProcessInfo::isServiceMode();
}

bool TQ9Options::IsStartupRun()
{
    return core::ProcessInfo::isStartupRun();
}

int TQ9Options::MenuIconSize(int iconSize)
{
    // Pixel sizes per icon index, e.g. index 1 gives menu 22, button 38, status 52 and list 24.
    static const int sizes[] = {18, 22, 26, 30};
    return sizes[iconIndex(iconSize)];
}

int TQ9Options::ButtonIconSize(int iconSize)
{
    static const int sizes[] = {30, 38, 46, 54};
    return sizes[iconIndex(iconSize)];
}

int TQ9Options::StatusIconSize(int iconSize)
{
    static const int sizes[] = {40, 52, 64, 76};
    return sizes[iconIndex(iconSize)];
}

int TQ9Options::ListIconSize(int iconSize)
{
    static const int sizes[] = {16, 24, 32, 40};
    return sizes[iconIndex(iconSize)];
}

} // namespace q9::db
