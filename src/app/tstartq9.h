#pragma once

#include <QString>
#include <QStringList>
#include <functional>

namespace q9::app {

// The machine's start-up settings (the start-up file, Paths::startupFile()):
// how the program is started and where its executable is.
struct TStartQ9
{
    quint8 ServiceStart = 0; // 0 manual, 1 at the user's logon, 2 as the system service
    QString LocalApp;

    // A stored start mode other than 0, 1 or 2 reads as 0.
    static TStartQ9 Le();
    // Every start records its mode (`service` 1 or 0), only where the
    // start-up file already exists. False when it cannot be written.
    static bool GravaModoAtual(bool serviceMode);
    // The last start recorded service mode.
    static bool ServicoGravado();
};

// Runs a system command and returns its exit code (-1: it did not run).
// Tests replace it; the program runs systemctl.
using CommandRunner = std::function<int(const QString &program, const QStringList &arguments)>;

// Start modes on this platform: mode 1 is an XDG autostart entry, mode 2 the
// shipped systemd unit.
class StartMode
{
public:
    static inline const QString kUnit = QStringLiteral("velmarq9.service");
    static inline const QString kSystemctl = QStringLiteral("systemctl");

    static CommandRunner systemRunner();
    // $XDG_CONFIG_HOME/autostart/velmarq9.desktop, else ~/.config/autostart/velmarq9.desktop.
    static QString autostartFile();
    // An Exec= value: every argument quoted where the desktop-entry rules
    // need it, "%" doubled, then the string escapes of the file format.
    static QString execLine(const QString &program, const QStringList &arguments);
};

// Records the start mode (0, 1 or 2) with the executable `localApp`: the
// start-up file, the autostart entry (mode 1, started with STARTUP) and the
// unit's enablement (mode 2; other modes disable it when it is enabled).
// Every step is tried; false when any failed (each failure is logged).
bool proGravaInicializacao(int mode, const QString &localApp,
                           const CommandRunner &run = StartMode::systemRunner());

// "Restart the service on exit": asks systemd to start the unit again without
// waiting for it. Call after the instance lock is released.
bool proReiniciaServico(const CommandRunner &run = StartMode::systemRunner());

} // namespace q9::app
