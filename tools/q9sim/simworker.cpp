/*
 * Runs on the server thread and keeps the emulated devices, the endpoints they answer on and the
 * links connected to each endpoint. listen() groups devices into endpoints by a key (a shared
 * line, a host:port, or their own). It opens one TCP server or pseudo-terminal per endpoint, and
 * GPRS devices dial out instead. onFrame() routes each incoming request to the device whose number
 * matches, applies that device's faults, answers through the DeviceHandler or answerOnline(), and
 * deliver() sends the answer. In the other direction, requestOnline() broadcasts an event to the
 * endpoint's links and keeps a Pending entry with a timer until answerOnline() or onlineExpired()
 * removes it.
 */
#include "simworker.h"

#include "bootloaderendpoint.h"
#include "kernel/protocol/opcodes.h"
#include "kernel/protocol/payload.h"
#include "kernel/transport/framelink.h"
#include "kernel/transport/ptydevice.h"

#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

namespace q9::sim {

using namespace q9::kernel;
using namespace q9::kernel::protocol;
using q9::kernel::transport::FrameLink;
using q9::kernel::transport::PtyDevice;

SimWorker::SimWorker(SimServer &server, const q9::core::Clock &clock)
    : m_server(server)
    , m_clock(clock)
{
}

SimWorker::~SimWorker() = default;

int SimWorker::addDevice(const SimDeviceConfig &config)
{
    auto d = std::make_unique<Device>();
    d->config = config;
    d->memory = std::make_unique<DeviceMemory>(config.modelo, config.numero, m_clock);
    d->memory->setCartridge(config.cartucho);
    d->memory->setHardware(config.hardware);
    d->memory->setModo(config.modo);
    d->memory->fillRecords(config.registros);
    d->handler = std::make_unique<DeviceHandler>(*d->memory);
    if (config.bootLoader) {
        d->bootLoader = std::make_unique<BootLoader>(config.modelo);
        // The installed image's version is what the device reports from then on.
        d->bootLoader->setOnInstalled([memory = d->memory.get()](const QString &version) {
            memory->setFirmware(version);
        });
    }
    m_devices.push_back(std::move(d));
    // The returned id is the index into m_devices, which every other method uses to find the
    // device.
    return int(m_devices.size()) - 1;
}

bool SimWorker::listen(QString *error)
{
    // Cleared so that a listen() after shutdown() lets GPRS devices dial again.
    m_shuttingDown = false;
    for (int id = 0; id < int(m_devices.size()); ++id) {
        Device &d = *m_devices[id];
        const SimDeviceConfig &c = d.config;
        if (c.gprs) {
            // A GPRS device needs a fixed loopback target, because port 0 gives it nowhere to
            // dial.
            if (!SimServer::isAllowedHost(c.host) || c.port == 0) {
                *error = QStringLiteral("GPRS address %1:%2 is not a port on 127.0.0.0/8").arg(c.host).arg(c.port);
                return false;
            }
            Endpoint e;
            // Each GPRS device gets an endpoint of its own with no listener; its links come from
            // callOut().
            e.key = QStringLiteral("gprs:") + QString::number(id);
            e.devices.append(id);
            d.endpoint = int(m_endpoints.size());
            m_endpoints.push_back(e);
            callOut(id);
            continue;
        }
        QString key;
        if (!c.line.isEmpty())
            key = QStringLiteral("line:") + c.line;
        else if (!c.serial && c.port != 0)
            key = c.host + QLatin1Char(':') + QString::number(c.port);
        else
            key = QStringLiteral("own:") + QString::number(id);
        int ep = -1;
        for (int i = 0; i < int(m_endpoints.size()); ++i)
            if (m_endpoints[i].key == key)
                ep = i;
        if (ep >= 0) {
            for (int other : m_endpoints[ep].devices) {
                // Devices on one endpoint are told apart only by the frame address, so each numero
                // must be unique there.
                if (m_devices[other]->config.numero == c.numero) {
                    *error = QStringLiteral("two devices with number %1 on one line").arg(c.numero);
                    return false;
                }
            }
            // A joining device uses the endpoint the first device opened; its own serial, host and
            // port settings are not applied.
            m_endpoints[ep].devices.append(id);
            d.endpoint = ep;
            continue;
        }
        Endpoint e;
        e.key = key;
        e.devices.append(id);
        ep = int(m_endpoints.size());
        if (c.serial) {
            e.pty = new PtyDevice(this);
            if (!e.pty->openPty()) {
                *error = QStringLiteral("no pseudo-terminal available");
                return false;
            }
            auto *link = new FrameLink(e.pty, this);
            // The endpoint is pushed before attach(), because attach() indexes m_endpoints[ep].
            m_endpoints.push_back(e);
            attach(ep, link);
        } else {
            if (!SimServer::isAllowedHost(c.host)) {
                *error = QStringLiteral("address %1 is outside 127.0.0.0/8").arg(c.host);
                return false;
            }
            e.tcp = new QTcpServer(this);
            // Port 0 lets the system choose a free port, which port() reads back through
            // serverPort().
            if (!e.tcp->listen(QHostAddress(c.host), c.port)) {
                *error = QStringLiteral("cannot listen on %1:%2: %3")
                             .arg(c.host).arg(c.port).arg(e.tcp->errorString());
                return false;
            }
            QTcpServer *server = e.tcp;
            // e is copied into the vector, so the server pointer is taken first for the lambda.
            m_endpoints.push_back(e);
            QObject::connect(server, &QTcpServer::newConnection, this, [this, ep, server] {
                // The loop takes every queued connection, because one newConnection signal can
                // stand for several.
                while (QTcpSocket *s = server->nextPendingConnection()) {
                    // Parenting the socket to the worker puts it under the final qDeleteAll in
                    // shutdown().
                    s->setParent(this);
                    // An event frame must not wait for the acknowledgement of the one before.
                    s->setSocketOption(QAbstractSocket::LowDelayOption, 1);
                    // The link is a child of its socket and is deleted with it.
                    attach(ep, new FrameLink(s, s));
                    // A gone client takes its link with it.
                    QObject::connect(s, &QTcpSocket::disconnected, s, &QObject::deleteLater);
                }
            });
        }
        d.endpoint = ep;
    }
    // Boot loaders are opened only after every device endpoint is bound; each one gets its own
    // port or pty.
    for (auto &d : m_devices)
        if (d->bootLoader && !listenBootLoader(*d, error))
            return false;
    return true;
}

bool SimWorker::listenBootLoader(Device &d, QString *error)
{
    d.bootEndpoint = new BootLoaderEndpoint(*d.bootLoader, this);
    if (d.config.serial)
        return d.bootEndpoint->openPty(error);
    if (!SimServer::isAllowedHost(d.config.host)) {
        *error = QStringLiteral("address %1 is outside 127.0.0.0/8").arg(d.config.host);
        return false;
    }
    return d.bootEndpoint->listenTcp(d.config.host, error);
}

void SimWorker::shutdown()
{
    // Set first, so that callOut() and the GPRS end handler stop dialing while the sockets close
    // below.
    m_shuttingDown = true;
    // A GPRS call ending as its socket goes must not be called again.
    for (QTcpSocket *call : findChildren<QTcpSocket *>(Qt::FindDirectChildrenOnly))
        call->disconnect(this);
    for (auto &d : m_devices) {
        // Pending timers are deleted outright, so no onlineExpired() can fire after the endpoints
        // are gone.
        for (Pending &p : d->pending)
            delete p.timer;
        d->pending.clear();
        d->bootEndpoint = nullptr;   // a child: deleted below
    }
    for (Endpoint &e : m_endpoints) {
        // The device under each live link is closed before its TCP server or pty is deleted.
        for (const auto &link : e.links)
            if (link && link->device())
                link->device()->close();
        delete e.tcp;
        e.tcp = nullptr;
        delete e.pty;
        e.pty = nullptr;
        e.links.clear();
    }
    // Devices keep their old endpoint index; listen() assigns a new one to each device it reaches
    // before any use.
    m_endpoints.clear();
    // Leftover sockets and links are children of this object.
    const auto children = this->children();
    // Deletes every child that remains: accepted and dialing sockets, links, boot endpoints and
    // Slow-fault timers.
    qDeleteAll(children);
}

quint16 SimWorker::port(int id) const
{
    const Device &d = device(id);
    // Returns 0 before listen() and for pty or GPRS endpoints, because none of them has a TCP
    // server.
    if (d.endpoint < 0 || !m_endpoints[d.endpoint].tcp)
        return 0;
    return m_endpoints[d.endpoint].tcp->serverPort();
}

QString SimWorker::serialPath(int id) const
{
    const Device &d = device(id);
    if (d.endpoint < 0 || !m_endpoints[d.endpoint].pty)
        return {};
    return m_endpoints[d.endpoint].pty->slaveName();
}

int SimWorker::connectionCount(int id) const
{
    const Device &d = device(id);
    if (d.endpoint < 0)
        return 0;
    int n = 0;
    for (const auto &link : m_endpoints[d.endpoint].links)
        n += (link && link->device() && link->device()->isOpen()) ? 1 : 0;
    return n;
}

void SimWorker::callOut(int id)
{
    // No dialing once shutdown() has begun.
    if (m_shuttingDown)
        return;
    const SimDeviceConfig &c = device(id).config;
    auto *socket = new QTcpSocket(this);
    socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
    // A link is added only when the connection completes, so until then the device's events reach
    // no one.
    QObject::connect(socket, &QTcpSocket::connected, this, [this, id, socket] {
        attach(device(id).endpoint, new FrameLink(socket, socket));
    });
    const auto ended = [this, id, socket] {
        // Disconnecting first means that errorOccurred and disconnected, which can both fire for
        // one call, end it only once.
        socket->disconnect(this);
        socket->deleteLater();
        if (m_shuttingDown)
            return;
        Q_EMIT m_server.callEnded(id);
        // Example: while the program refuses the connection, the device tries again every
        // kCallAgainMs, that is every 2 s.
        QTimer::singleShot(kCallAgainMs, this, [this, id] { callOut(id); });
    };
    QObject::connect(socket, &QTcpSocket::disconnected, this, ended);
    QObject::connect(socket, &QTcpSocket::errorOccurred, this, [socket, ended](QAbstractSocket::SocketError) {
        // Errors on a connected socket are left to the disconnected handler; errors while
        // connecting, such as a refusal, end the call here.
        if (socket->state() != QAbstractSocket::ConnectedState)
            ended();
    });
    socket->connectToHost(c.host, c.port);
}

void SimWorker::attach(int endpoint, FrameLink *link)
{
    // links holds QPointers, so a link deleted with its socket leaves a null entry instead of a
    // dangling pointer.
    m_endpoints[endpoint].links.append(link);
    QObject::connect(link, &FrameLink::frameReceived, this,
                     [this, endpoint, link](const Frame &f) { onFrame(endpoint, link, f); });
    QObject::connect(link, &FrameLink::closed, this, [this, endpoint, link] {
        // The bound check covers a link that closes after shutdown() has cleared m_endpoints.
        if (endpoint < int(m_endpoints.size()))
            m_endpoints[endpoint].links.removeAll(link);
    });
}

void SimWorker::onFrame(int endpoint, FrameLink *link, const Frame &frame)
{
    // Answers and events from the peer are ignored; only requests are served.
    if (frame.kind != FrameKind::Request)
        return;
    const Endpoint &e = m_endpoints[endpoint];
    int id = -1;
    // Address 0 is accepted only on an endpoint with one device. Example: on a line with numbers 1
    // and 2, a frame for 2 picks device 2, and a frame for 0 or 3 picks no device.
    if (frame.address == 0 && e.devices.size() == 1) {
        id = e.devices.first();
    } else {
        for (int d : e.devices)
            if (m_devices[d]->config.numero == frame.address)
                id = d;
    }
    // A shared line: frames for another number are not ours to answer.
    if (id < 0)
        return;
    Device &d = *m_devices[id];

    SimFault applied;
    bool hasFault = false;
    // Only the first fault matching the opcode counts. With after 2, the first two matching
    // requests each decrement it and pass untouched, and the third gets the fault. A count of 3
    // removes the fault after its third use. A count of -1 or 0 never reaches zero, so the fault
    // stays until clearFaults().
    for (qsizetype i = 0; i < d.faults.size(); ++i) {
        SimFault &f = d.faults[i];
        if (f.opcode != 0 && f.opcode != frame.opcode)
            continue;
        if (f.after > 0) {
            --f.after;
            break;
        }
        applied = f;
        hasFault = true;
        if (f.count > 0 && --f.count == 0)
            d.faults.removeAt(i);
        break;
    }
    // Drop: no answer is sent and requestServed is not emitted.
    if (hasFault && applied.kind == SimFault::Drop)
        return;

    Frame answer;
    // Refuse answers with the configured status without running the handler or answerOnline(), so
    // any pending entry stays in place.
    if (hasFault && applied.kind == SimFault::Refuse) {
        answer.kind = FrameKind::Answer;
        answer.opcode = frame.opcode;
        answer.id = frame.id;
        answer.status = quint16(applied.code);
    } else if (frame.opcode == quint16(Opcode::EnviaResposta)) {
        answer = answerOnline(d, frame);
    } else {
        answer = d.handler->handle(frame);
    }
    Q_EMIT m_server.requestServed(id, frame.opcode);
    // On a shared line the answer says who speaks.
    answer.address = quint8(e.devices.size() > 1 || frame.address ? d.config.numero : 0);
    // Hold keeps the finished answer together with a guarded link; releaseHeld() sends it later,
    // or skips it if the link is gone.
    if (hasFault && applied.kind == SimFault::Hold) {
        d.held.append({QPointer<FrameLink>(link), answer});
        Q_EMIT m_server.answerHeld(id, frame.opcode);
        return;
    }
    deliver(link, answer, hasFault ? &applied : nullptr);
}

void SimWorker::deliver(FrameLink *link, const Frame &answer, const SimFault *fault)
{
    QPointer<FrameLink> guard(link);
    // With no fault, or with Refuse (whose status is already in the answer), the answer is sent
    // normally.
    if (!fault || fault->kind == SimFault::Refuse) {
        link->send(answer);
        return;
    }
    const QByteArray bytes = encodeFrame(answer);
    switch (fault->kind) {
    case SimFault::Delay:
        // The guard drops the delayed answer if its link was deleted in the meantime.
        QTimer::singleShot(fault->delayMs, this, [guard, answer] {
            if (guard)
                guard->send(answer);
        });
        return;
    case SimFault::Disconnect: {
        QIODevice *dev = link->device();
        // Example: a 20-byte encoded frame writes its first 10 bytes. A TCP peer is then
        // disconnected, while a pty stays open with the half frame.
        dev->write(bytes.left(bytes.size() / 2));
        if (auto *s = qobject_cast<QTcpSocket *>(dev)) {
            s->flush();
            s->disconnectFromHost();
        }
        return;
    }
    case SimFault::Slow: {
        // Bytes trickle out in 50 ms steps at the given rate.
        const int step = std::max(1, fault->bytesPerSecond / 20);
        auto *timer = new QTimer(this);
        // The offset is shared across ticks, so each tick continues where the previous one
        // stopped.
        auto offset = std::make_shared<qsizetype>(0);
        QObject::connect(timer, &QTimer::timeout, this, [guard, timer, bytes, step, offset] {
            // The timer deletes itself once the whole frame is out, or when the link or its device
            // is gone.
            if (!guard || !guard->device() || *offset >= bytes.size()) {
                timer->deleteLater();
                return;
            }
            guard->device()->write(bytes.mid(*offset, step));
            *offset += step;
        });
        timer->start(50);
        return;
    }
    default:
        // Any other kind reaching here is sent without pacing.
        link->send(answer);
    }
}

int SimWorker::releaseHeld(int id)
{
    // The list is emptied before sending, so answers held during the loop start a new batch. The
    // returned count also includes answers whose link was gone and that were never sent.
    const auto held = std::exchange(device(id).held, {});
    for (const auto &[link, answer] : held)
        if (link)
            link->send(answer);
    return int(held.size());
}

quint32 SimWorker::requestOnline(int id, SRegistro request)
{
    Device &d = device(id);
    // The request always carries the device's own number as its address.
    request.Endereco = d.config.numero;
    // If the caller leaves DataHora invalid, the device clock's current time is used.
    if (!request.DataHora.isValid())
        request.DataHora = d.memory->now();
    // Work mode 0 only stores the punch and uses no event id.
    if (d.memory->modo() == 0) {
        d.memory->addPunch(request);
        return 0;
    }
    const quint32 eventId = d.nextEventId++;
    // With flag 4, or on an AFD device, the event is sent without waiting, so no Pending entry or
    // timeout is created.
    const bool waits = request.Flag != 4 && !d.memory->isAfdDevice();
    if (d.memory->isAfdDevice())
        d.memory->addPunch(request);   // the AFD keeps every punch
    // The event id is passed in, so the frame id, the returned id and the pending key are all the
    // same; answerOnline() matches replies by it.
    sendEvent(id, quint16(Opcode::EvRegistro), pack(request), eventId);
    if (waits) {
        Pending p;
        p.request = request;
        p.timer = new QTimer(this);
        p.timer->setSingleShot(true);
        QObject::connect(p.timer, &QTimer::timeout, this, [this, id, eventId] { onlineExpired(id, eventId); });
        // ProcOnlineTimeout is in seconds: a value of 5 arms a 5000 ms single shot that calls
        // onlineExpired().
        p.timer->start(1000 * d.memory->configuracao().ProcOnlineTimeout);
        d.pending.insert(eventId, p);
    }
    return eventId;
}

void SimWorker::onlineExpired(int id, quint32 eventId)
{
    Device &d = device(id);
    auto it = d.pending.find(eventId);
    if (it == d.pending.end())
        return;
    const SRegistro request = it->request;
    // deleteLater rather than delete, because this code runs inside that timer's own timeout.
    it->timer->deleteLater();
    d.pending.erase(it);
    ++d.timeouts;
    // No answer in time. A purely online device denies and keeps nothing; the
    // on/off modes decide on their own, keep the punch offline and say that
    // records are waiting.
    if (d.memory->modo() != 1) {
        d.memory->addPunch(request);
        sendEvent(id, quint16(Opcode::EvExistOff),
                  pack(d.memory->QuantidadeRegistros(), d.config.numero));
    }
    Q_EMIT m_server.onlineTimedOut(id, eventId);
}

Frame SimWorker::answerOnline(Device &d, const Frame &request)
{
    Frame answer;
    answer.kind = FrameKind::Answer;
    answer.opcode = request.opcode;
    answer.id = request.id;
    quint32 eventId = 0;
    SResposta resposta;
    // A payload that does not unpack into an event id and an answer is refused with ErroParametro.
    if (!unpack(request.payload, eventId, resposta)) {
        answer.status = ErroParametro;
        return answer;
    }
    auto it = d.pending.find(eventId);
    if (it == d.pending.end()) {
        // An id below nextEventId that is no longer pending is late; 0 or an id never issued has
        // no request. Example: with nextEventId 6, id 3 gives ErroRespostaAtrasada and id 9 gives
        // ErroSemRequisicao.
        answer.status = quint16(eventId != 0 && eventId < d.nextEventId ? ErroRespostaAtrasada
                                                                          : ErroSemRequisicao);
        return answer;
    }
    // Plain delete is used here because this code is not running inside that timer's timeout.
    delete it->timer;
    d.pending.erase(it);
    d.answers.append({eventId, resposta});
    // The device's index is found by pointer search, because the signal reports indices.
    const int id = int(std::find_if(m_devices.begin(), m_devices.end(),
                                    [&](const auto &p) { return p.get() == &d; })
                       - m_devices.begin());
    Q_EMIT m_server.onlineAnswered(id, eventId);
    return answer;
}

void SimWorker::sendEvent(int id, quint16 opcode, const QByteArray &payload, quint32 eventId)
{
    Device &d = device(id);
    // A device not yet placed on an endpoint (before listen()) sends nothing.
    if (d.endpoint < 0)
        return;
    Frame f;
    f.kind = FrameKind::Event;
    f.opcode = opcode;
    // Events without a given id take the next one from the counter that online requests also use,
    // so their ids stay apart from online event ids.
    f.id = eventId ? eventId : d.nextEventId++;
    f.address = quint8(d.config.numero);
    f.payload = payload;
    // The event goes to every link of the endpoint, so on a shared line every client sees every
    // device's events; with no link, it is lost.
    for (const auto &link : m_endpoints[d.endpoint].links)
        if (link)
            link->send(f);
}

} // namespace q9::sim
