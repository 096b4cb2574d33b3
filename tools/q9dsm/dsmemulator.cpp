/*
 * Emulates UDP discovery modules on loopback addresses for tests. DsmEmulator keeps the module
 * list, the datagram log and the mutex guarding both. start() runs a DsmEmulatorWorker on its own
 * thread; the worker binds a listener on the broadcast address and one socket per module address,
 * all on one port. Each datagram is decoded from CP1252, logged, then handled: a broadcast goes to
 * every module (discovery "X", selection "W", address assignment "A"), and a direct datagram goes
 * to the module owning that address. handle() builds the module's answer, reply() may drop it, and
 * test code reads or changes modules through module() and update() under the same mutex.
 */
#include "dsmemulator.h"

#include "core/cp1252codec.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QMutexLocker>
#include <QNetworkDatagram>
#include <QThread>
#include <QUdpSocket>
#include <QVersionNumber>

namespace q9::dsmsim {

namespace {

bool isLoopbackV4(const QString &text)
{
    const QHostAddress a(text);
    return a.protocol() == QAbstractSocket::IPv4Protocol && a.isLoopback();
}

bool startsWithAny(const QString &command, const QStringList &prefixes)
{
    for (const QString &p : prefixes) {
        if (command.startsWith(p))
            return true;
    }
    return false;
}

} // namespace

// Compares versions numerically: "3.27" is not newer, while "3.27.1" and "3.28" are.
bool knowsSecureSetting(const QString &version)
{
    return QVersionNumber::fromString(version) > QVersionNumber(3, 27);
}

// Lives on the emulator's thread and owns its sockets.
class DsmEmulatorWorker : public QObject
{
public:
    explicit DsmEmulatorWorker(DsmEmulator &owner) : m_owner(owner) {}

    bool open();
    // Serves whatever already waits in the sockets' buffers.
    void drain();

private:
    bool bindAll(quint16 port);
    QUdpSocket *socketFor(const QString &ip);
    void serve(QUdpSocket *socket, bool broadcast);
    void onBroadcast(const QString &text, const QHostAddress &from, quint16 fromPort);
    void onDirect(const QString &ip, const QString &text, const QHostAddress &from, quint16 fromPort);
    // The module's answer to a command; a null string when it sends nothing.
    QString handle(DsmModule &m, const QString &command);
    void reply(DsmModule &m, const QByteArray &bytes, const QHostAddress &to, quint16 port);

    // The worker reads and writes the owner's fields directly; m_port is written by open().
    DsmEmulator &m_owner;
    QUdpSocket *m_listener = nullptr;
    QMap<QString, QUdpSocket *> m_sockets;
};

// Up to 20 attempts, each rebuilding every socket. The listener binds the broadcast address on the
// owner's port (0 lets the system pick), then each module address binds the listener's port. A
// module bind failure retries only while the port is system-chosen, and a listener bind failure
// ends at once.
bool DsmEmulatorWorker::open()
{
    for (int attempt = 0; attempt < 20; ++attempt) {
        delete m_listener;
        qDeleteAll(m_sockets);
        m_sockets.clear();
        m_listener = new QUdpSocket(this);
        if (!m_listener->bind(QHostAddress(m_owner.m_broadcast), m_owner.m_port))
            return false;
        if (bindAll(m_listener->localPort())) {
            // Publishing the chosen port lets socketFor bind later addresses to the same port.
            m_owner.m_port = m_listener->localPort();
            connect(m_listener, &QUdpSocket::readyRead, this, [this] { serve(m_listener, true); });
            return true;
        }
        if (m_owner.m_port != 0)
            return false; // a fixed port that is taken on a module address
    }
    return false;
}

bool DsmEmulatorWorker::bindAll(quint16 port)
{
    QStringList ips;
    {
        // Addresses are copied under the lock and bound after it is released; repeated addresses
        // share one socket.
        QMutexLocker lock(&m_owner.m_mutex);
        for (const DsmModule &m : std::as_const(m_owner.m_modules))
            ips << m.ip;
    }
    for (const QString &ip : std::as_const(ips)) {
        if (m_sockets.contains(ip))
            continue;
        auto *socket = new QUdpSocket(this);
        if (!socket->bind(QHostAddress(ip), port)) {
            delete socket;
            return false;
        }
        m_sockets.insert(ip, socket);
    }
    for (QUdpSocket *socket : std::as_const(m_sockets))
        connect(socket, &QUdpSocket::readyRead, this, [this, socket] { serve(socket, false); });
    return true;
}

void DsmEmulatorWorker::drain()
{
    // Served through readyRead: a datagram read here while the socket's
    // notification is already on its way leaves the socket flagged as unread
    // and deaf to the next datagrams, so the events serve them.
    const auto pending = [this] {
        if (m_listener && m_listener->hasPendingDatagrams())
            return true;
        for (QUdpSocket *socket : std::as_const(m_sockets))
            if (socket->hasPendingDatagrams())
                return true;
        return false;
    };
    // Waits at most 5 s, letting readyRead events run in 50 ms slices.
    const QDeadlineTimer deadline(5000);
    while (pending() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
}

// Reuses a module address's socket, or binds a new one on the emulator's port, only for IPv4
// loopback; an address given by an "A" command becomes reachable this way.
QUdpSocket *DsmEmulatorWorker::socketFor(const QString &ip)
{
    if (QUdpSocket *s = m_sockets.value(ip))
        return s;
    if (!isLoopbackV4(ip))
        return nullptr;
    auto *socket = new QUdpSocket(this);
    if (!socket->bind(QHostAddress(ip), m_owner.m_port)) {
        delete socket;
        return nullptr;
    }
    m_sockets.insert(ip, socket);
    connect(socket, &QUdpSocket::readyRead, this, [this, socket] { serve(socket, false); });
    return socket;
}

void DsmEmulatorWorker::serve(QUdpSocket *socket, bool broadcast)
{
    while (socket->hasPendingDatagrams()) {
        const QNetworkDatagram d = socket->receiveDatagram();
        const QString text = q9::core::Cp1252Codec::decode(d.data());
        const QString local = socket->localAddress().toString();
        {
            QMutexLocker lock(&m_owner.m_mutex);
            // The lock is released before dispatch because onBroadcast and onDirect lock the same
            // non-recursive mutex again.
            m_owner.m_log.append({broadcast ? QStringLiteral("broadcast") : local, text});
        }
        if (broadcast)
            onBroadcast(text, d.senderAddress(), quint16(d.senderPort()));
        else
            onDirect(local, text, d.senderAddress(), quint16(d.senderPort()));
    }
}

void DsmEmulatorWorker::onBroadcast(const QString &text, const QHostAddress &from, quint16 fromPort)
{
    QMutexLocker lock(&m_owner.m_mutex);
    // Every module sees every broadcast while the lock is held.
    for (DsmModule &m : m_owner.m_modules) {
        if (text == QLatin1String("X")) {
            // The discovery answer is "A", the module's junk bytes, then mac/0/0/0/name1/name2.
            QByteArray bytes = "A" + m.junk;
            bytes += q9::core::Cp1252Codec::encode(m.mac + QStringLiteral("/0/0/0/") + m.name1
                                                   + u'/' + m.name2);
            reply(m, bytes, from, fromPort);
        } else if (text == QLatin1String("W")) {
            m.selected = false;
        } else if (text.startsWith(u'W')) {
            m.selected = text.mid(1) == m.mac;
            if (m.selected)
                reply(m, "A", from, fromPort);
        } else if (text.startsWith(u'A') && text.count(u'/') == 2) {
            const QStringList parts = text.mid(1).split(u'/');
            if (parts[0] != m.mac)
                continue;
            // A module with an empty password accepts any password.
            if (!m.password.isEmpty() && parts[1] != m.password) {
                reply(m, "D", from, fromPort);
            } else if (socketFor(parts[2])) {
                m.ip = parts[2];
                reply(m, "A", from, fromPort);
            } else {
                reply(m, "C", from, fromPort);
            }
        } else if (m.selected) {
            const QString answer = handle(m, text);
            if (!answer.isNull())
                reply(m, q9::core::Cp1252Codec::encode(answer), from, fromPort);
        }
    }
}

void DsmEmulatorWorker::onDirect(const QString &ip, const QString &text, const QHostAddress &from,
                                 quint16 fromPort)
{
    QMutexLocker lock(&m_owner.m_mutex);
    // Two modules on one address: the first one answers, as one of them
    // would on a real network.
    for (DsmModule &m : m_owner.m_modules) {
        if (m.ip != ip)
            continue;
        const QString answer = handle(m, text);
        if (!answer.isNull())
            reply(m, q9::core::Cp1252Codec::encode(answer), from, fromPort);
        return;
    }
}

QString DsmEmulatorWorker::handle(DsmModule &m, const QString &command)
{
    // Fault lists come first, in the order refuse "D", reject "C", ignore (no answer); each
    // matches by prefix.
    if (startsWithAny(command, m.refuse))
        return QStringLiteral("D");
    if (startsWithAny(command, m.reject))
        return QStringLiteral("C");
    if (startsWithAny(command, m.ignore))
        return {};
    if (command.startsWith(u'L')) {
        // A bare "L" logs in only when the module has no password; a failed login leaves an
        // earlier login in place.
        const bool ok = command.size() == 1 ? m.password.isEmpty() : command.mid(1) == m.password;
        m.loggedIn = m.loggedIn || ok;
        return ok ? QStringLiteral("A") : QStringLiteral("D");
    }
    if (command == QLatin1String("V"))
        return QStringLiteral("AFW") + m.version;
    if (command == QLatin1String("B")) {
        ++m.blinks;
        return QStringLiteral("A");
    }
    if (command == QLatin1String("U|92"))
        return QStringLiteral("A") + m.connection;
    static const QString kNeedsLogin = QStringLiteral("GSIOE");
    // Login, V, B and U|92 come before this gate; G, S, I, O and E need a login when a password is
    // set.
    if (!command.isEmpty() && kNeedsLogin.contains(command.front()) && !m.password.isEmpty()
        && !m.loggedIn)
        return QStringLiteral("D");
    if (command == QLatin1String("I") || command == QLatin1String("O"))
        return QStringLiteral("A");
    if (command == QLatin1String("E")) {
        // Restarts with what was written, silently.
        ++m.restarts;
        m.loggedIn = false;
        m.selected = false;
        // After a restart the password becomes the written "PW" setting, if one exists.
        m.password = m.settings.value(QStringLiteral("PW"), m.password);
        return {};
    }
    // The two characters after the command letter name a setting: "GIP" answers "A" plus the value
    // of "IP", and "SIPx" stores "x". "SF" is known only on versions above 3.27, and a setting
    // name shorter than two characters gets "C".
    const QString code = command.mid(1, 2);
    const bool known = code.size() == 2 && (code != QLatin1String("SF") || knowsSecureSetting(m.version));
    if (command.startsWith(u'G') && known)
        return QStringLiteral("A") + m.settings.value(code);
    if (command.startsWith(u'S') && known) {
        m.settings.insert(code, command.mid(3));
        return QStringLiteral("A");
    }
    return QStringLiteral("C");
}

void DsmEmulatorWorker::reply(DsmModule &m, const QByteArray &bytes, const QHostAddress &to,
                              quint16 port)
{
    // A silent module never answers; dropReplies swallows that many answers first.
    if (m.silent)
        return;
    if (m.dropReplies > 0) {
        --m.dropReplies;
        return;
    }
    // Only loopback peers: the emulator never sends anywhere else.
    if (QUdpSocket *socket = m_sockets.value(m.ip); socket && to.isLoopback())
        socket->writeDatagram(bytes, to, port);
}

// A port of 0 lets open() take a system-chosen port.
DsmEmulator::DsmEmulator(QString broadcastAddress, quint16 port)
    : m_broadcast(std::move(broadcastAddress))
    , m_port(port)
{
}

DsmEmulator::~DsmEmulator()
{
    stop();
}

// Returns the new module's index; only modules present when open() runs get sockets there.
int DsmEmulator::addModule(const DsmModule &module)
{
    QMutexLocker lock(&m_mutex);
    m_modules.append(module);
    return int(m_modules.size()) - 1;
}

bool DsmEmulator::start()
{
    // Refuses to start twice, with a broadcast address other than IPv4 loopback, or when any
    // module address is not IPv4 loopback.
    if (m_thread || !isLoopbackV4(m_broadcast))
        return false;
    {
        QMutexLocker lock(&m_mutex);
        for (const DsmModule &m : std::as_const(m_modules)) {
            if (!isLoopbackV4(m.ip))
                return false;
        }
    }
    m_thread = std::make_unique<QThread>();
    m_thread->setObjectName(QStringLiteral("q9dsm"));
    m_worker = new DsmEmulatorWorker(*this);
    m_worker->moveToThread(m_thread.get());
    // The worker is deleted on its own thread once that thread finishes.
    QObject::connect(m_thread.get(), &QThread::finished, m_worker, &QObject::deleteLater);
    m_thread->start();
    bool ok = false;
    // Runs open() on the worker's thread and waits for it, so ok is set before it is read.
    QMetaObject::invokeMethod(m_worker, [this, &ok] { ok = m_worker->open(); },
                              Qt::BlockingQueuedConnection);
    if (!ok)
        stop();
    return ok;
}

void DsmEmulator::stop()
{
    if (!m_thread)
        return;
    // The thread's event loop is ended and joined; the finished connection deletes the worker.
    m_thread->quit();
    m_thread->wait();
    m_thread.reset();
    m_worker = nullptr;
}

DsmModule DsmEmulator::module(int index) const
{
    QMutexLocker lock(&m_mutex);
    // An index out of range yields a default-constructed module.
    return m_modules.value(index);
}

void DsmEmulator::update(int index, const std::function<void(DsmModule &)> &change)
{
    QMutexLocker lock(&m_mutex);
    // An index out of range is ignored; change runs under the mutex and must not call members that
    // lock it.
    if (index >= 0 && index < m_modules.size())
        change(m_modules[index]);
}

QList<DsmLogEntry> DsmEmulator::log() const
{
    QMutexLocker lock(&m_mutex);
    return m_log;
}

QStringList DsmEmulator::logTexts() const
{
    QStringList texts;
    for (const DsmLogEntry &e : log())
        texts << e.text;
    return texts;
}

QList<DsmLogEntry> DsmEmulator::logAfterDrain() const
{
    // While running, blocks until the worker has served the datagrams already waiting, so the
    // snapshot includes them.
    if (m_worker)
        QMetaObject::invokeMethod(m_worker, [this] { m_worker->drain(); }, Qt::BlockingQueuedConnection);
    return log();
}

void DsmEmulator::clearLog()
{
    // What was delivered before the clear belongs to the past, even if the
    // emulator's thread has not served it yet.
    logAfterDrain();
    QMutexLocker lock(&m_mutex);
    m_log.clear();
}

} // namespace q9::dsmsim
