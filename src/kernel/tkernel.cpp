/*
 * Implements TKernel's plumbing: a dedicated I/O thread on which each KernelChannel created here
 * lives, a channel registry guarded by m_mutex, and per-channel state guarded by each Channel's
 * own mutex. A device call goes exec → acquire → execOn. execOn queues io->start(call) onto the
 * I/O thread and blocks on the PendingCall until it ends or times out. It then records the status
 * for the calling thread, and exec releases the channel. Model arithmetic is forwarded to
 * ModelTable, and saveFile writes through QSaveFile.
 */
#include "kernel/tkernelprivate.h"

#include "kernel/modeltable.h"
#include "kernel/pendingcall.h"
#include "kernel/templatestore.h"

#include <QFile>
#include <QSaveFile>
#include <QSerialPortInfo>
#include <QThread>
#include <QThreadPool>

namespace q9::kernel {

TKernel::TKernel(QObject *parent)
    : QObject(parent)
    , m_store(std::make_unique<TemplateStore>())
{
    // The I/O thread runs its event loop from construction, so channels moved onto it can take
    // queued invocations at once.
    m_io = new QThread();
    m_io->setObjectName(QStringLiteral("q9kernel-io"));
    m_io->start();
    m_workers = new QThreadPool();
    m_workers->setMaxThreadCount(2);
}

TKernel::~TKernel()
{
    // The channels are taken out of the registry before anything else, so no new call can find
    // them while teardown runs.
    QList<ChannelPtr> all;
    {
        std::lock_guard lock(m_mutex);
        all = m_channels.values();
        m_channels.clear();
    }
    for (const ChannelPtr &ch : all)
        ch->afdAbort = true;
    // Workers may still be using a channel, so they are drained before any KernelChannel is
    // deleted.
    m_workers->waitForDone();
    delete m_workers;
    for (const ChannelPtr &ch : all) {
        KernelChannel *io = std::exchange(ch->io, nullptr);
        // Each KernelChannel is deleted on the I/O thread, and the blocking call ensures it is
        // gone before that thread is stopped and joined.
        QMetaObject::invokeMethod(io, [io] { delete io; }, Qt::BlockingQueuedConnection);
    }
    m_io->quit();
    m_io->wait();
    delete m_io;
}

// ---- Errors and plumbing ---------------------------------------------------

QString TKernel::VersaoKernel() const
{
    // The protocol version becomes the third component: a kProtocolVersion of 3 gives "1.0.3".
    return QStringLiteral("1.0.%1").arg(protocol::kProtocolVersion);
}

QStringList TKernel::ListaPortasSeriais() const
{
    // When a provider is set, it replaces the system's port enumeration entirely.
    if (m_portProvider)
        return m_portProvider();
    QStringList ports;
    for (const QSerialPortInfo &info : QSerialPortInfo::availablePorts())
        ports.append(info.systemLocation());
    return ports;
}

void TKernel::setListaPortasSeriaisProvider(std::function<QStringList()> provider)
{
    m_portProvider = std::move(provider);
}

QString TKernel::DescricaoErro(int code)
{
    return descricaoErro(code);
}

int TKernel::UltimoErroGeral() const
{
    std::lock_guard lock(m_mutex);
    return m_erroGeral;
}

int TKernel::UltimoErro(int ti) const
{
    const ChannelPtr ch = channel(ti);
    if (!ch)
        return ErroCanalInvalido;
    std::lock_guard lock(ch->mutex);
    // A thread that never called on this channel gets the channel's most recent code, whichever
    // thread set it.
    return ch->errors.value(QThread::currentThreadId(), ch->lastError);
}

TKernel::ChannelPtr TKernel::channel(int ti) const
{
    std::lock_guard lock(m_mutex);
    return m_channels.value(ti);
}

void TKernel::setError(const ChannelPtr &ch, int code) const
{
    std::lock_guard lock(ch->mutex);
    // The code is stored both per thread, for UltimoErro, and as the channel-wide fallback.
    ch->errors.insert(QThread::currentThreadId(), code);
    ch->lastError = code;
}

bool TKernel::fail(int ti, int code) const
{
    // fail returns false unconditionally so callers can write `return fail(...)`. An unknown ti
    // records nothing.
    if (const ChannelPtr ch = channel(ti))
        setError(ch, code);
    return false;
}

bool TKernel::succeed(int ti) const
{
    if (const ChannelPtr ch = channel(ti))
        setError(ch, ErroNenhum);
    return true;
}

bool TKernel::acquire(const ChannelPtr &ch)
{
    const Qt::HANDLE me = QThread::currentThreadId();
    std::lock_guard lock(ch->mutex);
    // A running event collection holds the line from its start to its end.
    if (ch->afdRunning || (ch->owner && ch->owner != me))
        return false;
    ch->owner = me;
    ++ch->depth;
    return true;
}

void TKernel::release(const ChannelPtr &ch)
{
    std::lock_guard lock(ch->mutex);
    // The owner is cleared only when depth returns to zero and no IniciaOperacao operation is
    // open, so an operation keeps the channel between its calls. Clamping depth at zero absorbs an
    // unbalanced release.
    if (--ch->depth <= 0) {
        ch->depth = 0;
        if (!ch->operacao)
            ch->owner = nullptr;
    }
}

int TKernel::callAddress(const ChannelPtr &ch) const
{
    if (ch->config.TipoComunicacao != ComSerial485)
        return 0;
    std::lock_guard lock(ch->mutex);
    // This is the thread's own SelecionaNumero485 choice, or the configured Serial.Numero when the
    // thread made none.
    return ch->numeros485.value(QThread::currentThreadId(), ch->config.Serial.Numero);
}

bool TKernel::execOn(const ChannelPtr &ch, quint16 opcode, const QByteArray &request,
                     QByteArray *answer, bool longTransfer, int *statusOut, int address)
{
    // The lambda holds its own shared copy of call, so the call outlives this frame even if the
    // wait below returns first.
    auto call = std::make_shared<PendingCall>();
    call->opcode = opcode;
    call->request = request;
    // A negative address means the caller's current RS-485 selection.
    if (address < 0)
        address = callAddress(ch);
    call->address = quint8(address);
    {
        std::lock_guard lock(ch->mutex);
        // The timeout is read under the lock because DefineTempoResposta may change it from
        // another thread.
        call->timeoutMs = longTransfer ? ch->longTimeoutMs : ch->timeoutMs;
    }
    KernelChannel *io = ch->io;
    QMetaObject::invokeMethod(io, [io, call] { io->start(call); }, Qt::QueuedConnection);
    // The I/O thread times the call out; the extra second only guards
    // against a stalled event loop.
    call->wait(call->timeoutMs + 1000, ErroTempoEsgotado);
    const int status = call->status();
    if (statusOut)
        *statusOut = status;
    if (answer)
        *answer = call->answer();
    // The status is recorded on success as well as on failure, so UltimoErro always reflects this
    // call.
    setError(ch, status);
    return status == ErroNenhum;
}

bool TKernel::exec(int ti, quint16 opcode, const QByteArray &request, QByteArray *answer,
                   bool longTransfer)
{
    const ChannelPtr ch = channel(ti);
    if (!ch)
        return false;
    // A call made from the I/O thread would block waiting on work that only that same thread can
    // run, so it is refused instead.
    if (QThread::currentThread() == m_io)
        return fail(ti, ErroParametro);
    if (!ch->conectado)
        return fail(ti, ErroDesconectado);
    if (!acquire(ch))
        return fail(ti, ErroCanalOcupado);
    const bool ok = execOn(ch, opcode, request, answer, longTransfer);
    release(ch);
    return ok;
}

// ---- Model arithmetic ------------------------------------------------------

int TKernel::QuantidadeDigitos(const SConfiguracao &cfg) const { return ModelTable::QuantidadeDigitos(cfg); }
int TKernel::LimiteDigitos(int modelo, bool menor) const { return ModelTable::LimiteDigitos(modelo, menor); }
int TKernel::TamanhoItemLista(const SConfiguracao &cfg) const { return ModelTable::TamanhoItemLista(cfg); }
int TKernel::TamanhoRegistroPonto(const SConfiguracao &cfg) const { return ModelTable::TamanhoRegistroPonto(cfg); }
int TKernel::SetoresFuncoes(const SConfiguracao &cfg, int n) const { return ModelTable::SetoresFuncoes(cfg, n); }
int TKernel::SetoresFuncoesEsp(const SConfiguracao &cfg, int u, int f) const { return ModelTable::SetoresFuncoesEsp(cfg, u, f); }
int TKernel::SetoresFeriados(const SConfiguracao &cfg, int n) const { return ModelTable::SetoresFeriados(cfg, n); }
int TKernel::SetoresAcionamentos(const SConfiguracao &cfg, int n) const { return ModelTable::SetoresAcionamentos(cfg, n); }
int TKernel::SetoresPeriodos(const SConfiguracao &cfg, int n) const { return ModelTable::SetoresPeriodos(cfg, n); }
int TKernel::SetoresListaAcesso(const SConfiguracao &cfg, int n) const { return ModelTable::SetoresListaAcesso(cfg, n); }
int TKernel::SetoresHorarios(const SConfiguracao &cfg, int h, int p, int e, int d) const
{
    return ModelTable::SetoresHorarios(cfg, h, p, e, d);
}
int TKernel::SetoresMsgEspecificas(const SConfiguracao &cfg, int m, int u) const
{
    return ModelTable::SetoresMsgEspecificas(cfg, m, u);
}
double TKernel::CapacidadeFormato(const SFormato &f, int setor, bool expansion) const
{
    return ModelTable::CapacidadeFormato(f, setor, expansion);
}
int TKernel::CapacidadeSetor(const SFormato &f, int setor) const { return ModelTable::CapacidadeSetor(f, setor); }
bool TKernel::VersaoMinimaFirmware(const SConfiguracao &cfg, QString &versao) const
{
    versao = ModelTable::VersaoMinimaFirmware(cfg);
    // This returns false when ModelTable answers "0", with versao still set to "0".
    return versao != QLatin1String("0");
}
bool TKernel::ValoresConfigBio(int preset, SConfigBio &out) const { return ModelTable::ValoresConfigBio(preset, out); }

// ---- Files -----------------------------------------------------------------

bool saveFile(const QString &path, const QByteArray &data)
{
    QSaveFile f(path);
    // A failed open, a short write or a failed commit makes this return false, and the target file
    // is replaced only by commit.
    return f.open(QIODevice::WriteOnly) && f.write(data) == data.size() && f.commit();
}

std::optional<QByteArray> loadFile(const QString &path, qint64 max)
{
    QFile f(path);
    // A file larger than max is rejected before anything is read.
    if (!f.open(QIODevice::ReadOnly) || f.size() > max)
        return std::nullopt;
    return f.readAll();
}

// ---- Channels --------------------------------------------------------------

bool TKernel::AdicionaEquipamento(const SComConfig &config, int &threadIndex, bool conectado)
{
    threadIndex = -1;
    // Only communication types from ComSerial through ComGprs are accepted; any failure leaves
    // threadIndex at -1.
    if (config.TipoComunicacao < ComSerial || config.TipoComunicacao > ComGprs)
        return false;
    std::lock_guard lock(m_mutex);
    // Devices on one RS-485 line share its channel.
    if (config.TipoComunicacao == ComSerial485) {
        // The line is matched by port alone. refs counts the devices sharing it and numeros lists
        // their numbers, and every device on the line gets the same ti.
        for (const ChannelPtr &ch : std::as_const(m_channels)) {
            if (ch->config.TipoComunicacao == ComSerial485
                && ch->config.Serial.Porta == config.Serial.Porta) {
                std::lock_guard chLock(ch->mutex);
                ++ch->refs;
                ch->numeros.append(config.Serial.Numero);
                threadIndex = ch->ti;
                return true;
            }
        }
    }
    auto ch = std::make_shared<Channel>();
    // Channel indexes come from a counter that only grows, so a removed ti is never handed out
    // again.
    ch->ti = m_nextTi++;
    ch->config = config;
    ch->numeros = {config.Serial.Numero};
    ch->io = new KernelChannel(ch->ti, config);
    ch->io->moveToThread(m_io);
    // The direct connections make onEvent and onLink run on the I/O thread, where KernelChannel
    // emits its signals.
    connect(ch->io, &KernelChannel::eventReceived, this, &TKernel::onEvent, Qt::DirectConnection);
    connect(ch->io, &KernelChannel::linkChanged, this, &TKernel::onLink, Qt::DirectConnection);
    m_channels.insert(ch->ti, ch);
    threadIndex = ch->ti;
    // Open the line now (an online device talks before anyone calls), unless
    // the device is off: then its line never opens, not even for a moment.
    ch->conectado = conectado;
    KernelChannel *io = ch->io;
    QMetaObject::invokeMethod(io, [io, conectado] { io->setConectado(conectado); }, Qt::QueuedConnection);
    return true;
}

bool TKernel::RemoveEquipamento(int ti)
{
    ChannelPtr ch;
    {
        std::lock_guard lock(m_mutex);
        ch = m_channels.value(ti);
        if (!ch)
            return false;
        // On a line, the device removed is the one this thread addresses.
        const int numero = callAddress(ch);
        std::lock_guard chLock(ch->mutex);
        // If the caller's number is not on the line, the first number is dropped instead, so
        // numeros shrinks with refs. For example, with numbers {1,2} and a thread that selected 5,
        // number 1 is removed.
        if (!ch->numeros.removeOne(numero) && !ch->numeros.isEmpty())
            ch->numeros.removeFirst();
        // The channel stays in place while other devices still share its line.
        if (--ch->refs > 0)
            return true;
        m_channels.remove(ti);
    }
    // The channel is already out of the registry, so no new call reaches it. The abort flag stops
    // a running event collection.
    ch->afdAbort = true;
    KernelChannel *io = ch->io;
    QMetaObject::invokeMethod(io, [io] { io->shutdown(); }, Qt::QueuedConnection);
    return true;
}

bool TKernel::DefineConectado(int ti, bool conectado)
{
    const ChannelPtr ch = channel(ti);
    if (!ch)
        return false;
    // The flag is set here, before the queued setConectado runs, so a following exec already sees
    // the new state.
    ch->conectado = conectado;
    KernelChannel *io = ch->io;
    QMetaObject::invokeMethod(io, [io, conectado] { io->setConectado(conectado); }, Qt::QueuedConnection);
    return succeed(ti);
}

bool TKernel::DefinePrioridade(int ti, int prioridade)
{
    const ChannelPtr ch = channel(ti);
    if (!ch)
        return false;
    if (prioridade < 0 || prioridade > 6)
        return fail(ti, ErroParametro);
    {
        std::lock_guard lock(ch->mutex);
        ch->prioridade = prioridade;
    }
    return succeed(ti);
}

int TKernel::Prioridade(int ti) const
{
    const ChannelPtr ch = channel(ti);
    if (!ch)
        return -1;
    std::lock_guard lock(ch->mutex);
    return ch->prioridade;
}

template<typename T>
bool TKernel::setField(int ti, T Channel::*field, T value)
{
    const ChannelPtr ch = channel(ti);
    if (!ch)
        return false;
    {
        std::lock_guard lock(ch->mutex);
        // The pointer-to-member lets one routine set any Channel field under the channel lock.
        ch.get()->*field = value;
    }
    return succeed(ti);
}

bool TKernel::DefineIcmp(int ti, bool icmp)
{
    const ChannelPtr ch = channel(ti);
    // setField records success before the supervision change is queued to the I/O thread.
    if (!ch || !setField(ti, &Channel::icmp, icmp))
        return false;
    KernelChannel *io = ch->io;
    QMetaObject::invokeMethod(io, [io, icmp] { io->setSupervised(icmp); }, Qt::QueuedConnection);
    return true;
}

void TKernel::setLinkProbeInterval(int ti, int ms)
{
    if (const ChannelPtr ch = channel(ti)) {
        KernelChannel *io = ch->io;
        QMetaObject::invokeMethod(io, [io, ms] { io->setProbeInterval(ms); }, Qt::QueuedConnection);
    }
}
bool TKernel::DefineFamiliaIp(int ti, bool familiaIp) { return setField(ti, &Channel::familiaIp, familiaIp); }
bool TKernel::DefineRegistrosPendentes(int ti, int quantidade)
{
    return setField(ti, &Channel::registrosPendentes, quantidade);
}

bool TKernel::DefineTempoGprs(int ti, int codigo)
{
    const ChannelPtr ch = channel(ti);
    if (!ch)
        return false;
    if (codigo < 0 || codigo > 5)
        return fail(ti, ErroParametro);
    std::lock_guard lock(ch->mutex);
    ch->tempoGprs = codigo;
    // Unlike succeed, this writes only the calling thread's entry and leaves lastError unchanged.
    ch->errors.insert(QThread::currentThreadId(), ErroNenhum);
    return true;
}

void TKernel::DefineTempoResposta(int ti, int comandoMs, int transferenciaMs)
{
    if (const ChannelPtr ch = channel(ti)) {
        std::lock_guard lock(ch->mutex);
        // Zero or negative timeouts become 1 ms.
        ch->timeoutMs = qMax(1, comandoMs);
        ch->longTimeoutMs = qMax(1, transferenciaMs);
    }
}

bool TKernel::SelecionaNumero485(int ti, int numero)
{
    const ChannelPtr ch = channel(ti);
    if (!ch)
        return false;
    if (numero < 0 || numero > 255)
        return fail(ti, ErroParametro);
    {
        std::lock_guard lock(ch->mutex);
        // The selection is kept per thread, so two threads can address different devices on one
        // RS-485 line.
        ch->numeros485.insert(QThread::currentThreadId(), numero);
    }
    return succeed(ti);
}

bool TKernel::IniciaOperacao(int ti)
{
    const ChannelPtr ch = channel(ti);
    if (!ch)
        return false;
    // Acquiring first checks that no other thread owns the channel. Because operacao is set before
    // release, release keeps this thread as owner.
    if (!acquire(ch))
        return fail(ti, ErroCanalOcupado);
    {
        std::lock_guard lock(ch->mutex);
        ch->operacao = true;
    }
    release(ch);
    return succeed(ti);
}

bool TKernel::FinalizaOperacao(int ti)
{
    const ChannelPtr ch = channel(ti);
    if (!ch)
        return false;
    std::lock_guard lock(ch->mutex);
    const Qt::HANDLE me = QThread::currentThreadId();
    // Only the owner, or any thread when the channel has no owner, may end the operation. The
    // owner is cleared only if no call of its own is still in progress.
    if (ch->owner && ch->owner != me) {
        ch->errors.insert(me, ErroCanalOcupado);
        return false;
    }
    ch->operacao = false;
    if (ch->depth == 0)
        ch->owner = nullptr;
    ch->errors.insert(me, ErroNenhum);
    return true;
}

bool TKernel::AlteraVelocidade(int ti, int codigo)
{
    if (codigo < 0 || codigo > 3)
        return fail(ti, ErroParametro);
    // The device must acknowledge the new speed before the local line is switched to it.
    if (!exec(ti, op(Opcode::AlteraVelocidade), pack(codigo), nullptr))
        return false;
    if (const ChannelPtr ch = channel(ti)) {
        KernelChannel *io = ch->io;
        QMetaObject::invokeMethod(io, [io, codigo] { io->setVelocidade(codigo); }, Qt::QueuedConnection);
    }
    return true;
}

bool TKernel::DetectaVelocidade(int ti, int &codigo)
{
    return receiveRecord(ti, op(Opcode::DetectaVelocidade), codigo);
}

} // namespace q9::kernel
