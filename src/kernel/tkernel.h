#pragma once

#include "kernel/records.h"

#include <QDeadlineTimer>
#include <QHash>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

class QThread;
class QThreadPool;

namespace q9::kernel {

class KernelChannel;
class TemplateStore;
template<class T>
class ListBuffer;
namespace protocol {
struct Frame;
}

// The device-communication library: one channel per AdicionaEquipamento,
// synchronous calls with time-outs whose I/O runs on the library's own
// thread, a result flag per call with UltimoErro/DescricaoErro, and device
// events as Qt signals (queued to each receiver's thread).
//
// A channel serves one thread at a time: while a call or an operation
// (IniciaOperacao .. FinalizaOperacao) of one thread runs, another thread's
// call on the same channel is refused with ErroCanalOcupado, never
// interleaved. LeRequisicao and EnviaResposta are the exception: an online
// device is answered between the steps of a running operation.
//
// UltimoErro(ti) is the code of the calling thread's own last call on the
// channel, so an online answer on one thread cannot hide a collection's code
// on another. Wire protocol, codes and file formats: docs/protocol.md.
//
// Must not be called from its own I/O thread (a slot connected directly to
// its signals): such calls fail with ErroParametro instead of deadlocking.
class TKernel : public QObject
{
    Q_OBJECT
public:
    explicit TKernel(QObject *parent = nullptr);
    ~TKernel() override;

    // ---- Component-wide ------------------------------------------------
    QString VersaoKernel() const;
    QStringList ListaPortasSeriais() const;
    // Tests name pseudo-terminals here.
    void setListaPortasSeriaisProvider(std::function<QStringList()> provider);
    int UltimoErro(int ti) const;
    static QString DescricaoErro(int code);
    int UltimoErroGeral() const;
    bool DesativaUsb();

    // Time-outs in ms for commands and for long transfers (lists, images).
    void DefineTempoResposta(int ti, int comandoMs, int transferenciaMs);

    // ---- Model arithmetic (delegates to ModelTable) ----------------------
    int QuantidadeDigitos(const SConfiguracao &cfg) const;
    int LimiteDigitos(int modelo, bool menor) const;
    int TamanhoItemLista(const SConfiguracao &cfg) const;
    int TamanhoRegistroPonto(const SConfiguracao &cfg) const;
    int SetoresFuncoes(const SConfiguracao &cfg, int funcoes) const;
    int SetoresFuncoesEsp(const SConfiguracao &cfg, int usuarios, int funcoesPorUsuario) const;
    int SetoresFeriados(const SConfiguracao &cfg, int feriados) const;
    int SetoresAcionamentos(const SConfiguracao &cfg, int acionamentos) const;
    int SetoresPeriodos(const SConfiguracao &cfg, int periodos) const;
    int SetoresListaAcesso(const SConfiguracao &cfg, int funcionarios) const;
    int SetoresHorarios(const SConfiguracao &cfg, int horarios, int periodosPorHorario, int escalas,
                        int dias) const;
    int SetoresMsgEspecificas(const SConfiguracao &cfg, int mensagens, int usuariosPorMensagem) const;
    double CapacidadeFormato(const SFormato &formato, int setor, bool expansion) const;
    int CapacidadeSetor(const SFormato &formato, int setor) const;
    bool VersaoMinimaFirmware(const SConfiguracao &cfg, QString &versao) const;
    bool ValoresConfigBio(int preset, SConfigBio &out) const;

    // ---- Files -----------------------------------------------------------
    bool ExportaConfiguracao(const QString &arquivo, const SConfiguracao &cfg);
    bool ImportaConfiguracao(const QString &arquivo, SConfiguracao &cfg);
    bool ExportaTemplate(const QString &arquivo, const STemplateQ9 &t);
    bool ImportaTemplate(const QString &arquivo, STemplateQ9 &t);

    // ---- Channel and line ------------------------------------------------
    // A new channel opens its line only when `conectado` (DefineConectado
    // later); a device on an existing RS-485 line shares the line's state.
    bool AdicionaEquipamento(const SComConfig &config, int &threadIndex, bool conectado = true);
    bool RemoveEquipamento(int ti);
    bool DefineConectado(int ti, bool conectado);
    // The weight of the channel's work, 0 ("Sistema inativo": only when
    // nothing else waits) to 6: where several channels' work waits
    // (OperationPool), the higher priority is served first.
    bool DefinePrioridade(int ti, int prioridade);
    int Prioridade(int ti) const; // -1 for an unknown channel
    // A supervised TCP device is probed (ICMP echo, else a TCP connection)
    // every KernelChannel::kProbeIntervalMs; no answer shows it not alive.
    bool DefineIcmp(int ti, bool icmp);
    void setLinkProbeInterval(int ti, int ms);
    bool DefineFamiliaIp(int ti, bool familiaIp);
    bool DefineRegistrosPendentes(int ti, int quantidade);
    bool DefineTempoGprs(int ti, int codigo);
    bool SelecionaNumero485(int ti, int numero);
    bool IniciaOperacao(int ti);
    bool FinalizaOperacao(int ti);
    bool AlteraVelocidade(int ti, int codigo);
    bool DetectaVelocidade(int ti, int &codigo);

    // ---- Single commands -------------------------------------------------
    bool EnviaBip(int ti, int tipo);
    bool EnviaDataHora(int ti, const QDateTime &dataHora);
    bool EnviaDataHoraVerao(int ti, const SDataHora &dataHora);
    bool RecebeDataHora(int ti, SDataHora &dataHora);
    bool RecebeStatusCatraca(int ti, SStatusCatraca &status);
    bool EnviaStatusCatraca(int ti, const SStatusCatraca &status);
    bool EnviaControlador(int ti, int controlador, const SControlador &c);
    bool RecebeControlador(int ti, int controlador, SControlador &c);
    bool EnviaInterface(int ti, int numero, const SCodigosSeguranca &codigos);
    bool RecebeInterface(int ti, int numero, SCodigosSeguranca &codigos);
    bool AcionaRele(int ti, int controlador, int tempos);

    // ---- Records and storage media ---------------------------------------
    bool QuantidadeRegistros(int ti, int &quantidade);
    bool VerificaRegistros(int ti, int &quantidade);
    bool VerificaRegistrosCatraca(int ti, int &quantidade);
    bool RecebePacote(int ti);
    int QuantidadeRegistrosPacote(int ti) const;
    bool ProximoRegistro(int ti, SRegistro &registro);
    bool ApagaPacote(int ti);
    bool RecuperaRegistros(int ti);
    bool ColetaAfd(int ti, const QString &arquivo);
    bool ColetaAfdPeriodo(int ti, const QString &arquivo, int &valor, const QDateTime &inicio);
    bool AbortaColeta(int ti);
    bool BackupCartucho(int ti, const QString &arquivo);
    bool BackupUsb(int ti, const QString &arquivo);
    bool RestauraUsb(int ti, const QString &arquivo);

    // ---- Online ----------------------------------------------------------
    // The oldest waiting request and its identity; the answer names that
    // identity, so requests read together may be answered in any order.
    bool LeRequisicao(int ti, SRegistro &registro, OnlineRequestId &id);
    bool EnviaResposta(int ti, const OnlineRequestId &id, const SResposta &resposta);
    // Several answers, each to its own channel and request, sent at once and
    // then waited for: a burst of answers costs about one round trip. Gives
    // each answer's result as UltimoErro would (ErroNenhum: delivered).
    struct RespostaOnline {
        int ti = -1;
        OnlineRequestId id;
        SResposta resposta;
    };
    QList<int> EnviaRespostas(const QList<RespostaOnline> &respostas);
    // Answers on their way: sent at once by IniciaRespostas, each then
    // acknowledged by its device (or timed out) on the I/O thread, so the
    // sender goes on with other work meanwhile.
    class RespostasEnviadas
    {
    public:
        RespostasEnviadas();
        ~RespostasEnviadas();
        RespostasEnviadas(const RespostasEnviadas &) = delete;
        RespostasEnviadas &operator=(const RespostasEnviadas &) = delete;
        // Every answer acknowledged, refused or timed out.
        bool done() const;
        // Waits for them; each answer's result as EnviaRespostas gives it.
        QList<int> results();

    private:
        friend class TKernel;
        struct Call;
        std::vector<Call> m_calls;
        QList<int> m_results;
        QDeadlineTimer m_deadline;
        const TKernel *m_kernel = nullptr;
    };
    // whenDone runs on the I/O thread once the last of the answers sent came
    // back (never when none was sent, nor for an answer its waiter gave up on).
    std::unique_ptr<RespostasEnviadas> IniciaRespostas(const QList<RespostaOnline> &respostas,
                                                       std::function<void()> whenDone = {});

    // ---- Format and configuration ----------------------------------------
    bool RecebeFormato(int ti, SFormato &formato);
    bool FormataEquipamento(int ti, const SFormato &formato);
    bool RecebeConfiguracao(int ti, SConfiguracao &cfg);
    bool EnviaConfiguracao(int ti, const SConfiguracao &cfg);
    bool RecebeConfigBio(int ti, SConfigBio &cfg);
    bool EnviaConfigBio(int ti, const SConfigBio &cfg);
    bool RecebeConfigBioEx(int ti, SConfigBioEx &cfg);
    bool EnviaConfigBioEx(int ti, const SConfigBioEx &cfg);
    bool EnviaEmpregador(int ti, const SEmpregador &e);
    bool RecebeEmpregador(int ti, SEmpregador &e);

    // ---- Master-data lists -----------------------------------------------
    bool AdicionaItemAcesso(int ti, const SItemAcesso &item);
    bool EnviaListaAcesso(int ti);
    bool RecebeListaAcesso(int ti);
    bool ProximoItemAcesso(int ti, SItemAcesso &item);
    bool AdicionaPeriodo(int ti, const SPeriodo &p);
    bool EnviaPeriodos(int ti);
    bool RecebePeriodos(int ti);
    bool ProximoPeriodo(int ti, SPeriodo &p);
    bool AdicionaHorario(int ti, const QString &horario);
    bool AdicionaEscala(int ti, const SEscala &e);
    bool EnviaHorarios(int ti);
    bool RecebeHorarios(int ti);
    bool ProximoHorario(int ti, QString &horario);
    bool ProximaEscala(int ti, SEscala &e);
    bool AdicionaAcionamento(int ti, const SAcionamento &a);
    bool EnviaAcionamentos(int ti);
    bool RecebeAcionamentos(int ti);
    bool ProximoAcionamento(int ti, SAcionamento &a);
    bool AdicionaFuncao(int ti, const SFuncao &f);
    bool AdicionaUsuarioFuncoesEsp(int ti, const QString &matricula);
    bool AdicionaFuncaoEsp(int ti, const QString &matricula, const SFuncaoEx &f);
    // Sends the functions or, when specific-function users were added, those.
    bool EnviaFuncoes(int ti);
    // Receives both kinds; Proxima… walks what the device holds.
    bool RecebeFuncoes(int ti);
    bool ProximaFuncao(int ti, SFuncao &f);
    bool ProximoUsuarioFuncoesEsp(int ti, QString &matricula);
    bool ProximaFuncaoEsp(int ti, const QString &matricula, SFuncaoEx &f);
    bool AdicionaFeriado(int ti, const QDate &dia);
    bool EnviaFeriados(int ti);
    bool RecebeFeriados(int ti);
    bool ProximoFeriado(int ti, QDate &dia);
    bool EnviaMsgPadrao(int ti, const SMsgPadrao &m);
    bool RecebeMsgPadrao(int ti, SMsgPadrao &m);
    bool AdicionaMsgEspecifica(int ti, const SMsgEspecifica &m);
    bool EnviaMsgEspecificas(int ti);
    bool RecebeMsgEspecificas(int ti);
    bool ProximaMsgEspecifica(int ti, SMsgEspecifica &m);
    // On failure with ErroUsuarioRecusado, texto holds the device's reason.
    bool EnviaUsuario(int ti, const SUsuarioEquipamento &u, QString *texto = nullptr);
    bool RecebeUsuarios(int ti);
    bool ProximoUsuario(int ti, SUsuarioEquipamento &u);

    // ---- Fingerprint users on the device ---------------------------------
    bool DefineCapacidadeLista(int ti, int capacidade);
    bool EspacoDisponivelBio(int ti, int &espaco);
    bool QuantidadeUsuariosBio(int ti, int &quantidade);
    bool IniciaListaUsuariosBio(int ti);
    bool ProximoUsuarioBio(int ti, SUsuarioBioEx &u);
    bool RecebeUsuarioBio(int ti, const QString &chave, bool &existe, SUsuarioBioEx &u);
    bool RecebeTemplate(int ti, const QString &chave, STemplateQ9 &t);
    bool EnviaTemplate(int ti, const STemplateQ9 &t);
    bool EnviaUsuarioBio(int ti, bool primeiro, SUsuarioBioEx &u);
    bool ApagaUsuarioBio(int ti, const QString &chave, bool master);
    bool ApagaTodosUsuariosBio(int ti);

    // ---- Matching store ----------------------------------------------------
    bool LimpaTemplates();
    bool CarregaTemplate(const QString &texto);
    // Identifies a template against the loaded ones; the registration found.
    bool IdentificaDigital(const QString &texto, QString &matricula);
    // The search time limit of IdentificaDigital in seconds, 0..20 (0: none).
    bool DefineModoBio(int modo);
    bool DefineNivelBio(int nivel);
    // Monotonic milliseconds the search time limit is measured with; tests move it by hand.
    void setRelogioBio(std::function<qint64()> relogio);
    // How many templates the matching store takes before answering 601.
    void DefineLimiteTemplates(int limite);
    bool CadastraDigital(const QString &matricula, int dedo, std::array<STemplateQ9, 3> &templates,
                         bool master);
    bool ConverteTemplate(int tipo, const QString &texto, QString &textoEquipamento);

Q_SIGNALS:
    void OnRegistro(int ti);
    void OnProgresso(int ti, int byte, int byteMax, int buffer, int bufferMax);
    void OnExistOff(int ti, int qtRegs, int numRel);
    void OnStatus(int ti, int deviceId, int status);
    void OnImagemDsp(int ti, const QString &imagem);
    void OnColetaEventos(int ti, bool resultado, int qtdeEventos, const QString &pathAfd, int erro);
    void OnOperacao(int ti, bool resultado, int codigoOp, const QString &param);

private:
    struct Channel;
    using ChannelPtr = std::shared_ptr<Channel>;

    ChannelPtr channel(int ti) const;
    // Runs one request on the channel for the calling thread; sets the error.
    bool exec(int ti, quint16 opcode, const QByteArray &request, QByteArray *answer,
              bool longTransfer = false);
    // `address`: the RS-485 number to address, -1 for the calling thread's selection.
    bool execOn(const ChannelPtr &ch, quint16 opcode, const QByteArray &request, QByteArray *answer,
                bool longTransfer, int *status = nullptr, int address = -1);
    // The RS-485 number the calling thread addresses (0 off a line).
    int callAddress(const ChannelPtr &ch) const;
    bool fail(int ti, int code) const;
    bool succeed(int ti) const;
    void setError(const ChannelPtr &ch, int code) const;
    bool acquire(const ChannelPtr &ch);
    void release(const ChannelPtr &ch);

    template<typename T>
    bool receiveRecord(int ti, quint16 opcode, T &out, const QByteArray &request = {});
    template<typename T>
    bool sendRecord(int ti, quint16 opcode, const T &value, bool longTransfer = false);
    template<typename... T>
    bool receiveInto(int ti, quint16 opcode, const QByteArray &request, T &...out);
    // Sets one of the channel's settings (DefineIcmp…).
    template<typename T>
    bool setField(int ti, T Channel::*field, T value);

    // A channel's list (Adiciona…, Envia…, Recebe…, Proximo…).
    template<typename T>
    using ListMember = ListBuffer<T> Channel::*;
    template<typename T>
    bool addToList(int ti, ListMember<T> list, const T &item);
    template<typename T>
    bool sendList(int ti, quint16 opcode, ListMember<T> list);
    template<typename T>
    bool receiveList(int ti, quint16 opcode, ListMember<T> list);
    template<typename T>
    bool nextInList(int ti, ListMember<T> list, T &item);

    void onEvent(int ti, const protocol::Frame &frame);
    void onLink(int ti, bool up);
    // `address`: the caller's RS-485 number; the file is read on a library worker.
    void runAfd(ChannelPtr ch, QString path, bool filtered, QDateTime start, Qt::HANDLE owner, int address);
    // Stores the image a backup request answers with in a file.
    bool backup(int ti, quint16 opcode, const QString &arquivo);

    QThread *m_io = nullptr;
    QThreadPool *m_workers = nullptr;
    mutable std::mutex m_mutex;
    QHash<int, ChannelPtr> m_channels;
    int m_nextTi = 0;
    std::function<QStringList()> m_portProvider;
    std::unique_ptr<TemplateStore> m_store;
    int m_erroGeral = 0;
};

} // namespace q9::kernel
