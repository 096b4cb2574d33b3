/*
 * Forwards each control call to a SimWorker that lives on a dedicated QThread, runs the call there
 * and blocks the caller until it returns. The constructor creates the worker on the owner's
 * thread. start() moves it to m_thread and binds its endpoints with a blocking listen(). stop()
 * runs shutdown() and moves the worker back, so it can be started again or deleted. Each accessor
 * captures a local by reference in a lambda passed to run(), so the value is written on the server
 * thread and read only after the blocking call has returned.
 */
#include "simserver.h"

#include "kernel/protocol/opcodes.h"
#include "kernel/protocol/payload.h"
#include "bootloader.h"
#include "bootloaderendpoint.h"
#include "simworker.h"

#include <QHostAddress>

namespace q9::sim {

using namespace q9::kernel;
using namespace q9::kernel::protocol;

SimServer::SimServer(const q9::core::Clock &clock, QObject *parent)
    : QObject(parent)
    , m_clock(clock)
{
    m_thread.setObjectName(QStringLiteral("q9sim"));
    m_worker = new SimWorker(*this, clock);
}

SimServer::~SimServer()
{
    stop();
    delete m_worker;
}

template<typename F>
void SimServer::run(F &&fn) const
{
    // A blocking queued call from m_thread itself would deadlock, so calls from that thread, and
    // all calls while the thread is stopped, run fn inline; any other thread waits until the
    // worker has run it.
    if (m_thread.isRunning() && QThread::currentThread() != &m_thread)
        QMetaObject::invokeMethod(m_worker, std::forward<F>(fn), Qt::BlockingQueuedConnection);
    else
        fn();
}

bool SimServer::isAllowedHost(const QString &host)
{
    QHostAddress a;
    if (!a.setAddress(host) || a.protocol() != QAbstractSocket::IPv4Protocol)
        return false;
    return (a.toIPv4Address() >> 24) == 127;
}

int SimServer::addDevice(const SimDeviceConfig &config)
{
    int id = -1;
    run([&] { id = m_worker->addDevice(config); });
    // The worker's ids are vector indices from 0 upward, so the last id plus one is the number of
    // devices added.
    m_deviceCount = id + 1;
    return id;
}

bool SimServer::start(QString *error)
{
    // A second start() returns at once and does not bind again.
    if (m_thread.isRunning())
        return true;
    // The move happens before the thread starts, so the sockets and timers that listen() creates
    // belong to m_thread.
    m_worker->moveToThread(&m_thread);
    m_thread.start();
    bool ok = false;
    QString why;
    // The caller blocks until listen() has finished on the server thread, so ok and why are
    // already set when they are read.
    QMetaObject::invokeMethod(m_worker, [&] { ok = m_worker->listen(&why); },
                              Qt::BlockingQueuedConnection);
    if (!ok) {
        // A failed listen leaves the thread running with some endpoints possibly bound; stop()
        // closes them and brings the worker back.
        stop();
        if (error)
            *error = why;
    }
    return ok;
}

void SimServer::stop()
{
    if (!m_thread.isRunning())
        return;
    // The worker comes home so that it can be restarted or deleted here.
    QThread *home = thread();
    // Both steps run on m_thread, because only an object's current thread may move it to another
    // thread.
    QMetaObject::invokeMethod(m_worker, [this, home] {
        m_worker->shutdown();
        m_worker->moveToThread(home);
    }, Qt::BlockingQueuedConnection);
    // quit() is called only after the blocking call has returned, so no worker call is still
    // queued on the loop.
    m_thread.quit();
    m_thread.wait();
}

quint16 SimServer::port(int device) const
{
    quint16 p = 0;
    run([&] { p = m_worker->port(device); });
    return p;
}

QString SimServer::serialPath(int device) const
{
    QString p;
    run([&] { p = m_worker->serialPath(device); });
    return p;
}

SimDeviceConfig SimServer::config(int device) const
{
    SimDeviceConfig c;
    run([&] { c = m_worker->device(device).config; });
    return c;
}

int SimServer::connectionCount(int device) const
{
    int n = 0;
    run([&] { n = m_worker->connectionCount(device); });
    return n;
}

void SimServer::withMemory(int device, const std::function<void(DeviceMemory &)> &fn)
{
    run([&] { fn(*m_worker->device(device).memory); });
}

quint16 SimServer::bootLoaderPort(int device) const
{
    quint16 p = 0;
    run([&] {
        const auto *e = m_worker->device(device).bootEndpoint;
        p = e ? e->port() : 0;
    });
    return p;
}

QString SimServer::bootLoaderPath(int device) const
{
    QString p;
    run([&] {
        const auto *e = m_worker->device(device).bootEndpoint;
        p = e ? e->serialPath() : QString();
    });
    return p;
}

void SimServer::withBootLoader(int device, const std::function<void(BootLoader &)> &fn)
{
    run([&] {
        if (auto &loader = m_worker->device(device).bootLoader)
            fn(*loader);
    });
}

void SimServer::addFault(int device, const SimFault &fault)
{
    run([&] { m_worker->device(device).faults.append(fault); });
}

void SimServer::clearFaults(int device)
{
    run([&] { m_worker->device(device).faults.clear(); });
}

int SimServer::releaseHeld(int device)
{
    int n = 0;
    run([&] { n = m_worker->releaseHeld(device); });
    return n;
}

quint32 SimServer::requestOnline(int device, const SRegistro &request)
{
    quint32 id = 0;
    run([&] { id = m_worker->requestOnline(device, request); });
    return id;
}

quint32 SimServer::requestFinger(int device, const QString &templateText)
{
    quint32 id = 0;
    run([&] {
        // Identification runs on the server thread. If no template matches, nothing is sent and
        // the id stays 0.
        const auto found = m_worker->device(device).memory->identifyFinger(templateText);
        if (!found)
            return;
        SRegistro r;
        r.Matricula = *found;
        r.Origem = OrigemDigital1N;
        id = m_worker->requestOnline(device, r);
    });
    return id;
}

QList<SResposta> SimServer::answers(int device) const
{
    QList<SResposta> out;
    // Returns the same log as answerLog() without the event ids.
    for (const SimAnswer &a : answerLog(device))
        out.append(a.resposta);
    return out;
}

QList<SimAnswer> SimServer::answerLog(int device) const
{
    QList<SimAnswer> out;
    run([&] { out = m_worker->device(device).answers; });
    return out;
}

int SimServer::onlineTimeouts(int device) const
{
    int n = 0;
    run([&] { n = m_worker->device(device).timeouts; });
    return n;
}

void SimServer::sendStatus(int device, int deviceId, int status)
{
    run([&] { m_worker->sendEvent(device, quint16(Opcode::EvStatus), pack(deviceId, status)); });
}

void SimServer::sendRecordsWaiting(int device)
{
    run([&] {
        const auto &d = m_worker->device(device);
        // Sends the current stored record count and the device's number, the same payload
        // onlineExpired() sends after storing a punch.
        m_worker->sendEvent(device, quint16(Opcode::EvExistOff),
                            pack(d.memory->QuantidadeRegistros(), d.config.numero));
    });
}

} // namespace q9::sim
