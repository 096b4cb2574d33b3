/*
 * Presents the master side of a pseudo-terminal as a sequential QIODevice. openPty() creates a
 * raw-mode pair, makes the master nonblocking and watches it with a notifier. onReadable() moves
 * every available byte into m_buffer and emits readyRead, and readData() hands those bytes out
 * from the front. writeData() writes straight to the master and waits briefly while the tty is
 * full.
 */
#include "kernel/transport/ptydevice.h"

#include <QSocketNotifier>

#include <cerrno>
#include <fcntl.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

namespace q9::kernel::transport {

PtyDevice::PtyDevice(QObject *parent)
    : QIODevice(parent)
{
}

PtyDevice::~PtyDevice()
{
    close();
}

bool PtyDevice::openPty()
{
    char name[256] = {};
    termios tio{};
    cfmakeraw(&tio);
    if (::openpty(&m_master, &m_slave, name, &tio, nullptr) != 0)
        return false;
    ::fcntl(m_master, F_SETFL, ::fcntl(m_master, F_GETFL) | O_NONBLOCK);
    m_slaveName = QString::fromLocal8Bit(name);
    m_notifier = new QSocketNotifier(m_master, QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &PtyDevice::onReadable);
    // Unbuffered, so QIODevice keeps no copy of its own and every read goes through readData()
    // from m_buffer.
    return QIODevice::open(QIODevice::ReadWrite | QIODevice::Unbuffered);
}

void PtyDevice::close()
{
    // The notifier goes before its descriptor is closed, so it never watches a closed descriptor.
    if (m_notifier) {
        m_notifier->setEnabled(false);
        delete m_notifier;
        m_notifier = nullptr;
    }
    if (isOpen())
        QIODevice::close();
    if (m_master >= 0)
        ::close(m_master);
    if (m_slave >= 0)
        ::close(m_slave);
    m_master = m_slave = -1;
}

qint64 PtyDevice::bytesAvailable() const
{
    return m_buffer.size() + QIODevice::bytesAvailable();
}

void PtyDevice::onReadable()
{
    char buf[4096];
    bool got = false;
    for (;;) {
        const ssize_t n = ::read(m_master, buf, sizeof buf);
        if (n > 0) {
            m_buffer.append(buf, n);
            got = true;
            continue;
        }
        // EIO: no slave open right now; EAGAIN: drained.
        break;
    }
    // readyRead is emitted only when bytes actually arrived, not for an EIO or an empty wake-up.
    if (got)
        Q_EMIT readyRead();
}

qint64 PtyDevice::readData(char *data, qint64 maxSize)
{
    // Returns at most what is buffered, and 0 when the buffer is empty; the bytes handed out are
    // dropped from the front.
    const qint64 n = qMin<qint64>(maxSize, m_buffer.size());
    memcpy(data, m_buffer.constData(), n);
    m_buffer.remove(0, n);
    return n;
}

qint64 PtyDevice::writeData(const char *data, qint64 size)
{
    qint64 done = 0;
    while (done < size) {
        const ssize_t n = ::write(m_master, data + done, size - done);
        if (n > 0) {
            done += n;
        } else if (n < 0 && (errno == EAGAIN || errno == EINTR)) {
            usleep(200); // the tty buffer is full; the reader drains it
        } else {
            // Any other error ends the write; a partial write reports the bytes already written
            // instead of -1.
            return done ? done : -1;
        }
    }
    return done;
}

} // namespace q9::kernel::transport
