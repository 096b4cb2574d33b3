#pragma once

#include "kernel/protocol/frame.h"
#include "kernel/protocol/opcodes.h"
#include "kernel/records.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QString>
#include <QThread>
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>

class QTcpServer;

namespace q9::kernel::transport {
class FrameLink;
class PtyDevice;
}

namespace q9::test {

// A small device for the library's tests and benchmark: serves frames on a
// real 127.0.0.1 socket or a pseudo-terminal from a thread of its own, keeps
// records with sequence numbers, stores what it is sent and gives it back,
// and can be told to drop, delay or fail requests and to raise events.
class FakeDevice : public QObject
{
    Q_OBJECT
public:
    FakeDevice();
    ~FakeDevice() override;

    // Users in one page of the user list: small, so a short list takes several.
    static constexpr int kUserPage = 2;

    // 0 when listening failed; `port` 0 picks a free one.
    quint16 listenTcp(quint16 port = 0);
    // No new connections; the ones made stay open.
    void stopListening();
    // The pty's slave name, empty on failure.
    QString openPty();
    // A GPRS device: it calls the library on 127.0.0.1:port.
    void connectTo(quint16 port);

    void setModelo(int modelo);
    // The number its greeting names (1 unless set).
    void setNumero(int numero) { m_numero = numero; }
    // The AFD the device hands out (empty: no events).
    void setAfd(const QByteArray &afd);
    void addRecords(int n);
    int recordCount() const;
    // Requests dropped without answer (the next n).
    void dropRequests(int n) { m_drop = n; }
    void setDelayMs(int ms) { m_delayMs = ms; }
    // The status the greeting (Hello) is answered with.
    void setHelloStatus(int status) { m_helloStatus = status; }
    // The next request with this opcode is answered with this error status.
    void failNext(kernel::protocol::Opcode op, int status);
    // Raw bytes written to the link before the next answer (garbage tests).
    void injectBeforeNextAnswer(const QByteArray &bytes);
    void sendEvent(kernel::protocol::Opcode op, const QByteArray &payload, quint8 address = 0);
    // Answers to online requests later than this are refused with 18.
    void setOnlineTimeoutMs(int ms) { m_onlineTimeoutMs = ms; }

    QList<kernel::protocol::Frame> requests() const;
    QList<std::pair<quint32, kernel::SResposta>> respostas() const;
    void disconnectClients();

Q_SIGNALS:
    // Emitted on the device's thread once an answer is on the line.
    void answered(quint16 opcode);

private:
    void attach(QIODevice *device);
    void onFrame(kernel::transport::FrameLink *link, const kernel::protocol::Frame &f);
    void answer(kernel::transport::FrameLink *link, const kernel::protocol::Frame &f);
    void runOnThread(std::function<void()> fn);

    QThread m_thread;
    QTcpServer *m_server = nullptr;
    kernel::transport::PtyDevice *m_pty = nullptr;
    QList<kernel::transport::FrameLink *> m_links;

    mutable std::mutex m_mutex;
    int m_modelo = 0;
    QList<kernel::SRegistro> m_records;
    quint64 m_nextSeq = 1;
    QHash<quint16, QByteArray> m_stored;
    QHash<quint16, int> m_failNext;
    QByteArray m_inject;
    QList<kernel::protocol::Frame> m_requests;
    QList<std::pair<quint32, kernel::SResposta>> m_respostas;
    QHash<quint32, qint64> m_eventSent; // event id -> ms when sent
    quint32 m_nextEventId = 1;
    std::atomic<int> m_drop{0};
    std::atomic<int> m_helloStatus{0};
    std::atomic<int> m_numero{1};
    std::atomic<int> m_delayMs{0};
    std::atomic<int> m_onlineTimeoutMs{5000};
};

} // namespace q9::test
