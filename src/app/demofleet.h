#pragma once

#include "config/configexchange.h"
#include "db/sqlresult.h"

#include <QList>
#include <QProcess>
#include <QString>
#include <optional>

namespace q9::db {
class TdmMain;
}
namespace q9::kernel {
class TKernel;
}
namespace q9::device {
class TThreadData;
}

namespace q9::app {

// One emulated device as the emulator announced it.
struct DemoDevice
{
    QString name;       // the scenario's group name, stored as the description
    int modelo = 0;
    int numero = 1;
    int modo = 0;       // from the scenario file
    QString host;       // TCP devices
    int port = 0;
    QString serialPath; // devices on a pseudo-terminal (RS-485 lines)

    bool serial() const { return !serialPath.isEmpty(); }
};

// `velmarq9 --demo`: an emulated fleet on 127.0.0.1 in its own data folder.
// start() runs the emulator as a child and reads where each device listens;
// Registra() makes each device known once; Confirma() receives a device's
// configuration so it becomes confirmed. The emulator is stopped when the
// object goes.
class DemoFleet
{
public:
    // Documents/Velmar/demo/.
    static QString demoDataDir();
    // Points the user data directory at demoDataDir().
    static void useDemoDataDir();
    // $VELMARQ9_Q9SIM, else q9sim beside `exeDir`, else the installed
    // <exe>/../lib/velmarq9/q9sim, else the build tree's tools/q9sim/q9sim
    // seen from <build>/src/app/. Empty when none exists.
    static QString findQ9sim(const QString &exeDir = {});
    static QString scenarioFile(); // the shipped fleet-demo.ini
    // One line of the emulator's listing: "NAME model M number N 127.0.0.1:PORT"
    // or "NAME model M number N serial /dev/pts/K".
    static std::optional<DemoDevice> parseLine(const QString &line);

    explicit DemoFleet(QString q9sim = findQ9sim(), QString scenario = scenarioFile());
    ~DemoFleet();
    DemoFleet(const DemoFleet &) = delete;
    DemoFleet &operator=(const DemoFleet &) = delete;

    // Blocks until every device listens (call before the window shows).
    bool start(QString *error = nullptr, int timeoutMs = 15000);
    // SIGTERM, then SIGKILL after 3 s; false when it had to be killed.
    bool stop();
    bool running() const { return m_process.state() != QProcess::NotRunning; }
    qint64 processId() const { return m_process.processId(); }
    QList<DemoDevice> devices() const { return m_devices; }

    // Registers every device not yet known (by description), through the
    // wizard's CriaEquipamento; devices known from an earlier run are pointed
    // at this run's addresses. Every device writes to the default output
    // configuration. Returns the codes in listing order. Short
    // database work: fine on the GUI thread before the window shows.
    db::ReadResult<QList<int>> Registra(db::TdmMain &dm);

    // Receives the configuration of a loaded device that is not confirmed yet
    // (it becomes confirmed), addressing it on its RS-485 line first; a
    // confirmed device is left alone (ok, nothing asked). Blocks on the device: run it on
    // an operation worker with that worker's data module and a snapshot.
    static config::ConfigOutcome Confirma(kernel::TKernel &kernel, db::TdmMain &dm, const device::TThreadData &device);

private:
    QString m_q9sim;
    QString m_scenario;
    QProcess m_process;
    QList<DemoDevice> m_devices;
};

} // namespace q9::app
