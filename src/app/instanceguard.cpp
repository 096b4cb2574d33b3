/*
 * Makes the first process that locks a file in the runtime directory the holder, and lets later
 * processes talk to it over a local socket beside that file. tryAcquire takes the lock and then
 * calls listen, which opens the socket. serve reads one command line per client, replies, and only
 * then emits the matching signal. sendToRunning is the client side and needs no lock.
 * waitUntilFree retries tryAcquire with an injectable sleep until a departing holder lets go, and
 * release, also run by the destructor, closes the socket before unlocking.
 */
#include "app/instanceguard.h"

#include "core/errorlog.h"
#include "core/paths.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QLocalServer>
#include <QLocalSocket>
#include <thread>

namespace q9::app {

namespace {
const QString kErrorClass = QStringLiteral("InstanceGuard");
} // namespace

// The sleep defaults to a real thread sleep; setSleep can replace it so waitUntilFree runs without
// real waiting.
InstanceGuard::InstanceGuard(const QString &mode, const QString &dir, QObject *parent)
    : QObject(parent)
    , m_mode(mode)
    , m_dir(dir.isEmpty() ? core::Paths::runtimeDir() : dir)
    , m_sleep([](std::chrono::milliseconds ms) { std::this_thread::sleep_for(ms); })
{
    // Both paths are built by appending file names, so the directory must end with a slash.
    if (!m_dir.endsWith(QLatin1Char('/')))
        m_dir += QLatin1Char('/');
}

InstanceGuard::~InstanceGuard()
{
    release();
}

QString InstanceGuard::lockPath() const
{
    return m_dir + QStringLiteral("velmarq9.lock");
}

QString InstanceGuard::socketPath() const
{
    return m_dir + QStringLiteral("velmarq9.sock");
}

InstanceGuard::Acquire InstanceGuard::tryAcquire()
{
    // Once the lock is held, further calls return at once without creating a new lock object.
    if (m_holder)
        return Acquire::Acquired;
    core::Paths::ensureDir(m_dir);
    m_lock = std::make_unique<QLockFile>(lockPath());
    // Only a dead holder makes the lock stale, never its age: a service runs for months.
    m_lock->setStaleLockTime(0);
    // tryLock(0) does not wait, so a live holder gives an immediate LockFailedError.
    if (m_lock->tryLock(0)) {
        m_holder = true;
        listen();
        return Acquire::Acquired;
    }
    const QLockFile::LockError error = m_lock->error();
    // The lock object that failed is dropped, so the next attempt starts from a new one.
    m_lock.reset();
    if (error == QLockFile::LockFailedError)
        return Acquire::HeldByOther;
    // Without a lock two instances could run on one database and one set of devices.
    core::LogError(kErrorClass, QStringLiteral("instance lock cannot be written (error %1)").arg(int(error)),
                   lockPath());
    return Acquire::Failed;
}

void InstanceGuard::listen()
{
    // The server is a child of this object. If listening fails, the failure is only logged and the
    // lock stays held.
    m_server = new QLocalServer(this);
    // A service account and the desktop user may share the runtime directory's group.
    m_server->setSocketOptions(QLocalServer::UserAccessOption | QLocalServer::GroupAccessOption);
    // We hold the lock, so a socket file left there belongs to a dead holder.
    QLocalServer::removeServer(socketPath());
    if (!m_server->listen(socketPath())) {
        core::LogError(kErrorClass, m_server->errorString(), socketPath());
        return;
    }
    connect(m_server, &QLocalServer::newConnection, this, [this] {
        // Drains every pending client; each one is deleted once it disconnects.
        while (QLocalSocket *client = m_server->nextPendingConnection()) {
            connect(client, &QLocalSocket::disconnected, client, &QObject::deleteLater);
            connect(client, &QLocalSocket::readyRead, this, [this, client] { serve(client); });
            // A command that arrived before readyRead was connected would otherwise never be
            // served.
            if (client->canReadLine())
                serve(client);
        }
    });
}

void InstanceGuard::serve(QLocalSocket *client)
{
    // Commands are single short lines; anything longer is not ours.
    if (!client->canReadLine()) {
        // Up to 64 bytes without a newline are kept while the rest arrives; anything larger drops
        // the client.
        if (client->bytesAvailable() > 64)
            client->abort();
        return;
    }
    // Trimming accepts both "RAISE\n" and "RAISE\r\n". Matching is case sensitive, and an unknown
    // command is answered with "erro".
    const QString command = QString::fromUtf8(client->readLine(64)).trimmed();
    QString reply = QStringLiteral("ok");
    enum { None, Raise, Quit } action = None;
    if (command == kRaise)
        action = Raise;
    else if (command == kQuit)
        action = Quit;
    else if (command == kMode)
        reply = m_mode;
    else
        reply = QStringLiteral("erro");
    client->write(reply.toUtf8() + '\n');
    client->flush();
    client->disconnectFromServer();
    // Answer first: a QUIT ends this process, and the sender waits for the reply.
    if (action == Raise)
        Q_EMIT raiseRequested();
    else if (action == Quit)
        Q_EMIT quitRequested();
}

void InstanceGuard::release()
{
    // The server closes before the lock is given up, so no new client reaches a process that no
    // longer holds it. A second call finds nothing left and only clears m_holder.
    if (m_server) {
        m_server->close();
        delete m_server;
        m_server = nullptr;
    }
    if (m_lock) {
        m_lock->unlock();
        m_lock.reset();
    }
    m_holder = false;
}

std::optional<QString> InstanceGuard::sendToRunning(const QString &command, int timeoutMs) const
{
    // One deadline covers connecting, writing and reading, so the whole exchange is bounded by
    // timeoutMs.
    QDeadlineTimer deadline(timeoutMs);
    QLocalSocket socket;
    socket.connectToServer(socketPath());
    if (!socket.waitForConnected(int(deadline.remainingTime())))
        return std::nullopt;
    socket.write(command.toUtf8() + '\n');
    if (!socket.waitForBytesWritten(int(deadline.remainingTime())))
        return std::nullopt;
    // A reply may arrive in pieces, so reading continues until a whole line is buffered or the
    // deadline passes.
    while (!socket.canReadLine()) {
        if (deadline.hasExpired() || !socket.waitForReadyRead(int(deadline.remainingTime())))
            return std::nullopt;
    }
    return QString::fromUtf8(socket.readLine(256)).trimmed();
}

QString InstanceGuard::runningMode(int timeoutMs) const
{
    // A MODE that gets no answer gives an empty string.
    return sendToRunning(kMode, timeoutMs).value_or(QString());
}

bool InstanceGuard::waitUntilFree(std::chrono::milliseconds timeout, std::chrono::milliseconds poll)
{
    QDeadlineTimer deadline(timeout);
    for (;;) {
        if (tryAcquire() == Acquire::Acquired)
            return true;
        if (deadline.hasExpired())
            return false;
        // The sleep never outlasts the time left. With a 60 s timeout and 1 s poll, the lock is
        // tried about once a second and once more at the deadline before false is returned.
        m_sleep(std::min(poll, std::chrono::milliseconds(deadline.remainingTime())));
    }
}

} // namespace q9::app
