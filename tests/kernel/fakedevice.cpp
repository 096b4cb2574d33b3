/*
 * Simulates a device on a QThread of its own: sockets, the pty, the server and every FrameLink are
 * created and used only there. Public calls from test threads either hop onto that thread through
 * runOnThread, which blocks until the work has run, or only touch mutex-guarded or atomic
 * settings. attach wraps each connection in a FrameLink whose incoming frames reach onFrame, which
 * logs each request, applies the drop and delay settings and passes it to answer. answer builds
 * exactly one reply from the shared state (records, the m_stored table that send opcodes fill and
 * receive opcodes read back, queued failures, injected bytes), sends it and emits answered.
 */
#include "fakedevice.h"

#include "kernel/errorcodes.h"
#include "kernel/modeltable.h"
#include "kernel/protocol/payload.h"
#include "kernel/transport/framelink.h"
#include "kernel/transport/ptydevice.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <utility>
#include <future>

namespace q9::test {

using namespace q9::kernel;
using protocol::Frame;
using protocol::FrameKind;
using protocol::Opcode;

namespace {

// Milliseconds from a monotonic clock started on first use. Initialising a static local is
// thread-safe, and only differences between two readings are used, in sendEvent and EnviaResposta.
qint64 nowMs()
{
    static QElapsedTimer t = [] { QElapsedTimer e; e.start(); return e; }();
    return t.elapsed();
}

// What a send stores is what the matching receive gives back.
const std::pair<Opcode, Opcode> kPairs[] = {
    {Opcode::EnviaDataHoraVerao, Opcode::RecebeDataHora},
    {Opcode::EnviaStatusCatraca, Opcode::RecebeStatusCatraca},
    {Opcode::FormataEquipamento, Opcode::RecebeFormato},
    {Opcode::EnviaConfiguracao, Opcode::RecebeConfiguracao},
    {Opcode::EnviaConfigBio, Opcode::RecebeConfigBio},
    {Opcode::EnviaConfigBioEx, Opcode::RecebeConfigBioEx},
    {Opcode::EnviaEmpregador, Opcode::RecebeEmpregador},
    {Opcode::EnviaListaAcesso, Opcode::RecebeListaAcesso},
    {Opcode::EnviaPeriodos, Opcode::RecebePeriodos},
    {Opcode::EnviaHorarios, Opcode::RecebeHorarios},
    {Opcode::EnviaAcionamentos, Opcode::RecebeAcionamentos},
    {Opcode::EnviaFuncoes, Opcode::RecebeFuncoes},
    {Opcode::EnviaFuncoesEsp, Opcode::RecebeFuncoesEsp},
    {Opcode::EnviaFeriados, Opcode::RecebeFeriados},
    {Opcode::EnviaMsgPadrao, Opcode::RecebeMsgPadrao},
    {Opcode::EnviaMsgEspecificas, Opcode::RecebeMsgEspecificas},
};

} // namespace

FakeDevice::FakeDevice()
{
    m_thread.setObjectName(QStringLiteral("fakedevice"));
    // The object is moved before the thread starts, so its queued lambdas, timers and connections
    // all run on m_thread.
    moveToThread(&m_thread);
    m_thread.start();
}

FakeDevice::~FakeDevice()
{
    // Teardown runs on the device thread, where the sockets and pty live. m_links is swapped out
    // first, so the destroyed handlers that attach installed remove entries from the now-empty
    // member and not from the list being walked.
    runOnThread([this] {
        const auto links = std::exchange(m_links, {});
        for (auto *l : links) {
            // Connections kept past stopListening() have no server to own them.
            auto *socket = qobject_cast<QTcpSocket *>(l->device());
            if (socket && !socket->parent())
                delete socket;
            else
                delete l;
        }
        delete m_server;
        m_server = nullptr;
        delete m_pty;
        m_pty = nullptr;
        // Detaches the object from the thread that is about to stop, so the rest of the destructor
        // does not depend on that thread's event loop.
        moveToThread(nullptr);
    });
    // By now runOnThread has returned, so teardown is complete. The thread must have finished
    // before m_thread is destroyed.
    m_thread.quit();
    m_thread.wait();
}

void FakeDevice::runOnThread(std::function<void()> fn)
{
    // When already on the device thread, fn runs directly, because posting it and waiting would
    // block the very loop that must run it. Otherwise the caller waits on the promise, which is
    // also why the lambdas may capture locals by reference.
    if (QThread::currentThread() == &m_thread) {
        fn();
        return;
    }
    std::promise<void> done;
    QMetaObject::invokeMethod(this, [&] { fn(); done.set_value(); }, Qt::QueuedConnection);
    done.get_future().wait();
}

// Any earlier server is replaced. On a failed listen the port stays 0, and when wanted is 0
// serverPort() reports the port the OS picked.
quint16 FakeDevice::listenTcp(quint16 wanted)
{
    quint16 port = 0;
    runOnThread([&] {
        delete m_server;
        m_server = new QTcpServer();
        if (!m_server->listen(QHostAddress::LocalHost, wanted))
            return;
        port = m_server->serverPort();
        connect(m_server, &QTcpServer::newConnection, this, [this] {
            // One newConnection signal can stand for several pending sockets, so the queue is
            // drained in a loop.
            while (QTcpSocket *s = m_server->nextPendingConnection()) {
                s->setSocketOption(QAbstractSocket::LowDelayOption, 1);
                attach(s);
            }
        });
    });
    return port;
}

void FakeDevice::stopListening()
{
    runOnThread([this] {
        if (!m_server)
            return;
        // Accepted connections are the server's children: keep them.
        for (QTcpSocket *s : m_server->findChildren<QTcpSocket *>())
            s->setParent(nullptr);
        delete m_server;
        m_server = nullptr;
    });
}

QString FakeDevice::openPty()
{
    QString name;
    runOnThread([&] {
        m_pty = new transport::PtyDevice();
        // On failure the name stays empty; m_pty is still kept and freed by the destructor.
        if (!m_pty->openPty())
            return;
        name = m_pty->slaveName();
        attach(m_pty);
    });
    return name;
}

void FakeDevice::connectTo(quint16 port)
{
    runOnThread([&] {
        // The socket is attached before connectToHost, so its FrameLink is in place before any
        // byte arrives.
        auto *s = new QTcpSocket();
        s->setSocketOption(QAbstractSocket::LowDelayOption, 1);
        attach(s);
        s->connectToHost(QHostAddress::LocalHost, port);
    });
}

void FakeDevice::attach(QIODevice *device)
{
    // Every link goes into m_links, which sendEvent broadcasts over and disconnectClients walks.
    auto *link = new transport::FrameLink(device, device);
    m_links.append(link);
    connect(link, &transport::FrameLink::frameReceived, this,
            [this, link](const Frame &f) { onFrame(link, f); });
    // When a device is destroyed its link leaves m_links, so no later broadcast reaches a dead
    // link. TCP sockets delete themselves on disconnect, which in turn triggers this removal; the
    // pty has no such handler.
    connect(device, &QObject::destroyed, this, [this, link] { m_links.removeAll(link); });
    if (auto *s = qobject_cast<QTcpSocket *>(device))
        connect(s, &QTcpSocket::disconnected, s, &QObject::deleteLater);
}

void FakeDevice::disconnectClients()
{
    runOnThread([this] {
        // Only TCP connections are aborted; a pty link stays attached.
        for (auto *l : std::as_const(m_links)) {
            if (auto *s = qobject_cast<QTcpSocket *>(l->device()))
                s->abort();
        }
    });
}

void FakeDevice::setModelo(int modelo)
{
    std::lock_guard lock(m_mutex);
    m_modelo = modelo;
}

void FakeDevice::setAfd(const QByteArray &afd)
{
    std::lock_guard lock(m_mutex);
    m_stored.insert(quint16(Opcode::AfdInicio), afd);
}

void FakeDevice::addRecords(int n)
{
    std::lock_guard lock(m_mutex);
    // Worked example: with seq 501 the registration is "1001" (501 % 500 = 1), the time is 501
    // minutes after the base, and Funcao is 1. Sequence numbers continue across calls starting
    // from 1, so they rise strictly along m_records.
    const QDateTime base(QDate(2026, 12, 1), QTime(8, 0));
    for (int i = 0; i < n; ++i) {
        SRegistro r;
        r.Matricula = QString::number(1000 + (m_nextSeq % 500));
        r.DataHora = base.addSecs(qint64(m_nextSeq) * 60);
        r.Funcao = int(m_nextSeq % 100);
        r.Sequencia = m_nextSeq++;
        m_records.append(r);
    }
}

int FakeDevice::recordCount() const
{
    std::lock_guard lock(m_mutex);
    return int(m_records.size());
}

void FakeDevice::failNext(Opcode op, int status)
{
    std::lock_guard lock(m_mutex);
    // One pending failure per opcode: a second call before the matching request replaces the
    // status.
    m_failNext.insert(quint16(op), status);
}

void FakeDevice::injectBeforeNextAnswer(const QByteArray &bytes)
{
    std::lock_guard lock(m_mutex);
    // Replaces any earlier bytes not yet written; answer writes them once and clears them.
    m_inject = bytes;
}

void FakeDevice::sendEvent(Opcode op, const QByteArray &payload, quint8 address)
{
    // Queued onto the device thread. The id and send time are recorded under the lock so a later
    // EnviaResposta can be matched against them. With no links the event reaches nobody, but its
    // id still waits for an answer.
    QMetaObject::invokeMethod(this, [this, op, payload, address] {
        Frame f;
        f.kind = FrameKind::Event;
        f.opcode = quint16(op);
        f.address = address;
        f.payload = payload;
        {
            std::lock_guard lock(m_mutex);
            f.id = m_nextEventId++;
            m_eventSent.insert(f.id, nowMs());
        }
        for (auto *l : std::as_const(m_links))
            l->send(f);
    }, Qt::QueuedConnection);
}

QList<Frame> FakeDevice::requests() const
{
    std::lock_guard lock(m_mutex);
    // Copies are returned under the lock, so test threads see a consistent snapshot while the
    // device thread keeps appending.
    return m_requests;
}

QList<std::pair<quint32, SResposta>> FakeDevice::respostas() const
{
    std::lock_guard lock(m_mutex);
    return m_respostas;
}

void FakeDevice::onFrame(transport::FrameLink *link, const Frame &f)
{
    // Answers and events from the peer are ignored. Every request is logged before the drop check,
    // so dropped requests still appear in requests().
    if (f.kind != FrameKind::Request)
        return;
    {
        std::lock_guard lock(m_mutex);
        m_requests.append(f);
    }
    if (m_drop > 0) {
        --m_drop;
        return;
    }
    if (const int d = m_delayMs) {
        // The delayed answer captures a copy of the frame, and the guard skips it if the link was
        // destroyed while the timer ran.
        QPointer<transport::FrameLink> guard(link);
        QTimer::singleShot(d, this, [this, guard, f] {
            if (guard)
                answer(guard, f);
        });
        return;
    }
    answer(link, f);
}

void FakeDevice::answer(transport::FrameLink *link, const Frame &f)
{
    Frame a;
    a.kind = FrameKind::Answer;
    a.opcode = f.opcode;
    a.id = f.id;
    a.address = f.address;
    // The lock covers every read and change of shared state. It is released before sending and
    // emitting, so slots connected to answered can call the locked setters.
    std::unique_lock lock(m_mutex);
    if (!m_inject.isEmpty()) {
        // Injected bytes go raw onto the device, ahead of the framed answer, so the client has to
        // resynchronise.
        link->device()->write(std::exchange(m_inject, {}));
    }
    // A queued failure overrides the opcode's normal handling and consumes the entry: the answer
    // has status only, with no payload.
    if (m_failNext.contains(f.opcode)) {
        a.status = quint16(m_failNext.take(f.opcode));
        lock.unlock();
        link->send(a);
        Q_EMIT answered(a.opcode);
        return;
    }
    // The model's records-per-packet limit caps RecebePacote below it, whatever maximum the client
    // asks for.
    const int perPacket = ModelTable::registrosPorPacote(m_modelo);
    switch (static_cast<Opcode>(f.opcode)) {
    case Opcode::Hello:
        a.status = quint16(m_helloStatus.load());
        a.payload = protocol::pack(protocol::kProtocolVersion, m_modelo, QStringLiteral("1000"), m_numero.load());
        break;
    case Opcode::Ping:
    case Opcode::EnviaBip:
    case Opcode::EnviaDataHora:
    case Opcode::AcionaRele:
    case Opcode::RecuperaRegistros:
        break;
    case Opcode::QuantidadeRegistros:
    case Opcode::VerificaRegistros:
        a.payload = protocol::pack(int(m_records.size()));
        break;
    case Opcode::RecebePacote: {
        int max = 0;
        protocol::unpack(f.payload, max);
        // Records leave the list only through ApagaPacote, so repeated RecebePacote calls return
        // the same leading records.
        a.payload = protocol::pack(m_records.mid(0, qMin(max, perPacket)));
        break;
    }
    case Opcode::ApagaPacote: {
        quint64 last = 0;
        protocol::unpack(f.payload, last);
        qsizetype n = 0;
        // Worked example: with sequences 1 to 5 and last = 3, three records go. If the first
        // record is already past last, or the list is empty, nothing is removed and the status is
        // ErroPacoteJaApagado.
        while (n < m_records.size() && m_records[n].Sequencia <= last)
            ++n;
        if (n == 0)
            a.status = ErroPacoteJaApagado;
        m_records.remove(0, n);
        break;
    }
    case Opcode::EnviaResposta: {
        quint32 id = 0;
        SResposta r;
        if (!protocol::unpack(f.payload, id, r)) {
            a.status = ErroParametro;
            break;
        }
        // An unknown id gives ErroSemRequisicao. An answer older than m_onlineTimeoutMs is refused
        // and its entry erased. Either erase means a second answer to the same event finds no
        // entry.
        const auto sent = m_eventSent.find(id);
        if (sent == m_eventSent.end()) {
            a.status = ErroSemRequisicao;
        } else if (nowMs() - sent.value() > m_onlineTimeoutMs) {
            a.status = ErroRespostaAtrasada;
            m_eventSent.erase(sent);
        } else {
            m_respostas.append({id, r});
            m_eventSent.erase(sent);
        }
        break;
    }
    case Opcode::RecebeControlador:
    case Opcode::RecebeInterface: {
        int n = 0;
        protocol::unpack(f.payload, n);
        const quint16 key = f.opcode == quint16(Opcode::RecebeControlador) ? quint16(Opcode::EnviaControlador)
                                                                           : quint16(Opcode::EnviaInterface);
        // Each sector n has its own key: the send opcode XORed with n shifted 12 bits. A sector
        // never sent yields a null array and ErroSetorInexistente.
        const QByteArray stored = m_stored.value(key ^ (n << 12));
        if (stored.isNull())
            a.status = ErroSetorInexistente;
        else
            a.payload = stored;
        break;
    }
    case Opcode::EnviaControlador: {
        int n = 0;
        SControlador c;
        protocol::unpack(f.payload, n, c);
        // The unpacked struct is packed again rather than the raw payload being stored.
        m_stored.insert(f.opcode ^ (n << 12), protocol::pack(c));
        break;
    }
    case Opcode::EnviaInterface: {
        int n = 0;
        SCodigosSeguranca c;
        protocol::unpack(f.payload, n, c);
        m_stored.insert(f.opcode ^ (n << 12), protocol::pack(c));
        break;
    }
    case Opcode::EnviaUsuario: {
        SUsuarioEquipamento u;
        protocol::unpack(f.payload, u);
        // The user list is kept packed under RecebeUsuarios and is unpacked, changed and packed
        // again for each request. Checks run in order: empty name, duplicate inclusion, unknown
        // PIS for any other operation, then delete, replace or append. On an error the list is
        // stored back unchanged.
        QByteArray all = m_stored.value(quint16(Opcode::RecebeUsuarios));
        QList<SUsuarioEquipamento> users;
        protocol::unpack(all, users);
        auto it = std::find_if(users.begin(), users.end(),
                               [&](const SUsuarioEquipamento &x) { return x.Pis == u.Pis; });
        if (u.Nome.isEmpty()) {
            a.status = ErroUsuarioRecusado;
            a.payload = protocol::pack(QStringLiteral("Nome vazio"));
        } else if (u.Operacao == OperacaoInclusao && it != users.end()) {
            a.status = ErroUsuarioExistente;
        } else if (u.Operacao != OperacaoInclusao && it == users.end()) {
            a.status = ErroUsuarioInexistente;
        } else if (u.Operacao == OperacaoExclusao) {
            users.erase(it);
        } else if (it != users.end()) {
            *it = u;
        } else {
            users.append(u);
        }
        m_stored.insert(quint16(Opcode::RecebeUsuarios), protocol::pack(users));
        break;
    }
    case Opcode::RecebeUsuarios: {
        // One page of at most kUserPage users from the asked position.
        int first = 0;
        QList<SUsuarioEquipamento> users;
        protocol::unpack(f.payload, first);
        protocol::unpack(m_stored.value(f.opcode), users);
        // Worked example: with 5 users and first = 4 the answer is 5 plus one user; a start past
        // the end gives the count and an empty page.
        a.payload = protocol::pack(int(users.size()), users.mid(first, kUserPage));
        break;
    }
    case Opcode::AfdInicio: {
        const QByteArray afd = m_stored.value(quint16(Opcode::AfdInicio));
        if (afd.isEmpty())
            a.status = ErroSemEventos;
        else
            a.payload = protocol::pack(qint64(afd.size()));
        break;
    }
    case Opcode::AfdBloco: {
        qint64 offset = 0;
        protocol::unpack(f.payload, offset);
        const QByteArray afd = m_stored.value(quint16(Opcode::AfdInicio));
        // Worked example: with a 100-byte AFD and offset 64, the chunk is 36 bytes and 64 + 36 >=
        // 100, so last is true. The line count is the number of newlines in the chunk.
        const QByteArray chunk = afd.mid(offset, 64);
        const bool last = offset + chunk.size() >= afd.size();
        a.payload = protocol::pack(chunk, int(chunk.count('\n')), last);
        break;
    }
    default: {
        bool handled = false;
        // A send opcode from kPairs stores its payload under its receive partner, and that receive
        // returns it. A receive asked for before any send gets ErroSetorInexistente with an empty
        // payload. Opcodes outside the table get ErroNaoSuportado.
        for (const auto &[envia, recebe] : kPairs) {
            if (f.opcode == quint16(envia)) {
                m_stored.insert(quint16(recebe), f.payload);
                handled = true;
            } else if (f.opcode == quint16(recebe)) {
                if (!m_stored.contains(f.opcode))
                    a.status = ErroSetorInexistente;
                a.payload = m_stored.value(f.opcode);
                handled = true;
            }
        }
        if (!handled)
            a.status = ErroNaoSuportado;
    }
    }
    // Released before sending, as on the failure path, so slots connected to answered can lock the
    // mutex again.
    lock.unlock();
    link->send(a);
    Q_EMIT answered(a.opcode);
}

} // namespace q9::test
