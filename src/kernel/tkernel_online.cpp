#include "kernel/tkernelprivate.h"

#include "kernel/pendingcall.h"
#include "kernel/protocol/frame.h"

#include <QDeadlineTimer>
#include <QThread>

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
    QList<int> results(respostas.size(), ErroNenhum);
    std::vector<std::pair<ChannelPtr, std::shared_ptr<PendingCall>>> calls(respostas.size());
    for (qsizetype i = 0; i < respostas.size(); ++i) {
        const RespostaOnline &r = respostas[i];
        const ChannelPtr ch = channel(r.ti);
        if (!ch) {
            results[i] = ErroCanalInvalido;
            continue;
        }
        {
            std::lock_guard lock(ch->mutex);
            // Each request read is answered once.
            if (!ch->lidas.removeOne(r.id)) {
                ch->errors.insert(QThread::currentThreadId(), ErroSemRequisicao);
                results[i] = ErroSemRequisicao;
                continue;
            }
        }
        if (QThread::currentThread() == m_io) {
            setError(ch, ErroParametro);
            results[i] = ErroParametro;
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
        KernelChannel *io = ch->io;
        QMetaObject::invokeMethod(io, [io, call] { io->start(call); }, Qt::QueuedConnection);
        calls[i] = {ch, std::move(call)};
    }
    for (qsizetype i = 0; i < respostas.size(); ++i) {
        const auto &[ch, call] = calls[i];
        if (!call)
            continue;
        call->wait(call->timeoutMs + 1000, ErroTempoEsgotado);
        setError(ch, call->status());
        results[i] = call->status();
    }
    return results;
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
    for (const int numero : std::as_const(numeros))
        Q_EMIT OnStatus(ti, numero, up ? 0 : 1);
}

} // namespace q9::kernel
