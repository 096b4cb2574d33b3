/*
 * Reads and writes the machine's start-up settings and turns a start mode into system state. `Le`
 * reads the mode and executable path, while `GravaModoAtual` and `ServicoGravado` write and read
 * the `service` flag. `proGravaInicializacao` writes the settings, then writes or removes the
 * autostart entry. It then enables or disables the systemd unit through a `CommandRunner`. Every
 * step is attempted even after an earlier one failed. The entry's Exec value is built by quoting
 * each argument, then escaping the joined line.
 */
#include "app/tstartq9.h"

#include "core/errorlog.h"
#include "core/paths.h"
#include "core/settingsstore.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSaveFile>
#include <algorithm>

namespace q9::app {

namespace {

const QString kErrorClass = QStringLiteral("TStartQ9");
const QString kServiceStart = QStringLiteral("ServiceStart");
const QString kLocalApp = QStringLiteral("LocalApp");
const QString kService = QStringLiteral("service");

// Characters that make the desktop-entry Exec key need a quoted argument.
bool needsQuotes(const QString &arg)
{
    static const QString reserved = QStringLiteral(" \t\n\"'\\><~|&;$*?#()`");
    // An empty argument is quoted so it survives as "" instead of vanishing from the line.
    if (arg.isEmpty())
        return true;
    return std::any_of(arg.cbegin(), arg.cend(), [](QChar c) { return reserved.contains(c); });
}

QString quoteArgument(QString arg, bool force)
{
    // `%` starts a field code in Exec, so it is doubled whether or not the argument is quoted.
    arg.replace(QLatin1Char('%'), QStringLiteral("%%"));
    if (!force && !needsQuotes(arg))
        return arg;
    QString quoted;
    quoted.reserve(arg.size() + 2);
    quoted += QLatin1Char('"');
    // Inside the quotes a backslash goes before ", `, $ and \, e.g. `$HOME` becomes "\$HOME".
    for (const QChar c : std::as_const(arg)) {
        if (c == QLatin1Char('"') || c == QLatin1Char('`') || c == QLatin1Char('$') || c == QLatin1Char('\\'))
            quoted += QLatin1Char('\\');
        quoted += c;
    }
    quoted += QLatin1Char('"');
    return quoted;
}

// The file format's own escapes, undone by readers before the Exec quoting.
QString escapeString(const QString &value)
{
    QString out;
    out.reserve(value.size());
    for (const QChar c : value) {
        switch (c.unicode()) {
        case '\\': out += QStringLiteral("\\\\"); break;
        case '\n': out += QStringLiteral("\\n"); break;
        case '\t': out += QStringLiteral("\\t"); break;
        case '\r': out += QStringLiteral("\\r"); break;
        default: out += c;
        }
    }
    return out;
}

bool writeAutostart(const QString &localApp)
{
    const QString file = StartMode::autostartFile();
    if (!core::Paths::ensureDir(QFileInfo(file).absolutePath())) {
        core::LogError(kErrorClass, QStringLiteral("cannot create the autostart folder"), file);
        return false;
    }
    // A failed write leaves any earlier entry as it was.
    QSaveFile out(file);
    if (!out.open(QIODevice::WriteOnly)) {
        core::LogError(kErrorClass, out.errorString(), file);
        return false;
    }
    const QString entry = QStringLiteral("[Desktop Entry]\n"
                                         "Type=Application\n"
                                         "Name=Velmar Configurações Q9\n"
                                         "Exec=%1\n"
                                         "Terminal=false\n"
                                         "X-GNOME-Autostart-enabled=true\n")
                              .arg(StartMode::execLine(localApp, {QStringLiteral("STARTUP")}));
    out.write(entry.toUtf8());
    // `commit` also fails when the write above failed, so its result covers both.
    if (!out.commit()) {
        core::LogError(kErrorClass, out.errorString(), file);
        return false;
    }
    return true;
}

bool removeAutostart()
{
    const QString file = StartMode::autostartFile();
    // An absent entry counts as removed.
    if (!QFileInfo::exists(file) || QFile::remove(file))
        return true;
    core::LogError(kErrorClass, QStringLiteral("cannot remove the autostart entry"), file);
    return false;
}

bool systemctl(const CommandRunner &run, const QStringList &args)
{
    const int code = run(StartMode::kSystemctl, args);
    // Any other code, including the runner's "did not run", is logged with the arguments.
    if (code == 0)
        return true;
    core::LogError(kErrorClass, QStringLiteral("systemctl exit code %1").arg(code), args.join(QLatin1Char(' ')));
    return false;
}

} // namespace

TStartQ9 TStartQ9::Le()
{
    const core::SettingsStore startup = core::SettingsStore::machine();
    TStartQ9 s;
    bool ok = false;
    const int mode = startup.value(kServiceStart).toInt(&ok);
    // A non-number or a value outside 0..2, e.g. 3, keeps the default 0.
    if (ok && mode >= 0 && mode <= 2)
        s.ServiceStart = quint8(mode);
    s.LocalApp = startup.text(kLocalApp);
    return s;
}

bool TStartQ9::GravaModoAtual(bool serviceMode)
{
    // Without the file nothing is created; only `proGravaInicializacao` creates it.
    if (!QFileInfo::exists(core::Paths::startupFile()))
        return true;
    core::SettingsStore startup = core::SettingsStore::machine();
    startup.setValue(kService, serviceMode ? 1 : 0);
    if (startup.sync())
        return true;
    core::LogError(kErrorClass, QStringLiteral("start-up file not writable"), startup.path());
    return false;
}

bool TStartQ9::ServicoGravado()
{
    return core::SettingsStore::machine().integer(kService) == 1;
}

CommandRunner StartMode::systemRunner()
{
    return [](const QString &program, const QStringList &arguments) {
        return QProcess::execute(program, arguments);
    };
}

QString StartMode::autostartFile()
{
    QString config = qEnvironmentVariable("XDG_CONFIG_HOME");
    // A relative XDG_CONFIG_HOME is ignored, as the XDG rules require.
    if (config.isEmpty() || !QDir::isAbsolutePath(config))
        config = QDir::homePath() + QStringLiteral("/.config");
    return QDir::cleanPath(config + QStringLiteral("/autostart/velmarq9.desktop"));
}

QString StartMode::execLine(const QString &program, const QStringList &arguments)
{
    // The program is always quoted: a path may hold any character.
    QStringList parts{quoteArgument(program, true)};
    for (const QString &arg : arguments)
        parts << quoteArgument(arg, false);
    return escapeString(parts.join(QLatin1Char(' ')));
}

bool proGravaInicializacao(int mode, const QString &localApp, const CommandRunner &run)
{
    bool ok = true;
    core::SettingsStore startup = core::SettingsStore::machine();
    // The folder result is not checked here; a failure shows up in `sync`.
    core::Paths::ensureDir(QFileInfo(startup.path()).absolutePath());
    startup.setValue(kLocalApp, localApp);
    startup.setValue(kServiceStart, mode);
    if (!startup.sync()) {
        core::LogError(kErrorClass, QStringLiteral("start-up file not writable"), startup.path());
        ok = false;
    }

    // The step is evaluated before `&& ok`, so it runs even after the settings failed. Modes 0 and
    // 2 remove the entry.
    ok = (mode == 1 ? writeAutostart(localApp) : removeAutostart()) && ok;

    // Outside mode 2, the unit is disabled only when `is-enabled` reports it enabled (exit code
    // 0), so a disabled unit adds no failure.
    if (mode == 2)
        ok = systemctl(run, {QStringLiteral("enable"), StartMode::kUnit}) && ok;
    else if (run(StartMode::kSystemctl, {QStringLiteral("is-enabled"), QStringLiteral("--quiet"), StartMode::kUnit}) == 0)
        ok = systemctl(run, {QStringLiteral("disable"), StartMode::kUnit}) && ok;
    return ok;
}

bool proReiniciaServico(const CommandRunner &run)
{
    // --no-block returns without waiting for the unit to start.
    return systemctl(run, {QStringLiteral("--no-block"), QStringLiteral("restart"), StartMode::kUnit});
}

} // namespace q9::app
