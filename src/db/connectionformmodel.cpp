/*
 * Holds the connection dialog's field values and its visibility flags, and turns them into
 * TConnectionQ9 settings. load and setEngineIndex reapply the per-engine rules, which also disable
 * saving. test opens a throw-away connection and is the only step here that enables saving again.
 * save writes the settings file, and restoreDefaults loads the defaults and saves them without a
 * test. Engine index 0 is the embedded engine.
 */
#include "db/connectionformmodel.h"

#include "core/paths.h"
#include "core/translate.h"
#include "db/connectionbuilder.h"
#include "db/engines.h"

#include <QSqlDatabase>

namespace q9::db {

namespace {

// Positions in the engine list that get their own field rules.
constexpr int kSqlServer = 2;
constexpr int kOracle = 5;
constexpr int kOdbc = 6;

// One fixed name, so each test reuses and then removes the same trial connection.
const QString kTrialConnection = QStringLiteral("q9db-connection-test");

} // namespace

QStringList ConnectionFormModel::engineCaptions()
{
    QStringList captions;
    for (const EngineInfo &info : Engines::all())
        captions << info.caption;
    return captions;
}

void ConnectionFormModel::load()
{
    load(TConnectionQ9());
}

void ConnectionFormModel::load(const TConnectionQ9 &settings)
{
    // Starts from default fields so that nothing from an earlier load survives.
    m_fields = {};
    m_fields.engineIndex = Engines::indexFor(settings.Embedded, settings.Protocol);
    m_fields.server = settings.IPServidor;
    // Oracle keeps its target in DataBaseName, but the form shows it in the server field; readForm
    // reverses this.
    if (settings.Protocol == Engines::kOracle)
        m_fields.server = settings.DataBaseName;
    else
        m_fields.database = settings.DataBaseName;
    m_fields.user = settings.UserName;
    m_fields.password = settings.Password;
    // Windows authentication is inferred when SQL Server has an empty user and an empty password.
    m_fields.windowsAuth = settings.Protocol == Engines::kMsSql && settings.UserName.isEmpty()
                           && settings.Password.isEmpty();
    m_view.testEnabled = true;
    applyEngineRules();
}

void ConnectionFormModel::setEngineIndex(int index)
{
    m_fields.engineIndex = index;
    applyEngineRules();
}

void ConnectionFormModel::applyEngineRules()
{
    const int index = m_fields.engineIndex;
    // Switching to an engine without Windows authentication also unchecks it, which enables the
    // credentials again below.
    m_view.windowsAuthVisible = index == kSqlServer || index == kOdbc;
    if (!m_view.windowsAuthVisible)
        m_fields.windowsAuth = false;
    // A new engine must pass the test again before it can be saved.
    m_view.saveEnabled = false;
    m_view.databaseVisible = index != kOracle;
    // Browse shows only for indices 0 and 1. Server shows for 1 through 5, so index 0 (embedded)
    // and index 6 hide it.
    m_view.browseVisible = index == 0 || index == 1;
    m_view.serverVisible = index >= 1 && index <= 5;
    m_view.credentialsEnabled = !m_fields.windowsAuth;
}

void ConnectionFormModel::setWindowsAuth(bool checked)
{
    // Stays false while the engine hides the option. Checking it erases user and password, and
    // unchecking does not bring them back.
    m_fields.windowsAuth = checked && m_view.windowsAuthVisible;
    if (m_fields.windowsAuth) {
        m_fields.user.clear();
        m_fields.password.clear();
    }
    m_view.credentialsEnabled = !m_fields.windowsAuth;
}

void ConnectionFormModel::setUser(const QString &text)
{
    // Typing is dropped while credentials are disabled, which keeps them empty under Windows
    // authentication.
    if (m_view.credentialsEnabled)
        m_fields.user = text;
}

void ConnectionFormModel::setPassword(const QString &text)
{
    if (m_view.credentialsEnabled)
        m_fields.password = text;
}

TConnectionQ9 ConnectionFormModel::readForm(QString *connectionString) const
{
    TConnectionQ9 settings{TConnectionQ9::NoLoad{}};
    settings.Local = true;
    settings.Protocol = Engines::protocolForIndex(m_fields.engineIndex);
    settings.Embedded = m_fields.engineIndex == 0;
    if (settings.Protocol == Engines::kOracle) {
        settings.DataBaseName = m_fields.server;
        // The login string carries the password, user and server in plain text, with spaces around
        // each value as written.
        if (connectionString) {
            *connectionString = QStringLiteral("Provider=MSDAORA.1;Password= %1 ;User ID= %2 ;"
                                               "Data Source= %3 ;Persist Security Info=True")
                                    .arg(m_fields.password, m_fields.user, m_fields.server);
        }
    } else {
        settings.DataBaseName = m_fields.database;
    }
    // The embedded engine always uses the default credentials and no host, whatever the form
    // holds.
    if (settings.Embedded) {
        settings.IPServidor.clear();
        settings.UserName = TConnectionQ9::kDefaultUser;
        settings.Password = TConnectionQ9::kDefaultPassword;
    } else {
        settings.UserName = m_fields.user;
        settings.Password = m_fields.password;
        // kAdo and kOracle carry no host.
        const bool noHost =
            settings.Protocol == Engines::kAdo || settings.Protocol == Engines::kOracle;
        settings.IPServidor = noHost ? QString() : m_fields.server;
    }
    return settings;
}

ConnectionFormModel::Outcome ConnectionFormModel::test()
{
    // Saving stays disabled unless this test connects.
    m_view.saveEnabled = false;
    QString connectionString;
    TConnectionQ9 settings = readForm(&connectionString);
    if (settings.Protocol == Engines::kOracle)
        settings.SetConnectionString(connectionString);

    Outcome outcome;
    // false, because a trial must not change the process's current date dialect.
    const DbResult opened = ConnectionBuilder::open(kTrialConnection, settings, false);
    bool isOpen = false;
    // If the open reports success but the handle is not open, the result is "Servidor não
    // encontrado".
    if (opened) {
        QSqlDatabase db = QSqlDatabase::database(kTrialConnection, false);
        isOpen = db.isOpen();
    }
    // Removed whatever the result, so no trial connection outlives the test.
    ConnectionBuilder::remove(kTrialConnection);

    if (!opened) {
        // The engine's error is shown as it came.
        outcome.message = core::Translate(QStringLiteral("Falha de conexão.")) + QChar(' ') + opened.error;
        outcome.kind = core::BoxKind::ErrorOk;
    } else if (!isOpen) {
        outcome.message = core::Translate(QStringLiteral("Servidor não encontrado."));
        outcome.kind = core::BoxKind::InfoOk;
    } else {
        outcome.ok = true;
        outcome.message = core::Translate(QStringLiteral("Conectado com sucesso."));
        outcome.kind = core::BoxKind::InfoOk;
        m_view.saveEnabled = true;
    }
    m_view.testEnabled = true;
    return outcome;
}

ConnectionFormModel::Outcome ConnectionFormModel::save()
{
    QString connectionString;
    TConnectionQ9 settings = readForm(&connectionString);
    if (settings.Protocol == Engines::kOracle)
        settings.SetConnectionString(connectionString);
    // The default embedded file is stored by name so it follows the data directory.
    if (settings.Embedded
        && settings.DataBaseName == core::Paths::userDataDir() + TConnectionQ9::kDefaultDatabase)
        settings.DataBaseName = TConnectionQ9::kDefaultDatabase;
    Outcome outcome;
    // save does not check saveEnabled itself; restoreDefaults relies on this.
    if (!TConnectionQ9::WriteSettings(settings.cfg())) {
        outcome.message = core::Translate(QStringLiteral("Não foi possível gravar a configuração."));
        outcome.kind = core::BoxKind::ErrorOk;
        return outcome;
    }
    outcome.ok = true;
    outcome.close = true;
    outcome.message = core::Translate(QStringLiteral("Sua configuração será usada na próxima inicialização"));
    outcome.kind = core::BoxKind::InfoOk;
    return outcome;
}

ConnectionFormModel::Outcome ConnectionFormModel::restoreDefaults()
{
    TConnectionQ9 settings;
    // The defaults are loaded into the form so that it shows what is about to be written.
    settings.RestoreDefaults();
    load(settings);
    return save();
}

} // namespace q9::db
