/*
 * Handles unsolicited device traffic and the answers to it. onEvent queues registration requests
 * per channel and turns other event frames into signals. LeRequisicao moves a queued request into
 * a list of read ids, and each id can then be answered once. IniciaRespostas queues each answer on
 * its channel's I/O object and returns a RespostasEnviadas object, which reports completion and
 * collects every call's code within one shared deadline.
 */
#include "kernel/tkernelprivate.h"

#include "kernel/pendingcall.h"
#include "kernel/protocol/frame.h"

#include <QDeadlineTimer>
#include <QThread>

#include <algorithm>
#include <atomic>

namespace q9::kernel {

using protocol::Frame;

qint64 OnlineRequestId::clockMs()
{
    return QDeadlineTimer::current().deadline();
}

// ---- Online ----------------------------------------------------------------

bool TKernel::LeRequisicao(int ti, SRegistro &registro, OnlineRequestId &id)
{
    const ChannelPtr ch = channel(ti);
    if (!ch)
        return false;
    std::lock_guard lock(ch->mutex);
    const Qt::HANDLE me = QThread::currentThreadId();
    if (ch->online.isEmpty()) {
        ch->errors.insert(me, ErroSemRequisicao);
        return false;
    }
    const OnlineRequest r = ch->online.takeFirst();
    registro = r.registro;
    id = r.id;
    // A request read and never answered (ignored by the caller) must not fill memory.
    if (ch->lidas.size() >= 256)
        ch->lidas.removeFirst();
    ch->lidas.append(r.id);
    ch->errors.insert(me, ErroNenhum);
    return true;
}

bool TKernel::EnviaResposta(int ti, const OnlineRequestId &id, const SResposta &resposta)
{
    return EnviaRespostas({{ti, id, resposta}}).value(0, ErroCanalInvalido) == ErroNenhum;
}

QList<int> TKernel::EnviaRespostas(const QList<RespostaOnline> &respostas)
{
    return IniciaRespostas(respostas)->results();
}

struct TKernel::RespostasEnviadas::Call
{
    ChannelPtr ch;
    std::shared_ptr<PendingCall> call;
};

TKernel::RespostasEnviadas::RespostasEnviadas() = default;
TKernel::RespostasEnviadas::~RespostasEnviadas() = default;

// Expiry of the shared deadline also ends waiting. Slots without a call, such as refused answers,
// count as finished.
bool TKernel::RespostasEnviadas::done() const
{
    // A call whose channel went before it was started never finishes on its own.
    return m_deadline.hasExpired()
           || std::all_of(m_calls.begin(), m_calls.end(), [](const Call &c) { return !c.call || c.call->finished(); });
}

QList<int> TKernel::RespostasEnviadas::results()
{
    for (size_t i = 0; i < m_calls.size(); ++i) {
        const auto &[ch, call] = m_calls[i];
        if (!call)
            continue;
        // Waits at most the time left on the shared deadline, clamped at zero, so several slow
        // calls together wait no longer than the deadline. The call's status then becomes both the
        // channel's error and the slot's result.
        call->wait(int(std::max<qint64>(0, m_deadline.remainingTime())), ErroTempoEsgotado);
        m_kernel->setError(ch, call->status());
        m_results[qsizetype(i)] = call->status();
    }
    // Calls are dropped after collection, so a second results() returns the stored codes without
    // waiting.
    m_calls.clear();
    return m_results;
}

std::unique_ptr<TKernel::RespostasEnviadas> TKernel::IniciaRespostas(const QList<RespostaOnline> &respostas,
                                                                     std::function<void()> whenDone)
{
    auto sent = std::make_unique<RespostasEnviadas>();
    sent->m_kernel = this;
    sent->m_results = QList<int>(respostas.size(), ErroNenhum);
    sent->m_calls.resize(size_t(respostas.size()));
    int longest = 0;
    // The count starts at one for the sending itself, so the last call to
    // finish, or the end of sending, runs whenDone.
    auto left = std::make_shared<std::atomic<int>>(1);
    auto done = std::make_shared<std::function<void()>>(std::move(whenDone));
    // Each finish decrements the count, and whichever brings it from 1 to 0 runs whenDone if one
    // was given. For example, two answers sent make the count 3; the end of sending and the two
    // calls then bring it to 0 in any order.
    const auto finishedOne = [left, done] {
        if (left->fetch_sub(1) == 1 && *done)
            (*done)();
    };
    bool anySent = false;
    for (qsizetype i = 0; i < respostas.size(); ++i) {
        const RespostaOnline &r = respostas[i];
        const ChannelPtr ch = channel(r.ti);
        if (!ch) {
            sent->m_results[i] = ErroCanalInvalido;
            continue;
        }
        {
            std::lock_guard lock(ch->mutex);
            // Each request read is answered once.
            if (!ch->lidas.removeOne(r.id)) {
                ch->errors.insert(QThread::currentThreadId(), ErroSemRequisicao);
                sent->m_results[i] = ErroSemRequisicao;
                continue;
            }
        }
        // Starting answers from the I/O thread is refused with a parameter error.
        if (QThread::currentThread() == m_io) {
            setError(ch, ErroParametro);
            sent->m_results[i] = ErroParametro;
            continue;
        }
        // Served between the steps of whatever operation holds the channel, and
        // addressed to the device that asked, whatever number is selected.
        auto call = std::make_shared<PendingCall>();
        call->opcode = op(Opcode::EnviaResposta);
        call->request = pack(r.id.eventId, r.resposta);
        call->address = r.id.address;
        {
            std::lock_guard lock(ch->mutex);
            call->timeoutMs = ch->timeoutMs;
        }
        longest = std::max(longest, call->timeoutMs);
        // The count is raised before the call is queued, so a call that finishes at once cannot
        // bring the count to zero while sending is still going on.
        ++*left;
        anySent = true;
        call->onFinished = finishedOne;
        KernelChannel *io = ch->io;
        // The call is started on the channel's I/O object through its event queue. It carries the
        // stored event id and the answer, addressed to the device recorded in the id.
        QMetaObject::invokeMethod(io, [io, call] { io->start(call); }, Qt::QueuedConnection);
        sent->m_calls[size_t(i)] = {ch, std::move(call)};
    }
    // The I/O thread's own time-out normally finishes a call first.
    sent->m_deadline.setRemainingTime(longest + 1000);
    // The sending's own count is released only when something was sent; otherwise this object
    // never runs whenDone.
    if (anySent)
        finishedOne();
    return sent;
}

void TKernel::onEvent(int ti, const Frame &frame)
{
    const ChannelPtr ch = channel(ti);
    if (!ch)
        return;
    // Unknown opcodes, and payloads that fail to unpack, are dropped without any signal.
    switch (static_cast<Opcode>(frame.opcode)) {
    case Opcode::EvRegistro: {
        OnlineRequest r;
        if (!unpack(frame.payload, r.registro))
            return;
        // The id keeps the frame's id and address, so the answer goes back to the device that
        // asked.
        r.id = {frame.id, frame.address, OnlineRequestId::clockMs()};
        // On a shared line the frame's address tells the devices apart.
        if (frame.address)
            r.registro.Endereco = frame.address;
        {
            std::lock_guard lock(ch->mutex);
            // A device that is never answered must not fill memory.
            if (ch->online.size() >= 256)
                ch->online.removeFirst();
            ch->online.append(r);
        }
        Q_EMIT OnRegistro(ti);
        break;
    }
    case Opcode::EvStatus: {
        int id = 0, status = 0;
        if (unpack(frame.payload, id, status))
            Q_EMIT OnStatus(ti, id, status);
        break;
    }
    case Opcode::EvExistOff: {
        int qt = 0, num = 0;
        if (!unpack(frame.payload, qt, num))
            return;
        int limite = 0;
        {
            std::lock_guard lock(ch->mutex);
            limite = ch->registrosPendentes;
        }
        // The pending-records signal fires only when the count exceeds the channel's
        // registrosPendentes; for example, with 10 set, a report of 10 is dropped and a report of
        // 11 passes.
        if (qt > limite)
            Q_EMIT OnExistOff(ti, qt, num);
        break;
    }
    case Opcode::EvImagemDsp: {
        QString img;
        if (unpack(frame.payload, img))
            Q_EMIT OnImagemDsp(ti, img);
        break;
    }
    case Opcode::EvOperacao: {
        bool ok = false;
        int code = 0;
        QString param;
        if (unpack(frame.payload, ok, code, param))
            Q_EMIT OnOperacao(ti, ok, code, param);
        break;
    }
    default:
        break;
    }
}

void TKernel::onLink(int ti, bool up)
{
    const ChannelPtr ch = channel(ti);
    if (!ch)
        return;
    // Every device of a line shares its link.
    QList<int> numeros;
    {
        std::lock_guard lock(ch->mutex);
        numeros = ch->numeros;
    }
    // One status signal is sent per device number on the line: 0 when the link is up, 1 when it is
    // down.
    for (const int numero : std::as_const(numeros))
        Q_EMIT OnStatus(ti, numero, up ? 0 : 1);
}

} // namespace q9::kernel
