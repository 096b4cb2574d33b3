#pragma once

#include <QByteArray>
#include <QHostAddress>
#include <QList>
#include <QMap>
#include <QMutex>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

class QThread;

namespace q9::dsmsim {

// One emulated serial-to-Ethernet module: identity, settings as wire texts,
// and the faults it shows.
struct DsmModule
{
    QString ip;                  // inside 127.0.0.0/8
    QString mac;
    QString name1;
    QString name2;
    QString version = QStringLiteral("3.28");
    QString password;
    QString connection = QStringLiteral("127.0.0.1/1001/0"); // answer data of "U|92"
    QMap<QString, QString> settings; // by two-letter code; missing codes read as ""

    // Faults.
    int dropReplies = 0;         // the next N replies are not sent
    bool silent = false;         // never answers
    QStringList refuse;          // command prefixes answered "D"
    QStringList reject;          // command prefixes answered "C" (unsupported)
    QStringList ignore;          // command prefixes left without an answer
    QByteArray junk;             // bytes put into the discovery reply after its "A"

    // State the tests read back.
    bool selected = false;
    bool loggedIn = false;
    int blinks = 0;
    int restarts = 0;
};

// A datagram the emulator received: "broadcast" or the module address it was sent to.
struct DsmLogEntry
{
    QString to;
    QString text;
    bool operator==(const DsmLogEntry &) const = default;
};

class DsmEmulatorWorker;

// Serves modules on 127.0.0.0/8 from a thread of its own: one socket on the
// broadcast address for "X", selection and IP changes, and one socket per
// module address for direct commands. Every accessor is thread-safe.
class DsmEmulator
{
public:
    explicit DsmEmulator(QString broadcastAddress = QStringLiteral("127.255.255.255"),
                         quint16 port = 0);
    ~DsmEmulator();

    int addModule(const DsmModule &module); // before start()
    bool start();                           // false when an address is not 127/8 or not free
    void stop();

    quint16 port() const { return m_port; }
    QString broadcastAddress() const { return m_broadcast; }

    DsmModule module(int index) const;
    void update(int index, const std::function<void(DsmModule &)> &change);
    QList<DsmLogEntry> log() const;
    // The log once every datagram already delivered to the emulator's sockets
    // was served: on the loopback a datagram is delivered when its send
    // returns, so this holds everything a finished call sent.
    QList<DsmLogEntry> logAfterDrain() const;
    QStringList logTexts() const; // texts only, in arrival order
    void clearLog(); // after serving what was already delivered

private:
    friend class DsmEmulatorWorker;

    QString m_broadcast;
    quint16 m_port;
    mutable QMutex m_mutex;
    QList<DsmModule> m_modules;
    QList<DsmLogEntry> m_log;
    std::unique_ptr<QThread> m_thread;
    DsmEmulatorWorker *m_worker = nullptr;
};

// True for versions above 3.27, the first to know the secure-mode setting.
bool knowsSecureSetting(const QString &version);

} // namespace q9::dsmsim
