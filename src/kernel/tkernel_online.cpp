#include "kernel/tkernelprivate.h"

#include "kernel/pendingcall.h"
#include "kernel/protocol/frame.h"

#include <QThread>

namespace q9::kernel {

using protocol::Frame;

// ---- Online ----------------------------------------------------------------

bool TKernel::LeRequisicao(int ti, SRegistro &registro)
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
    OnlineRequest r = ch->online.takeFirst();
    registro = r.registro;
    // One unanswered request per thread: a new read replaces its old one.
    ch->lidas.removeIf([me](const auto &e) { return e.first == me; });
    ch->lidas.append({me, r});
    ch->errors.insert(me, ErroNenhum);
    return true;
}

bool TKernel::EnviaResposta(int ti, const SResposta &resposta)
{
    const ChannelPtr ch = channel(ti);
    if (!ch)
        return false;
    OnlineRequest r;
    {
        std::lock_guard lock(ch->mutex);
        const Qt::HANDLE me = QThread::currentThreadId();
        if (ch->lidas.isEmpty()) {
            ch->errors.insert(me, ErroSemRequisicao);
            return false;
        }
        // The request this thread read; else the oldest one read elsewhere
        // (a request may be read on one thread and decided on another).
        auto it = std::find_if(ch->lidas.begin(), ch->lidas.end(),
                               [me](const auto &e) { return e.first == me; });
        if (it == ch->lidas.end())
            it = ch->lidas.begin();
        r = it->second;
        ch->lidas.erase(it);
    }
    if (QThread::currentThread() == m_io)
        return fail(ti, ErroParametro);
    // Served between the steps of whatever operation holds the channel, and
    // addressed to the device that asked, whatever number is selected.
    auto call = std::make_shared<PendingCall>();
    call->opcode = op(Opcode::EnviaResposta);
    call->request = pack(r.eventId, resposta);
    call->address = r.address;
    {
        std::lock_guard lock(ch->mutex);
        call->timeoutMs = ch->timeoutMs;
    }
    KernelChannel *io = ch->io;
    QMetaObject::invokeMethod(io, [io, call] { io->start(call); }, Qt::QueuedConnection);
    call->wait(call->timeoutMs + 1000, ErroTempoEsgotado);
    setError(ch, call->status());
    return call->status() == ErroNenhum;
}

void TKernel::onEvent(int ti, const Frame &frame)
{
    const ChannelPtr ch = channel(ti);
    if (!ch)
        return;
    switch (static_cast<Opcode>(frame.opcode)) {
    case Opcode::EvRegistro: {
        OnlineRequest r;
        if (!unpack(frame.payload, r.registro))
            return;
        r.eventId = frame.id;
        r.address = frame.address;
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
    Q_EMIT OnStatus(ti, ch->config.Serial.Numero, up ? 0 : 1);
}

} // namespace q9::kernel
