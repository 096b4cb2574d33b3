#pragma once

#include "devicememory.h"
#include "kernel/records.h"

#include <QObject>
#include <QString>
#include <QThread>
#include <functional>
#include <memory>

namespace q9::core {
class Clock;
}

namespace q9::sim {

class BootLoader;
class DeviceMemory;
class SimWorker;

// One emulated device as the fleet file or the command line describes it.
struct SimDeviceConfig {
    QString name;
    QString host = QStringLiteral("127.0.0.1");
    quint16 port = 0;      // 0: a free port is chosen
    bool serial = false;   // on a pseudo-terminal instead of TCP
    // Devices naming the same line share one endpoint (an RS-485 line, or a
    // serial-to-Ethernet converter); devices with the same host:port do too.
    QString line;
    // A GPRS device: instead of listening it calls the program's listener on
    // host:port and calls again 2 s after a call ended, as a real one does.
    bool gprs = false;
    int modelo = 1;
    int modo = 2;          // work mode: 0 offline, 1 online, 2 on/off, 3 on/off with access control
    int numero = 1;
    int registros = 0;     // synthetic records stored at start
    bool cartucho = false; // a removable cartridge: one packet, never emptied
    SimHardware hardware;
    // Jumpers set for programming: the boot loader listens too, on a free TCP
    // port of `host` (or a pseudo-terminal for a serial device).
    bool bootLoader = false;
};

// A fault the next matching requests of a device suffer.
struct SimFault {
    // Hold: the answer waits for releaseHeld(), so a test decides when it lands.
    enum Kind { Drop, Delay, Refuse, Disconnect, Slow, Hold };
    Kind kind = Drop;
    quint16 opcode = 0;        // 0: any request
    int count = 1;             // requests affected; -1 until cleared
    int delayMs = 0;           // Delay
    int code = 0;              // Refuse: the status answered
    int bytesPerSecond = 0;    // Slow
    int after = 0;             // matching requests let through first
};

// An online answer a device took, with the request it answered.
struct SimAnswer {
    quint32 eventId = 0;
    q9::kernel::SResposta resposta;
};

// Serves emulated devices on 127.0.0.0/8 TCP ports and pseudo-terminals, on a
// thread of its own. Every control call is safe from any other thread and
// returns once the server thread has done it.
class SimServer : public QObject
{
    Q_OBJECT
public:
    explicit SimServer(const q9::core::Clock &clock, QObject *parent = nullptr);
    ~SimServer() override;

    // Before start(). Returns the device's id (0, 1, ...).
    int addDevice(const SimDeviceConfig &config);
    // Binds every endpoint; false (and `error`) when an address is outside
    // 127.0.0.0/8, a port is taken or no pseudo-terminal is available.
    bool start(QString *error = nullptr);
    void stop();
    bool isRunning() const { return m_thread.isRunning(); }

    int deviceCount() const { return m_deviceCount; }
    quint16 port(int device) const;
    QString serialPath(int device) const;   // the slave tty of a serial device
    SimDeviceConfig config(int device) const;
    // Clients connected to the device's endpoint. Events reach only these, so a
    // test waits for its connection here before making the device speak.
    int connectionCount(int device) const;

    // Runs `fn` with the device's memory on the server thread.
    void withMemory(int device, const std::function<void(DeviceMemory &)> &fn);

    // The boot loader's endpoint (devices with `bootLoader`): a TCP port or a
    // pseudo-terminal, and its flash, faults and counters on the server thread.
    quint16 bootLoaderPort(int device) const;
    QString bootLoaderPath(int device) const;
    void withBootLoader(int device, const std::function<void(BootLoader &)> &fn);

    void addFault(int device, const SimFault &fault);
    void clearFaults(int device);
    // Sends the answers a Hold fault keeps back; returns how many.
    int releaseHeld(int device);

    // A badge, finger or keyboard entry at the device. Offline (work mode 0)
    // the punch is stored and 0 returned. Otherwise the online request event is
    // sent and the answer awaited for the device's ProcOnlineTimeout (no wait
    // for a turn report, flag 4, nor on model 3); returns the event id.
    quint32 requestOnline(int device, const q9::kernel::SRegistro &request);
    // A finger on the device's reader: identified 1:N against the device's
    // templates, it becomes an online request for that registration (origin
    // 1:N fingerprint); an unknown finger is denied at the device and gives 0.
    quint32 requestFinger(int device, const QString &templateText);
    QList<q9::kernel::SResposta> answers(int device) const;
    // The same answers with the event id of the request each one answered.
    QList<SimAnswer> answerLog(int device) const;
    int onlineTimeouts(int device) const;
    void sendStatus(int device, int deviceId, int status);
    // Announces the records waiting (EvExistOff).
    void sendRecordsWaiting(int device);

    static bool isAllowedHost(const QString &host);

Q_SIGNALS:
    void onlineAnswered(int device, quint32 eventId);
    void onlineTimedOut(int device, quint32 eventId);
    // A Hold fault kept an answer back.
    void answerHeld(int device, quint16 opcode);
    // A GPRS device's call ended: refused, closed by the program or never answered.
    void callEnded(int device);
    // A request was handled: its answer is sent, or held by a fault.
    void requestServed(int device, quint16 opcode);

private:
    template<typename F>
    void run(F &&fn) const;

    const q9::core::Clock &m_clock;
    QThread m_thread;
    SimWorker *m_worker = nullptr;
    int m_deviceCount = 0;
};

} // namespace q9::sim
