#include "kernel/tkernel.h"

#include "kernel/errorcodes.h"
#include "kernel/kernelchannel.h"
#include "kernel/modeltable.h"
#include "kernel/pendingcall.h"
#include "kernel/protocol/opcodes.h"
#include "kernel/protocol/payload.h"
#include "kernel/templatestore.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QSerialPortInfo>
#include <QThread>
#include <QThreadPool>
#include <atomic>

namespace q9::kernel {

using protocol::Frame;
using protocol::Opcode;
using protocol::pack;
using protocol::unpack;

namespace {

constexpr quint16 op(Opcode o)
{
    return static_cast<quint16>(o);
}

const QString kConfigMagic = QStringLiteral("Q9CFG1");
const QString kTemplateMagic = QStringLiteral("Q9TPL1");

struct OnlineRequest {
    quint32 eventId = 0;
    quint8 address = 0;
    SRegistro registro;
};

} // namespace

// Per-channel state shared by the callers' threads (under `mutex`) and the
// I/O object that lives on the library's thread.
struct TKernel::Channel {
    int ti = -1;
    SComConfig config;
    KernelChannel *io = nullptr;
    int refs = 1; // devices of one RS-485 line share the channel

    mutable std::mutex mutex;
    Qt::HANDLE owner = nullptr;
    int depth = 0;
    bool operacao = false;
    int numero485 = 0;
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
    QList<SItemAcesso> txAcesso, rxAcesso;
    qsizetype rxAcessoPos = 0;
    QList<SPeriodo> txPeriodos, rxPeriodos;
    qsizetype rxPeriodosPos = 0;
    QStringList txHorarios, rxHorarios;
    qsizetype rxHorariosPos = 0;
    QList<SEscala> txEscalas, rxEscalas;
    qsizetype rxEscalasPos = 0;
    QList<SAcionamento> txAcionamentos, rxAcionamentos;
    qsizetype rxAcionamentosPos = 0;
    QList<SFuncao> txFuncoes, rxFuncoes;
    qsizetype rxFuncoesPos = 0;
    QList<SUsuarioFuncoesEsp> txFuncoesEsp, rxFuncoesEsp;
    qsizetype rxFuncoesEspPos = 0;
    QList<QDate> txFeriados, rxFeriados;
    qsizetype rxFeriadosPos = 0;
    QList<SMsgEspecifica> txMsgs, rxMsgs;
    qsizetype rxMsgsPos = 0;
    QList<SUsuarioEquipamento> rxUsuarios;
    qsizetype rxUsuariosPos = 0;
    QList<SUsuarioBioEx> rxBio;
    qsizetype rxBioPos = 0;

    QList<OnlineRequest> online;             // requests not read yet
    // Read and not answered yet, with the thread that read each one.
    QList<std::pair<Qt::HANDLE, OnlineRequest>> lidas;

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

TKernel::TKernel(QObject *parent)
    : QObject(parent)
    , m_store(std::make_unique<TemplateStore>())
{
    m_io = new QThread();
    m_io->setObjectName(QStringLiteral("q9kernel-io"));
    m_io->start();
    m_workers = new QThreadPool();
    m_workers->setMaxThreadCount(2);
}

TKernel::~TKernel()
{
    QList<ChannelPtr> all;
    {
        std::lock_guard lock(m_mutex);
        all = m_channels.values();
        m_channels.clear();
    }
    for (const ChannelPtr &ch : all)
        ch->afdAbort = true;
    m_workers->waitForDone();
    delete m_workers;
    for (const ChannelPtr &ch : all) {
        KernelChannel *io = std::exchange(ch->io, nullptr);
        QMetaObject::invokeMethod(io, [io] { delete io; }, Qt::BlockingQueuedConnection);
    }
    m_io->quit();
    m_io->wait();
    delete m_io;
}

// ---- Errors and plumbing ---------------------------------------------------

QString TKernel::VersaoKernel() const
{
    return QStringLiteral("1.0.%1").arg(protocol::kProtocolVersion);
}

QStringList TKernel::ListaPortasSeriais() const
{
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
    ch->errors.insert(QThread::currentThreadId(), code);
    ch->lastError = code;
}

bool TKernel::fail(int ti, int code) const
{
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
    if (ch->owner && ch->owner != me)
        return false;
    ch->owner = me;
    ++ch->depth;
    return true;
}

void TKernel::release(const ChannelPtr &ch)
{
    std::lock_guard lock(ch->mutex);
    if (--ch->depth <= 0) {
        ch->depth = 0;
        if (!ch->operacao)
            ch->owner = nullptr;
    }
}

bool TKernel::execOn(const ChannelPtr &ch, quint16 opcode, const QByteArray &request,
                     QByteArray *answer, bool longTransfer, int *statusOut)
{
    auto call = std::make_shared<PendingCall>();
    call->opcode = opcode;
    call->request = request;
    {
        std::lock_guard lock(ch->mutex);
        call->timeoutMs = longTransfer ? ch->longTimeoutMs : ch->timeoutMs;
        const bool line = ch->config.TipoComunicacao == ComSerial485;
        call->address = quint8(line ? ch->numero485 : 0);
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
    setError(ch, status);
    return status == ErroNenhum;
}

bool TKernel::exec(int ti, quint16 opcode, const QByteArray &request, QByteArray *answer,
                   bool longTransfer, bool allowBusy)
{
    const ChannelPtr ch = channel(ti);
    if (!ch)
        return false;
    if (QThread::currentThread() == m_io)
        return fail(ti, ErroParametro);
    if (!ch->conectado)
        return fail(ti, ErroDesconectado);
    if (!allowBusy && !acquire(ch))
        return fail(ti, ErroCanalOcupado);
    const bool ok = execOn(ch, opcode, request, answer, longTransfer);
    if (!allowBusy)
        release(ch);
    return ok;
}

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
    return versao != QLatin1String("0");
}
bool TKernel::ValoresConfigBio(int preset, SConfigBio &out) const { return ModelTable::ValoresConfigBio(preset, out); }

// ---- Files -----------------------------------------------------------------

namespace {

bool saveFile(const QString &path, const QByteArray &data)
{
    QSaveFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(data) == data.size() && f.commit();
}

std::optional<QByteArray> loadFile(const QString &path, qint64 max = 16 * 1024 * 1024)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly) || f.size() > max)
        return std::nullopt;
    return f.readAll();
}

} // namespace

bool TKernel::ExportaConfiguracao(const QString &arquivo, const SConfiguracao &cfg)
{
    return saveFile(arquivo, pack(kConfigMagic, cfg.Modelo, cfg));
}

bool TKernel::ImportaConfiguracao(const QString &arquivo, SConfiguracao &cfg)
{
    const auto data = loadFile(arquivo);
    QString magic;
    int modelo = -1;
    SConfiguracao read;
    if (!data || !unpack(*data, magic, modelo, read) || magic != kConfigMagic)
        return false;
    if (modelo != cfg.Modelo || read.Modelo != cfg.Modelo)
        return false; // a file of another model never reaches this device
    cfg = read;
    return true;
}

bool TKernel::ExportaTemplate(const QString &arquivo, const STemplateQ9 &t)
{
    return saveFile(arquivo, pack(kTemplateMagic, t));
}

bool TKernel::ImportaTemplate(const QString &arquivo, STemplateQ9 &t)
{
    const auto data = loadFile(arquivo);
    QString magic;
    STemplateQ9 read;
    if (!data || !unpack(*data, magic, read) || magic != kTemplateMagic)
        return false;
    t = read;
    return true;
}

// ---- Channels --------------------------------------------------------------

bool TKernel::AdicionaEquipamento(const SComConfig &config, int &threadIndex)
{
    threadIndex = -1;
    if (config.TipoComunicacao < ComSerial || config.TipoComunicacao > ComGprs)
        return false;
    std::lock_guard lock(m_mutex);
    // Devices on one RS-485 line share its channel.
    if (config.TipoComunicacao == ComSerial485) {
        for (const ChannelPtr &ch : std::as_const(m_channels)) {
            if (ch->config.TipoComunicacao == ComSerial485
                && ch->config.Serial.Porta == config.Serial.Porta) {
                ++ch->refs;
                threadIndex = ch->ti;
                return true;
            }
        }
    }
    auto ch = std::make_shared<Channel>();
    ch->ti = m_nextTi++;
    ch->config = config;
    ch->numero485 = config.Serial.Numero;
    ch->io = new KernelChannel(ch->ti, config);
    ch->io->moveToThread(m_io);
    connect(ch->io, &KernelChannel::eventReceived, this, &TKernel::onEvent, Qt::DirectConnection);
    connect(ch->io, &KernelChannel::linkChanged, this, &TKernel::onLink, Qt::DirectConnection);
    m_channels.insert(ch->ti, ch);
    threadIndex = ch->ti;
    // Open the line now: an online device talks before anyone calls.
    KernelChannel *io = ch->io;
    QMetaObject::invokeMethod(io, [io] { io->setConectado(true); }, Qt::QueuedConnection);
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
        if (--ch->refs > 0)
            return true;
        m_channels.remove(ti);
    }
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
    std::lock_guard lock(ch->mutex);
    ch->prioridade = prioridade;
    ch->errors.insert(QThread::currentThreadId(), ErroNenhum);
    return true;
}

#define Q9_SETTER(Name, field, Type)                          \
    bool TKernel::Name(int ti, Type value)                    \
    {                                                         \
        const ChannelPtr ch = channel(ti);                    \
        if (!ch)                                              \
            return false;                                     \
        {                                                     \
            std::lock_guard lock(ch->mutex);                  \
            ch->field = value;                                \
        }                                                     \
        return succeed(ti);                                   \
    }

Q9_SETTER(DefineIcmp, icmp, bool)
Q9_SETTER(DefineFamiliaIp, familiaIp, bool)
Q9_SETTER(DefineRegistrosPendentes, registrosPendentes, int)
#undef Q9_SETTER

bool TKernel::DefineTempoGprs(int ti, int codigo)
{
    const ChannelPtr ch = channel(ti);
    if (!ch)
        return false;
    if (codigo < 0 || codigo > 5)
        return fail(ti, ErroParametro);
    std::lock_guard lock(ch->mutex);
    ch->tempoGprs = codigo;
    ch->errors.insert(QThread::currentThreadId(), ErroNenhum);
    return true;
}

void TKernel::DefineTempoResposta(int ti, int comandoMs, int transferenciaMs)
{
    if (const ChannelPtr ch = channel(ti)) {
        std::lock_guard lock(ch->mutex);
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
    // The number belongs to the thread that holds the line: another thread
    // cannot re-address it in the middle of an operation.
    if (!acquire(ch))
        return fail(ti, ErroCanalOcupado);
    {
        std::lock_guard lock(ch->mutex);
        ch->numero485 = numero;
    }
    release(ch);
    return succeed(ti);
}

bool TKernel::IniciaOperacao(int ti)
{
    const ChannelPtr ch = channel(ti);
    if (!ch)
        return false;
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

// ---- Single commands -------------------------------------------------------

bool TKernel::EnviaBip(int ti, int tipo)
{
    if (tipo != 0 && tipo != 1)
        return fail(ti, ErroParametro);
    return exec(ti, op(Opcode::EnviaBip), pack(tipo), nullptr);
}

bool TKernel::EnviaDataHora(int ti, const QDateTime &dataHora)
{
    return sendRecord(ti, op(Opcode::EnviaDataHora), dataHora);
}

bool TKernel::EnviaDataHoraVerao(int ti, const SDataHora &dataHora)
{
    SDataHora d = dataHora;
    if (!d.Verao) {
        d.InicioVerao = QDate();
        d.FimVerao = QDate();
    } else if (!d.InicioVerao.isValid() || !d.FimVerao.isValid() || d.InicioVerao > d.FimVerao) {
        return fail(ti, ErroParametro);
    }
    return sendRecord(ti, op(Opcode::EnviaDataHoraVerao), d);
}

bool TKernel::RecebeDataHora(int ti, SDataHora &dataHora)
{
    return receiveRecord(ti, op(Opcode::RecebeDataHora), dataHora);
}

bool TKernel::RecebeStatusCatraca(int ti, SStatusCatraca &status)
{
    return receiveRecord(ti, op(Opcode::RecebeStatusCatraca), status);
}

bool TKernel::EnviaStatusCatraca(int ti, const SStatusCatraca &status)
{
    if (status.Status < 0 || status.Status > 6 || status.Segundos < 0 || status.Segundos > 255)
        return fail(ti, ErroParametro);
    return sendRecord(ti, op(Opcode::EnviaStatusCatraca), status);
}

bool TKernel::EnviaControlador(int ti, int controlador, const SControlador &c)
{
    if (controlador < 1 || controlador > 8)
        return fail(ti, ErroParametro);
    return exec(ti, op(Opcode::EnviaControlador), pack(controlador, c), nullptr);
}

bool TKernel::RecebeControlador(int ti, int controlador, SControlador &c)
{
    if (controlador < 1 || controlador > 8)
        return fail(ti, ErroParametro);
    return receiveRecord(ti, op(Opcode::RecebeControlador), c, pack(controlador));
}

bool TKernel::EnviaInterface(int ti, int numero, const SCodigosSeguranca &codigos)
{
    if ((numero < 1 || numero > 8) && numero != 95)
        return fail(ti, ErroParametro);
    return exec(ti, op(Opcode::EnviaInterface), pack(numero, codigos), nullptr);
}

bool TKernel::RecebeInterface(int ti, int numero, SCodigosSeguranca &codigos)
{
    if ((numero < 1 || numero > 8) && numero != 95)
        return fail(ti, ErroParametro);
    return receiveRecord(ti, op(Opcode::RecebeInterface), codigos, pack(numero));
}

bool TKernel::AcionaRele(int ti, int controlador, int tempos)
{
    if (controlador < 1 || controlador > 8)
        return fail(ti, ErroParametro);
    return exec(ti, op(Opcode::AcionaRele), pack(controlador, tempos), nullptr);
}

// ---- Records ---------------------------------------------------------------

bool TKernel::QuantidadeRegistros(int ti, int &quantidade)
{
    return receiveRecord(ti, op(Opcode::QuantidadeRegistros), quantidade);
}

bool TKernel::VerificaRegistros(int ti, int &quantidade)
{
    return receiveRecord(ti, op(Opcode::VerificaRegistros), quantidade);
}

bool TKernel::VerificaRegistrosCatraca(int ti, int &quantidade)
{
    return receiveRecord(ti, op(Opcode::VerificaRegistrosCatraca), quantidade);
}

bool TKernel::RecebePacote(int ti)
{
    const ChannelPtr ch = channel(ti);
    if (!ch)
        return false;
    {
        std::lock_guard lock(ch->mutex);
        ch->packet.clear();
        ch->packetPos = 0;
        ch->packetValid = false;
    }
    // The device knows its model and sends at most its own packet size.
    QList<SRegistro> regs;
    if (!receiveRecord(ti, op(Opcode::RecebePacote), regs, pack(int(ModelTable::kPacket))))
        return false;
    if (regs.size() > ModelTable::kPacket)
        return fail(ti, ErroRespostaInvalida);
    {
        std::lock_guard lock(ch->mutex);
        ch->packet = std::move(regs);
        ch->packetValid = true;
    }
    const int n = int(ch->packet.size());
    Q_EMIT OnProgresso(ti, n, n, 1, 1);
    return true;
}

int TKernel::QuantidadeRegistrosPacote(int ti) const
{
    const ChannelPtr ch = channel(ti);
    if (!ch)
        return 0;
    std::lock_guard lock(ch->mutex);
    return ch->packetValid ? int(ch->packet.size()) : 0;
}

bool TKernel::ProximoRegistro(int ti, SRegistro &registro)
{
    const ChannelPtr ch = channel(ti);
    if (!ch)
        return false;
    std::lock_guard lock(ch->mutex);
    const Qt::HANDLE me = QThread::currentThreadId();
    if (!ch->packetValid) {
        ch->errors.insert(me, ErroSemPacote);
        return false;
    }
    if (ch->packetPos >= ch->packet.size()) {
        ch->errors.insert(me, ErroNenhum);
        return false;
    }
    registro = ch->packet.at(ch->packetPos++);
    ch->errors.insert(me, ErroNenhum);
    return true;
}

bool TKernel::ApagaPacote(int ti)
{
    const ChannelPtr ch = channel(ti);
    if (!ch)
        return false;
    quint64 last = 0;
    {
        std::lock_guard lock(ch->mutex);
        if (!ch->packetValid) {
            ch->errors.insert(QThread::currentThreadId(), ErroSemPacote);
            return false;
        }
        if (ch->config.TipoComunicacao == ComUsb) {
            ch->errors.insert(QThread::currentThreadId(), ErroNaoSuportado);
            return false; // a cartridge is never emptied
        }
        if (ch->packet.isEmpty()) {
            ch->errors.insert(QThread::currentThreadId(), ErroPacoteJaApagado);
            return false;
        }
        last = ch->packet.last().Sequencia;
    }
    // Deleting names the packet's last sequence: a repeated delete cannot
    // remove records that were never received.
    const bool ok = exec(ti, op(Opcode::ApagaPacote), pack(last), nullptr);
    if (ok || UltimoErro(ti) == ErroPacoteJaApagado) {
        std::lock_guard lock(ch->mutex);
        ch->packetValid = false;
        ch->packet.clear();
        ch->packetPos = 0;
    }
    return ok;
}

bool TKernel::RecuperaRegistros(int ti)
{
    return exec(ti, op(Opcode::RecuperaRegistros), {}, nullptr);
}

bool TKernel::ColetaAfd(int ti, const QString &arquivo)
{
    int valor = 0;
    return ColetaAfdPeriodo(ti, arquivo, valor, QDateTime());
}

bool TKernel::ColetaAfdPeriodo(int ti, const QString &arquivo, int &valor, const QDateTime &inicio)
{
    valor = 0;
    const ChannelPtr ch = channel(ti);
    if (!ch)
        return false;
    if (arquivo.isEmpty())
        return fail(ti, ErroParametro);
    if (QThread::currentThread() == m_io)
        return fail(ti, ErroParametro);
    if (!ch->conectado)
        return fail(ti, ErroDesconectado);
    if (ch->afdRunning.exchange(true))
        return fail(ti, ErroColetaEmAndamento);
    if (!acquire(ch)) {
        ch->afdRunning = false;
        return fail(ti, ErroCanalOcupado);
    }
    release(ch);
    // Probe the file before starting, so a bad path fails the call itself;
    // the output folder of a dynamic name may not exist yet.
    QDir().mkpath(QFileInfo(arquivo).absolutePath());
    {
        QFile probe(arquivo);
        if (!probe.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
            ch->afdRunning = false;
            return fail(ti, ErroGravacaoArquivo);
        }
    }
    ch->afdAbort = false;
    const Qt::HANDLE owner = QThread::currentThreadId();
    const bool filtered = inicio.isValid();
    valor = filtered ? 1 : 0;
    m_workers->start([this, ch, arquivo, filtered, inicio, owner] {
        runAfd(ch, arquivo, filtered, inicio, owner);
    });
    return succeed(ti);
}

// Runs on a library worker: the caller got its answer already; the end is
// the OnColetaEventos signal. The worker holds the channel while it runs.
void TKernel::runAfd(ChannelPtr ch, QString path, bool filtered, QDateTime start, Qt::HANDLE owner)
{
    const int ti = ch->ti;
    auto finish = [&](bool ok, int events, int code) {
        {
            std::lock_guard lock(ch->mutex);
            ch->errors.insert(owner, code);
            ch->lastError = code;
        }
        ch->afdRunning = false;
        Q_EMIT OnColetaEventos(ti, ok, events, path, code);
    };
    // Wait for the channel (the caller may still hold it for a moment).
    int tries = 0;
    while (!acquire(ch)) {
        if (ch->afdAbort || ++tries > 500) {
            finish(false, 0, ch->afdAbort ? ErroColetaCancelada : ErroCanalOcupado);
            return;
        }
        QThread::msleep(10);
    }
    QFile out(path);
    int events = 0;
    int code = ErroNenhum;
    qint64 total = 0;
    QByteArray answer;
    int status = 0;
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        code = ErroGravacaoArquivo;
    } else if (!execOn(ch, op(Opcode::AfdInicio), pack(filtered, start), &answer, true, &status)) {
        code = status;
    } else if (!unpack(answer, total)) {
        code = ErroRespostaInvalida;
    } else {
        qint64 offset = 0;
        for (;;) {
            if (ch->afdAbort) {
                execOn(ch, op(Opcode::AbortaColeta), {}, nullptr, false);
                code = ErroColetaCancelada;
                break;
            }
            QByteArray chunk;
            int chunkEvents = 0;
            bool last = false;
            if (!execOn(ch, op(Opcode::AfdBloco), pack(offset), &answer, true, &status)) {
                code = offset > 0 ? ErroColetaParcial : status;
                break;
            }
            if (!unpack(answer, chunk, chunkEvents, last)) {
                code = offset > 0 ? ErroColetaParcial : ErroRespostaInvalida;
                break;
            }
            if (out.write(chunk) != chunk.size()) {
                code = ErroGravacaoArquivo;
                break;
            }
            offset += chunk.size();
            events += chunkEvents;
            Q_EMIT OnProgresso(ti, int(qMin<qint64>(offset, INT_MAX)), int(qMin<qint64>(total, INT_MAX)), 1, 1);
            if (last)
                break;
        }
        out.flush();
        out.close();
    }
    release(ch);
    finish(code == ErroNenhum, events, code);
}

bool TKernel::AbortaColeta(int ti)
{
    const ChannelPtr ch = channel(ti);
    if (!ch)
        return false;
    if (!ch->afdRunning)
        return fail(ti, ErroParametro);
    ch->afdAbort = true;
    return succeed(ti);
}

bool TKernel::BackupCartucho(int ti, const QString &arquivo)
{
    QByteArray image;
    QByteArray answer;
    if (!exec(ti, op(Opcode::BackupCartucho), {}, &answer, true))
        return false;
    if (!unpack(answer, image))
        return fail(ti, ErroRespostaInvalida);
    return saveFile(arquivo, image) ? succeed(ti) : fail(ti, ErroGravacaoArquivo);
}

bool TKernel::BackupUsb(int ti, const QString &arquivo)
{
    QByteArray image;
    QByteArray answer;
    if (!exec(ti, op(Opcode::BackupUsb), {}, &answer, true))
        return false;
    if (!unpack(answer, image))
        return fail(ti, ErroRespostaInvalida);
    return saveFile(arquivo, image) ? succeed(ti) : fail(ti, ErroGravacaoArquivo);
}

bool TKernel::RestauraUsb(int ti, const QString &arquivo)
{
    const auto image = loadFile(arquivo, protocol::kMaxPayload - 16);
    if (!image)
        return fail(ti, ErroArquivoInvalido);
    return exec(ti, op(Opcode::RestauraUsb), pack(*image), nullptr, true);
}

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

// ---- Format and configuration ----------------------------------------------

bool TKernel::RecebeFormato(int ti, SFormato &formato)
{
    return receiveRecord(ti, op(Opcode::RecebeFormato), formato);
}

bool TKernel::FormataEquipamento(int ti, const SFormato &formato)
{
    // Data sectors from 512 within 65023 bytes; the records sector last.
    int dataEnd = ModelTable::kDataStart;
    for (int s = 0; s < 7; ++s) {
        const int a = formato.Enderecos[s];
        if (a != 0 && a < ModelTable::kDataStart)
            return fail(ti, ErroParametro);
        dataEnd = qMax(dataEnd, a);
    }
    const int reg = formato.Enderecos[SetorRegistros];
    if (reg != 0 && (reg < dataEnd || reg - ModelTable::kDataStart > ModelTable::kDataMax))
        return fail(ti, ErroParametro);
    return sendRecord(ti, op(Opcode::FormataEquipamento), formato, true);
}

bool TKernel::RecebeConfiguracao(int ti, SConfiguracao &cfg)
{
    return receiveRecord(ti, op(Opcode::RecebeConfiguracao), cfg);
}

bool TKernel::EnviaConfiguracao(int ti, const SConfiguracao &cfg)
{
    return sendRecord(ti, op(Opcode::EnviaConfiguracao), cfg);
}

bool TKernel::RecebeConfigBio(int ti, SConfigBio &cfg) { return receiveRecord(ti, op(Opcode::RecebeConfigBio), cfg); }
bool TKernel::EnviaConfigBio(int ti, const SConfigBio &cfg) { return sendRecord(ti, op(Opcode::EnviaConfigBio), cfg); }
bool TKernel::RecebeConfigBioEx(int ti, SConfigBioEx &cfg) { return receiveRecord(ti, op(Opcode::RecebeConfigBioEx), cfg); }
bool TKernel::EnviaConfigBioEx(int ti, const SConfigBioEx &cfg) { return sendRecord(ti, op(Opcode::EnviaConfigBioEx), cfg); }
bool TKernel::EnviaEmpregador(int ti, const SEmpregador &e) { return sendRecord(ti, op(Opcode::EnviaEmpregador), e); }
bool TKernel::RecebeEmpregador(int ti, SEmpregador &e) { return receiveRecord(ti, op(Opcode::RecebeEmpregador), e); }

// ---- Lists -----------------------------------------------------------------

namespace {

template<typename T>
bool takeNext(std::mutex &m, QList<T> &list, qsizetype &pos, T &out)
{
    std::lock_guard lock(m);
    if (pos >= list.size())
        return false;
    out = list.at(pos++);
    return true;
}

} // namespace

#define Q9_ADD(Name, Type, member)                                  \
    bool TKernel::Name(int ti, const Type &item)                    \
    {                                                               \
        const ChannelPtr ch = channel(ti);                          \
        if (!ch)                                                    \
            return false;                                           \
        {                                                           \
            std::lock_guard lock(ch->mutex);                        \
            ch->member.append(item);                                \
        }                                                           \
        return succeed(ti);                                         \
    }

#define Q9_NEXT(Name, Type, member, pos)                            \
    bool TKernel::Name(int ti, Type &item)                          \
    {                                                               \
        const ChannelPtr ch = channel(ti);                          \
        if (!ch)                                                    \
            return false;                                           \
        return takeNext(ch->mutex, ch->member, ch->pos, item);      \
    }

// Sends the built list whole and empties it, whatever the outcome: the
// caller rebuilds it for a retry.
#define Q9_SEND_LIST(Name, opcode, member)                          \
    bool TKernel::Name(int ti)                                      \
    {                                                               \
        const ChannelPtr ch = channel(ti);                          \
        if (!ch)                                                    \
            return false;                                           \
        decltype(ch->member) list;                                  \
        {                                                           \
            std::lock_guard lock(ch->mutex);                        \
            list.swap(ch->member);                                  \
        }                                                           \
        const QByteArray payload = pack(list);                      \
        Q_EMIT OnProgresso(ti, 0, int(payload.size()), 0, 1);       \
        const bool ok = exec(ti, op(opcode), payload, nullptr, true); \
        if (ok)                                                     \
            Q_EMIT OnProgresso(ti, int(payload.size()), int(payload.size()), 1, 1); \
        return ok;                                                  \
    }

#define Q9_RECEIVE_LIST(Name, opcode, member, pos)                  \
    bool TKernel::Name(int ti)                                      \
    {                                                               \
        const ChannelPtr ch = channel(ti);                          \
        if (!ch)                                                    \
            return false;                                           \
        {                                                           \
            std::lock_guard lock(ch->mutex);                        \
            ch->member.clear();                                     \
            ch->pos = 0;                                            \
        }                                                           \
        decltype(ch->member) list;                                  \
        QByteArray answer;                                          \
        if (!exec(ti, op(opcode), {}, &answer, true))               \
            return false;                                           \
        if (!unpack(answer, list))                                  \
            return fail(ti, ErroRespostaInvalida);                  \
        std::lock_guard lock(ch->mutex);                            \
        ch->member = std::move(list);                               \
        return true;                                                \
    }

Q9_ADD(AdicionaItemAcesso, SItemAcesso, txAcesso)
Q9_SEND_LIST(EnviaListaAcesso, Opcode::EnviaListaAcesso, txAcesso)
Q9_RECEIVE_LIST(RecebeListaAcesso, Opcode::RecebeListaAcesso, rxAcesso, rxAcessoPos)
Q9_NEXT(ProximoItemAcesso, SItemAcesso, rxAcesso, rxAcessoPos)

Q9_ADD(AdicionaPeriodo, SPeriodo, txPeriodos)
Q9_SEND_LIST(EnviaPeriodos, Opcode::EnviaPeriodos, txPeriodos)
Q9_RECEIVE_LIST(RecebePeriodos, Opcode::RecebePeriodos, rxPeriodos, rxPeriodosPos)
Q9_NEXT(ProximoPeriodo, SPeriodo, rxPeriodos, rxPeriodosPos)

Q9_ADD(AdicionaHorario, QString, txHorarios)
Q9_ADD(AdicionaEscala, SEscala, txEscalas)
Q9_NEXT(ProximoHorario, QString, rxHorarios, rxHorariosPos)
Q9_NEXT(ProximaEscala, SEscala, rxEscalas, rxEscalasPos)

Q9_ADD(AdicionaAcionamento, SAcionamento, txAcionamentos)
Q9_SEND_LIST(EnviaAcionamentos, Opcode::EnviaAcionamentos, txAcionamentos)
Q9_RECEIVE_LIST(RecebeAcionamentos, Opcode::RecebeAcionamentos, rxAcionamentos, rxAcionamentosPos)
Q9_NEXT(ProximoAcionamento, SAcionamento, rxAcionamentos, rxAcionamentosPos)

Q9_ADD(AdicionaFuncao, SFuncao, txFuncoes)
Q9_NEXT(ProximaFuncao, SFuncao, rxFuncoes, rxFuncoesPos)

Q9_ADD(AdicionaFeriado, QDate, txFeriados)
Q9_SEND_LIST(EnviaFeriados, Opcode::EnviaFeriados, txFeriados)
Q9_RECEIVE_LIST(RecebeFeriados, Opcode::RecebeFeriados, rxFeriados, rxFeriadosPos)
Q9_NEXT(ProximoFeriado, QDate, rxFeriados, rxFeriadosPos)

Q9_ADD(AdicionaMsgEspecifica, SMsgEspecifica, txMsgs)
Q9_SEND_LIST(EnviaMsgEspecificas, Opcode::EnviaMsgEspecificas, txMsgs)
Q9_RECEIVE_LIST(RecebeMsgEspecificas, Opcode::RecebeMsgEspecificas, rxMsgs, rxMsgsPos)
Q9_NEXT(ProximaMsgEspecifica, SMsgEspecifica, rxMsgs, rxMsgsPos)

Q9_RECEIVE_LIST(RecebeUsuarios, Opcode::RecebeUsuarios, rxUsuarios, rxUsuariosPos)
Q9_NEXT(ProximoUsuario, SUsuarioEquipamento, rxUsuarios, rxUsuariosPos)

Q9_NEXT(ProximoUsuarioBio, SUsuarioBioEx, rxBio, rxBioPos)

#undef Q9_ADD
#undef Q9_NEXT
#undef Q9_SEND_LIST
#undef Q9_RECEIVE_LIST

bool TKernel::EnviaHorarios(int ti)
{
    const ChannelPtr ch = channel(ti);
    if (!ch)
        return false;
    QStringList horarios;
    QList<SEscala> escalas;
    {
        std::lock_guard lock(ch->mutex);
        horarios.swap(ch->txHorarios);
        escalas.swap(ch->txEscalas);
    }
    return exec(ti, op(Opcode::EnviaHorarios), pack(horarios, escalas), nullptr, true);
}

bool TKernel::RecebeHorarios(int ti)
{
    const ChannelPtr ch = channel(ti);
    if (!ch)
        return false;
    QStringList horarios;
    QList<SEscala> escalas;
    {
        std::lock_guard lock(ch->mutex);
        ch->rxHorarios.clear();
        ch->rxEscalas.clear();
        ch->rxHorariosPos = ch->rxEscalasPos = 0;
    }
    if (!receiveInto(ti, op(Opcode::RecebeHorarios), {}, horarios, escalas))
        return false;
    std::lock_guard lock(ch->mutex);
    ch->rxHorarios = std::move(horarios);
    ch->rxEscalas = std::move(escalas);
    return true;
}

bool TKernel::AdicionaUsuarioFuncoesEsp(int ti, const QString &matricula)
{
    const ChannelPtr ch = channel(ti);
    if (!ch)
        return false;
    {
        std::lock_guard lock(ch->mutex);
        ch->txFuncoesEsp.append(SUsuarioFuncoesEsp{matricula, {}});
    }
    return succeed(ti);
}

bool TKernel::AdicionaFuncaoEsp(int ti, const QString &matricula, const SFuncaoEx &f)
{
    const ChannelPtr ch = channel(ti);
    if (!ch)
        return false;
    {
        std::lock_guard lock(ch->mutex);
        auto it = std::find_if(ch->txFuncoesEsp.begin(), ch->txFuncoesEsp.end(),
                               [&](const SUsuarioFuncoesEsp &u) { return u.Matricula == matricula; });
        if (it == ch->txFuncoesEsp.end()) {
            ch->errors.insert(QThread::currentThreadId(), ErroParametro);
            return false; // AdicionaUsuarioFuncoesEsp first
        }
        it->Funcoes.append(f);
    }
    return succeed(ti);
}

bool TKernel::EnviaFuncoes(int ti)
{
    const ChannelPtr ch = channel(ti);
    if (!ch)
        return false;
    QList<SFuncao> funcoes;
    QList<SUsuarioFuncoesEsp> esp;
    {
        std::lock_guard lock(ch->mutex);
        funcoes.swap(ch->txFuncoes);
        esp.swap(ch->txFuncoesEsp);
    }
    if (!esp.isEmpty())
        return exec(ti, op(Opcode::EnviaFuncoesEsp), pack(esp), nullptr, true);
    return exec(ti, op(Opcode::EnviaFuncoes), pack(funcoes), nullptr, true);
}

bool TKernel::RecebeFuncoes(int ti)
{
    const ChannelPtr ch = channel(ti);
    if (!ch)
        return false;
    {
        std::lock_guard lock(ch->mutex);
        ch->rxFuncoes.clear();
        ch->rxFuncoesEsp.clear();
        ch->rxFuncoesPos = ch->rxFuncoesEspPos = 0;
    }
    QList<SFuncao> funcoes;
    if (!receiveRecord(ti, op(Opcode::RecebeFuncoes), funcoes))
        return false;
    QList<SUsuarioFuncoesEsp> esp;
    // A device without specific functions says so; that is not a failure.
    QByteArray answer;
    if (exec(ti, op(Opcode::RecebeFuncoesEsp), {}, &answer, true)) {
        if (!unpack(answer, esp))
            return fail(ti, ErroRespostaInvalida);
    } else if (UltimoErro(ti) != ErroNaoSuportado) {
        return false;
    }
    std::lock_guard lock(ch->mutex);
    ch->rxFuncoes = std::move(funcoes);
    ch->rxFuncoesEsp = std::move(esp);
    ch->errors.insert(QThread::currentThreadId(), ErroNenhum);
    ch->lastError = ErroNenhum;
    return true;
}

bool TKernel::ProximoUsuarioFuncoesEsp(int ti, QString &matricula)
{
    const ChannelPtr ch = channel(ti);
    if (!ch)
        return false;
    std::lock_guard lock(ch->mutex);
    if (ch->rxFuncoesEspPos >= ch->rxFuncoesEsp.size())
        return false;
    matricula = ch->rxFuncoesEsp.at(ch->rxFuncoesEspPos++).Matricula;
    return true;
}

bool TKernel::ProximaFuncaoEsp(int ti, const QString &matricula, SFuncaoEx &f)
{
    const ChannelPtr ch = channel(ti);
    if (!ch)
        return false;
    std::lock_guard lock(ch->mutex);
    // Functions of a user are handed out once each, in order.
    for (SUsuarioFuncoesEsp &u : ch->rxFuncoesEsp) {
        if (u.Matricula == matricula && !u.Funcoes.isEmpty()) {
            f = u.Funcoes.takeFirst();
            return true;
        }
    }
    return false;
}

bool TKernel::EnviaMsgPadrao(int ti, const SMsgPadrao &m) { return sendRecord(ti, op(Opcode::EnviaMsgPadrao), m); }
bool TKernel::RecebeMsgPadrao(int ti, SMsgPadrao &m) { return receiveRecord(ti, op(Opcode::RecebeMsgPadrao), m); }

bool TKernel::EnviaUsuario(int ti, const SUsuarioEquipamento &u, QString *texto)
{
    QByteArray answer;
    const bool ok = exec(ti, op(Opcode::EnviaUsuario), pack(u), &answer);
    if (!ok && texto && UltimoErro(ti) == ErroUsuarioRecusado) {
        QString reason;
        *texto = unpack(answer, reason) ? reason : QString();
    }
    return ok;
}

// ---- Fingerprint users -----------------------------------------------------

bool TKernel::DefineCapacidadeLista(int ti, int capacidade)
{
    return exec(ti, op(Opcode::DefineCapacidadeLista), pack(capacidade), nullptr);
}

bool TKernel::EspacoDisponivelBio(int ti, int &espaco) { return receiveRecord(ti, op(Opcode::EspacoDisponivelBio), espaco); }
bool TKernel::QuantidadeUsuariosBio(int ti, int &n) { return receiveRecord(ti, op(Opcode::QuantidadeUsuariosBio), n); }

bool TKernel::IniciaListaUsuariosBio(int ti)
{
    const ChannelPtr ch = channel(ti);
    if (!ch)
        return false;
    QList<SUsuarioBioEx> list;
    if (!receiveRecord(ti, op(Opcode::ListaUsuariosBio), list))
        return false;
    std::lock_guard lock(ch->mutex);
    ch->rxBio = std::move(list);
    ch->rxBioPos = 0;
    return true;
}

bool TKernel::RecebeUsuarioBio(int ti, const QString &chave, bool &existe, SUsuarioBioEx &u)
{
    return receiveInto(ti, op(Opcode::RecebeUsuarioBio), pack(chave), existe, u);
}

bool TKernel::RecebeTemplate(int ti, const QString &chave, STemplateQ9 &t)
{
    return receiveRecord(ti, op(Opcode::RecebeTemplate), t, pack(chave));
}

bool TKernel::EnviaTemplate(int ti, const STemplateQ9 &t)
{
    return sendRecord(ti, op(Opcode::EnviaTemplate), t);
}

bool TKernel::EnviaUsuarioBio(int ti, bool primeiro, SUsuarioBioEx &u)
{
    bool more = false;
    SUsuarioBioEx read;
    if (!receiveInto(ti, op(Opcode::EnviaUsuarioBio), pack(primeiro), more, read))
        return false;
    if (!more)
        return fail(ti, ErroNenhum); // no further user: false with code 0
    u = read;
    return true;
}

bool TKernel::ApagaUsuarioBio(int ti, const QString &chave, bool master)
{
    return exec(ti, op(Opcode::ApagaUsuarioBio), pack(chave, master), nullptr);
}

bool TKernel::ApagaTodosUsuariosBio(int ti)
{
    return exec(ti, op(Opcode::ApagaTodosUsuariosBio), {}, nullptr, true);
}

// ---- Matching store --------------------------------------------------------

bool TKernel::LimpaTemplates()
{
    m_store->limpa();
    std::lock_guard lock(m_mutex);
    m_erroGeral = 0;
    return true;
}

bool TKernel::CarregaTemplate(const QString &texto)
{
    const int code = m_store->carrega(texto);
    std::lock_guard lock(m_mutex);
    m_erroGeral = code;
    return code == ErroNenhum;
}

bool TKernel::IdentificaDigital(const QString &texto, QString &matricula)
{
    const auto found = m_store->identifica(texto);
    std::lock_guard lock(m_mutex);
    if (!found) {
        m_erroGeral = TemplateStore::decode(texto) ? ErroNenhum : ErroTemplateCorrompido;
        return false;
    }
    m_erroGeral = 0;
    matricula = *found;
    return true;
}

bool TKernel::DefineModoBio(int modo)
{
    return modo >= 0;
}

bool TKernel::DefineNivelBio(int nivel)
{
    if (nivel < 1 || nivel > 9)
        return false;
    m_store->setNivel(nivel);
    return true;
}

bool TKernel::CadastraDigital(const QString &matricula, int dedo, std::array<STemplateQ9, 3> &templates,
                              bool master)
{
    if (matricula.isEmpty() || dedo < 0 || dedo > 9)
        return false;
    for (int i = 0; i < 3; ++i)
        templates[i] = STemplateQ9{matricula, master, TemplateStore::sintetico(matricula, dedo, i), 3, dedo};
    return true;
}

bool TKernel::ConverteTemplate(int tipo, const QString &texto, QString &textoEquipamento)
{
    // Our synthetic templates are the same on every reader type; a corrupt
    // one is refused here rather than on the device.
    if (tipo < 0 || !TemplateStore::decode(texto)) {
        std::lock_guard lock(m_mutex);
        m_erroGeral = ErroTemplateCorrompido;
        return false;
    }
    textoEquipamento = texto;
    return true;
}

bool TKernel::DesativaUsb()
{
    // Cartridge folders need no unmounting: every write is already committed.
    return true;
}

} // namespace q9::kernel
