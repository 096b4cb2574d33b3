#pragma once

#include <QIODevice>
#include <QString>

class QSocketNotifier;

namespace q9::kernel::transport {

// The master side of a pseudo-terminal as a QIODevice with readyRead, so a
// serial device can be played over a real tty: the library opens slaveName()
// with QSerialPort, the other side reads and writes this object. Raw mode, no
// echo.
class PtyDevice : public QIODevice
{
    Q_OBJECT
public:
    explicit PtyDevice(QObject *parent = nullptr);
    ~PtyDevice() override;

    // Creates the pair and opens the master; false when the system has no pty.
    bool openPty();
    QString slaveName() const { return m_slaveName; }
    void close() override;
    bool isSequential() const override { return true; }
    qint64 bytesAvailable() const override;

protected:
    qint64 readData(char *data, qint64 maxSize) override;
    qint64 writeData(const char *data, qint64 size) override;

private:
    void onReadable();

    int m_master = -1;
    int m_slave = -1; // kept open so the master never sees a hang-up
    QString m_slaveName;
    QSocketNotifier *m_notifier = nullptr;
    QByteArray m_buffer;
};

} // namespace q9::kernel::transport
