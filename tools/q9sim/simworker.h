/*
 * Declares the server-thread worker and the records it keeps per endpoint and per device. Devices
 * are owned through unique_ptr in m_devices and addressed by index. An Endpoint lists its device
 * indices and connected links, and each Device points back with its endpoint index. Pending maps
 * an online event id to its request and the timer that expires it.
 */
#pragma once

#include "bootloader.h"
#include "devicehandler.h"
#include "devicememory.h"
#include "simserver.h"

#include "kernel/transport/framelink.h"

#include <QMap>
#include <QObject>
#include <QPointer>
#include <memory>
#include <vector>

class QTcpServer;
class QTimer;

namespace q9::kernel::transport {
class FrameLink;
class PtyDevice;
}

namespace q9::sim {

class BootLoaderEndpoint;

// The server thread's side of SimServer: endpoints, connections, devices.
// Everything here runs on that thread.
class SimWorker : public QObject
{
public:
    SimWorker(SimServer &server, const q9::core::Clock &clock);
    ~SimWorker() override;

    int addDevice(const SimDeviceConfig &config);
    bool listen(QString *error);
    void shutdown();

    struct Endpoint {
        // The grouping key built by listen(); devices with equal keys share this endpoint.
        QString key;
        // A listening endpoint has exactly one of tcp and pty set; a GPRS endpoint has neither.
        QTcpServer *tcp = nullptr;
        q9::kernel::transport::PtyDevice *pty = nullptr;
        QList<QPointer<q9::kernel::transport::FrameLink>> links;
        QList<int> devices;
    };

    struct Pending {
        q9::kernel::SRegistro request;
        QTimer *timer = nullptr;
    };

    struct Device {
        SimDeviceConfig config;
        std::unique_ptr<DeviceMemory> memory;
        std::unique_ptr<DeviceHandler> handler;
        // Index into m_endpoints; -1 until listen() places the device.
        int endpoint = -1;
        QList<SimFault> faults;
        QList<std::pair<QPointer<q9::kernel::transport::FrameLink>, q9::kernel::protocol::Frame>> held;
        QMap<quint32, Pending> pending;
        // Shared by online requests and every other event; it starts at 1, leaving 0 for "no
        // event".
        quint32 nextEventId = 1;
        QList<SimAnswer> answers;
        int timeouts = 0;
        std::unique_ptr<BootLoader> bootLoader;
        // A child of the worker, deleted with its children, not owned by the Device.
        BootLoaderEndpoint *bootEndpoint = nullptr;
    };

    // at() throws std::out_of_range for an id that was never added.
    Device &device(int id) { return *m_devices.at(id); }
    const Device &device(int id) const { return *m_devices.at(id); }
    quint16 port(int id) const;
    QString serialPath(int id) const;
    int connectionCount(int id) const;

    quint32 requestOnline(int id, q9::kernel::SRegistro request);
    static constexpr int kCallAgainMs = 2000;
    int releaseHeld(int id);
    void sendEvent(int id, quint16 opcode, const QByteArray &payload, quint32 eventId = 0);

private:
    void attach(int endpoint, q9::kernel::transport::FrameLink *link);
    bool listenBootLoader(Device &d, QString *error);
    // A GPRS device calls the program.
    void callOut(int id);
    void onFrame(int endpoint, q9::kernel::transport::FrameLink *link,
                 const q9::kernel::protocol::Frame &frame);
    q9::kernel::protocol::Frame answerOnline(Device &d, const q9::kernel::protocol::Frame &request);
    void onlineExpired(int id, quint32 eventId);
    void deliver(q9::kernel::transport::FrameLink *link, const q9::kernel::protocol::Frame &answer,
                 const SimFault *fault);

    SimServer &m_server;
    const q9::core::Clock &m_clock;
    std::vector<std::unique_ptr<Device>> m_devices;
    std::vector<Endpoint> m_endpoints;
    bool m_shuttingDown = false;
};

} // namespace q9::sim
