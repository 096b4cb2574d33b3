#pragma once

// Shared by the files that implement TKernel (tkernel*.cpp): the channel's
// state and the call machinery their methods are written with. Not part of
// the library's API.

#include "kernel/errorcodes.h"
#include "kernel/kernelchannel.h"
#include "kernel/listbuffer.h"
#include "kernel/protocol/opcodes.h"
#include "kernel/protocol/payload.h"
#include "kernel/tkernel.h"

#include <QHash>
#include <QList>
#include <atomic>
#include <mutex>
#include <optional>
#include <tuple>

namespace q9::kernel {

using protocol::Opcode;
using protocol::pack;
using protocol::unpack;

constexpr quint16 op(Opcode o)
{
    return static_cast<quint16>(o);
}

struct OnlineRequest {
    OnlineRequestId id;
    SRegistro registro;
};

// Whole files: written atomically, read only up to max bytes (tkernel.cpp).
bool saveFile(const QString &path, const QByteArray &data);
std::optional<QByteArray> loadFile(const QString &path, qint64 max = 16 * 1024 * 1024);

// Per-channel state shared by the callers' threads (under `mutex`) and the
// I/O object that lives on the library's thread.
struct TKernel::Channel {
    int ti = -1;
    SComConfig config;
    KernelChannel *io = nullptr;
    int refs = 1; // devices of one RS-485 line share the channel
    QList<int> numeros; // their numbers, one entry per device added

    mutable std::mutex mutex;
    Qt::HANDLE owner = nullptr;
    int depth = 0;
    bool operacao = false;
    // The RS-485 number each thread addresses: one thread's selection never
    // re-addresses another's calls (a worker's device, the online thread's requester).
    QHash<Qt::HANDLE, int> numeros485;
    std::atomic<bool> conectado{true};
    int timeoutMs = 3000;
    int longTimeoutMs = 10000;
    int prioridade = 2;
    bool icmp = false;
    bool familiaIp = false;
    int registrosPendentes = 0;
    int tempoGprs = 0;

    QHash<Qt::HANDLE, int> errors; // each thread reads its own last error
    int lastError = 0;

    QList<SRegistro> packet;
    qsizetype packetPos = 0;
    bool packetValid = false;

    // Lists being built (Adiciona…) and lists received (Recebe…).
    ListBuffer<SItemAcesso> acesso;
    ListBuffer<SPeriodo> periodos;
    ListBuffer<QString> horarios;
    ListBuffer<SEscala> escalas;
    ListBuffer<SAcionamento> acionamentos;
    ListBuffer<SFuncao> funcoes;
    ListBuffer<SUsuarioFuncoesEsp> funcoesEsp;
    ListBuffer<QDate> feriados;
    ListBuffer<SMsgEspecifica> msgs;
    ListBuffer<SUsuarioEquipamento> usuarios; // received only
    ListBuffer<SUsuarioBioEx> bio;            // received only

    QList<OnlineRequest> online;             // requests not read yet
    // Read and not answered yet, with the thread that read each one.
    QList<OnlineRequestId> lidas;   // read, not yet answered

    std::atomic<bool> afdRunning{false};
    std::atomic<bool> afdAbort{false};

    // The I/O object goes when the last caller holding the channel is done,
    // so a call racing RemoveEquipamento never posts to a deleted object.
    ~Channel()
    {
        if (io)
            io->deleteLater();
    }
};

template<typename T>
bool TKernel::receiveRecord(int ti, quint16 opcode, T &out, const QByteArray &request)
{
    return receiveInto(ti, opcode, request, out);
}

template<typename... T>
bool TKernel::receiveInto(int ti, quint16 opcode, const QByteArray &request, T &...out)
{
    QByteArray answer;
    if (!exec(ti, opcode, request, &answer))
        return false;
    // Write the outputs only from a complete answer.
    std::tuple<T...> tmp;
    const bool ok = std::apply([&](auto &...v) { return unpack(answer, v...); }, tmp);
    if (!ok)
        return fail(ti, ErroRespostaInvalida);
    std::tie(out...) = std::move(tmp);
    return true;
}

template<typename T>
bool TKernel::sendRecord(int ti, quint16 opcode, const T &value, bool longTransfer)
{
    return exec(ti, opcode, pack(value), nullptr, longTransfer);
}

// ---- Lists -----------------------------------------------------------------

template<typename T>
bool TKernel::addToList(int ti, ListMember<T> list, const T &item)
{
    const ChannelPtr ch = channel(ti);
    if (!ch)
        return false;
    {
        std::lock_guard lock(ch->mutex);
        (ch.get()->*list).add(item);
    }
    return succeed(ti);
}

// Sends the built list whole and empties it, whatever the outcome: the
// caller rebuilds it for a retry.
template<typename T>
bool TKernel::sendList(int ti, quint16 opcode, ListMember<T> list)
{
    const ChannelPtr ch = channel(ti);
    if (!ch)
        return false;
    QList<T> items;
    {
        std::lock_guard lock(ch->mutex);
        items = (ch.get()->*list).take();
    }
    const QByteArray payload = pack(items);
    Q_EMIT OnProgresso(ti, 0, int(payload.size()), 0, 1);
    const bool ok = exec(ti, opcode, payload, nullptr, true);
    if (ok)
        Q_EMIT OnProgresso(ti, int(payload.size()), int(payload.size()), 1, 1);
    return ok;
}

template<typename T>
bool TKernel::receiveList(int ti, quint16 opcode, ListMember<T> list)
{
    const ChannelPtr ch = channel(ti);
    if (!ch)
        return false;
    {
        std::lock_guard lock(ch->mutex);
        (ch.get()->*list).clear();
    }
    QList<T> items;
    QByteArray answer;
    if (!exec(ti, opcode, {}, &answer, true))
        return false;
    if (!unpack(answer, items))
        return fail(ti, ErroRespostaInvalida);
    std::lock_guard lock(ch->mutex);
    (ch.get()->*list).setReceived(std::move(items));
    return true;
}

template<typename T>
bool TKernel::nextInList(int ti, ListMember<T> list, T &item)
{
    const ChannelPtr ch = channel(ti);
    if (!ch)
        return false;
    std::lock_guard lock(ch->mutex);
    return (ch.get()->*list).next(item);
}

} // namespace q9::kernel
