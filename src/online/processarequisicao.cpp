#include "online/processarequisicao.h"

#include "core/clock.h"
#include "core/errorlog.h"
#include "core/translate.h"
#include "db/tdmmain.h"
#include "online/gravaregistroonline.h"
#include "online/montamensagemdisplay.h"
#include "online/onlinelog.h"
#include "device/tthreaddata.h"
#include "kernel/errorcodes.h"
#include "kernel/tkernel.h"

#include <QElapsedTimer>

#include <cstdlib>

namespace q9::online {

namespace {

constexpr int kSemFuncao = 100;
constexpr int kFlagGiro = 4;
constexpr int kFlagIgnorar = 5;
constexpr qint64 kToleranciaRelogioSegundos = 120;

const QString kClasse = QStringLiteral("TRealTimeProcess");
// Each request of a burst runs inside it; the next request's replaces it.
const QString kPontoPedido = QStringLiteral("Q9_PEDIDO");

kernel::SResposta respostaImperfeicao()
{
    kernel::SResposta r;
    r.Decisao = kernel::RespostaMensagem;
    // Already laid out as two display lines.
    r.Mensagem = core::Translate(QStringLiteral("Imperfeicao no  Processamento"))
                     .left(2 * kLinhaDisplay)
                     .leftJustified(2 * kLinhaDisplay, QLatin1Char(' '));
    r.TempoDisplay = 2;
    return r;
}

kernel::SResposta respostaIndisponivel()
{
    return RespostaErro(kernel::RespostaMensagem, QStringLiteral("Banco de Dados"), QStringLiteral("Indisponível"), 2);
}

} // namespace

ProcessaRequisicao::ProcessaRequisicao(kernel::TKernel &kernel, db::TdmMain &dm, const core::Clock &clock,
                                       Localiza localiza, Opcoes opcoes, OnlineStore &store, OnlineLog &log)
    : m_kernel(kernel), m_dm(dm), m_clock(clock), m_localiza(std::move(localiza)),
      m_opcoes(std::move(opcoes)), m_store(store), m_log(log), m_repo(dm), m_decider(m_repo, clock)
{
}

int ProcessaRequisicao::executaLote(const Proxima &proxima)
{
    const db::Q9OptionsData options = m_opcoes();
    Lote lote;
    QElapsedTimer inicio;
    inicio.start();
    int lidos = 0;
    while (lidos == 0 || inicio.elapsed() < kLoteMs) {
        const std::optional<int> threadIndex = proxima();
        if (!threadIndex)
            break;
        Pedido p;
        if (!le(*threadIndex, options, p))
            continue;
        ++lidos;
        processa(std::move(p), options, lote);
    }
    conclui(lote, options);
    return lidos;
}

bool ProcessaRequisicao::le(int threadIndex, const db::Q9OptionsData &options, Pedido &p)
{
    p.threadIndex = threadIndex;
    if (!m_kernel.LeRequisicao(threadIndex, p.request))
        return false;
    const QDateTime agora = m_clock.now();
    if (options.Sincronizar && std::llabs(p.request.DataHora.secsTo(agora)) > kToleranciaRelogioSegundos) {
        if (!m_kernel.EnviaDataHora(threadIndex, agora))
            core::LogError(kClasse, QStringLiteral("EnviaDataHora failed"),
                           kernel::TKernel::DescricaoErro(m_kernel.UltimoErro(threadIndex)));
        p.request.DataHora = agora;
    }
    return p.request.Flag != kFlagIgnorar;
}

void ProcessaRequisicao::processa(Pedido p, const db::Q9OptionsData &options, Lote &lote)
{
    p.device = m_localiza(p.threadIndex, p.request.Endereco);
    p.marcacao.Registro = p.request;
    if (!p.device) {
        p.resposta = RespostaErro(kernel::RespostaMensagem, QStringLiteral("Index Pointer"),
                                  QStringLiteral("not found"), 2);
    } else if (!lote.transacao && m_dm.Lost() && !m_dm.IsConnected()) {
        // While the database is known to be up, the request's own statements
        // are the probe: a probe per request would cost a transaction each.
        p.resposta = respostaIndisponivel();
    } else {
        // A running collection of this device yields at its next checkpoint.
        p.device->flags->mayProceed.store(false);
        if (p.device->configuration.FuncsEspec && p.request.Funcao < kSemFuncao) {
            QString erro;
            p.resposta = m_decider.FuncaoEspecial(p.request.Funcao, p.request.Matricula, &erro);
            if (!erro.isEmpty()) {
                core::LogError(kClasse, erro, p.request.Matricula);
                p.resposta = respostaImperfeicao();
            }
        } else {
            preparaEquipamento(p, options, lote);
            if (!lote.transacao)
                lote.transacao = m_dm.beginShared();
            decide(p, options, lote);
            if (p.ocupado) {
                // A collection holds an output file this request needs while
                // the burst holds others: the burst ends first, so nobody
                // waits on the other, and the request is decided again.
                conclui(lote, options);
                lote.transacao = m_dm.beginShared();
                decide(p, options, lote);
            }
        }
    }
    lote.pedidos.push_back(std::move(p));
}

void ProcessaRequisicao::preparaEquipamento(const Pedido &p, const db::Q9OptionsData &options, Lote &lote)
{
    const std::weak_ptr<const device::TThreadData> feito = m_preparados.value(p.device->code);
    if (!feito.owner_before(p.device) && !p.device.owner_before(feito))
        return; // this snapshot was prepared
    // Once per device: what must be committed before its punches are stored
    // inside a burst; when something is missing, outside the burst.
    bool pronto = m_store.PreparaEquipamento(m_dm, *p.device, options);
    if (!pronto && lote.transacao) {
        conclui(lote, options);
        pronto = m_store.PreparaEquipamento(m_dm, *p.device, options);
    }
    if (pronto)
        m_preparados.insert(p.device->code, p.device);
}

void ProcessaRequisicao::decide(Pedido &p, const db::Q9OptionsData &options, Lote &lote)
{
    p.decidido = true;
    p.ocupado = false;
    p.linhas.clear();
    p.marcacao = {};
    p.marcacao.Registro = p.request;
    auto falha = [&](const QString &erro) {
        core::LogError(kClasse, erro, p.request.Matricula);
        p.resposta = respostaImperfeicao();
    };
    if (!m_dm.savepoint(kPontoPedido))
        return falha(QStringLiteral("no transaction for the online request"));

    const device::TThreadData &device = *p.device;
    const OnlineOutcome outcome = m_decider.decide(device, options, p.request);
    if (!outcome.textoEquipamento.isEmpty())
        logRequisicao(options, outcome.textoEquipamento, outcome.marcacao, p);
    if (!outcome.ok()) {
        m_dm.rollbackToSavepoint(kPontoPedido);
        return falha(outcome.erro);
    }

    // A punch that is not stored releases nobody: its savepoint takes back
    // what the decision wrote (auto-registration, passage slot).
    const GravacaoOnline stored = m_store.GravaRegistroOnline(m_dm, device, options, outcome.marcacao, lote.saida);
    if (stored.ocupado) {
        m_dm.rollbackToSavepoint(kPontoPedido);
        p.ocupado = true;
        return;
    }
    if (!stored.ok) {
        p.linhas.append({core::TranslateFill(QStringLiteral("Falha ao gravar o registro da Matrícula %s"),
                                       {outcome.marcacao.MatriculaGravada()}),
                         CorLog::Vermelho});
        m_dm.rollbackToSavepoint(kPontoPedido);
        return falha(stored.erro);
    }
    p.resposta = outcome.resposta;
    p.marcacao = outcome.marcacao;
}

void ProcessaRequisicao::conclui(Lote &lote, const db::Q9OptionsData &options)
{
    if (lote.transacao) {
        // The burst's lines are on the disk before the sizes that count them commit.
        if (!lote.saida.sync())
            m_dm.rollback();
        const db::ExecResult committed = m_dm.endShared();
        if (committed) {
            lote.saida.committed();
        } else {
            // Nothing of the burst stayed: its lines leave the files and nobody is released.
            lote.saida.undo();
            core::LogError(kClasse, committed.error, QString());
            for (Pedido &p : lote.pedidos) {
                if (!p.decidido || p.resposta.Decisao == kernel::RespostaMensagem)
                    continue;
                p.linhas.append({core::TranslateFill(QStringLiteral("Falha ao gravar o registro da Matrícula %s"),
                                               {p.marcacao.MatriculaGravada()}),
                                 CorLog::Vermelho});
                p.resposta = respostaImperfeicao();
            }
        }
    }
    const bool perdido = m_dm.Lost();
    for (Pedido &p : lote.pedidos) {
        if (p.decidido && perdido && p.resposta.Decisao == kernel::RespostaMensagem)
            p.resposta = respostaIndisponivel();
        responde(p, options);
    }
    lote.pedidos.clear();
    lote.transacao = false;
}

void ProcessaRequisicao::responde(const Pedido &p, const db::Q9OptionsData &options)
{
    for (const auto &[texto, cor] : p.linhas)
        m_log.escreve(texto, cor);
    // The answer: never for an event-record device, nor for the turn report of a turnstile.
    if (p.device && p.device->configuration.Modelo == kernel::ModeloAfd)
        return;
    if (!(p.device && p.request.Flag == kFlagGiro && p.device->configuration.Catraca)) {
        if (!m_kernel.EnviaResposta(p.threadIndex, p.resposta)) {
            const int code = m_kernel.UltimoErro(p.threadIndex);
            if (code == kernel::ErroRespostaAtrasada)
                m_log.escreve(kernel::TKernel::DescricaoErro(code), CorLog::Vermelho);
            core::LogError(kClasse, QStringLiteral("EnviaResposta failed"), kernel::TKernel::DescricaoErro(code));
        }
    }
    if (options.AdvancedMode && !(p.marcacao.Catraca && p.request.Flag != 0))
        m_log.escreve(p.resposta.Mensagem, CorLog::Azul);
}

void ProcessaRequisicao::logRequisicao(const db::Q9OptionsData &options, const QString &textoEquipamento,
                                       const records::TMarcacao &marcacao, Pedido &p)
{
    if (!options.AdvancedMode)
        return;
    const kernel::SRegistro &reg = marcacao.Registro;
    const QString cracha = marcacao.Substituto ? marcacao.Substituicao : reg.Matricula;
    if (reg.Flag != kFlagGiro) {
        p.linhas.append({core::TranslateFill(QStringLiteral("%s - Matrícula %s recebida para processamento"),
                                       {textoEquipamento, cracha}),
                         CorLog::Preto});
        return;
    }
    const QString texto = marcacao.Catraca ? QStringLiteral("Controle de giro da Matrícula: %s")
                                           : QStringLiteral("Registro da Matrícula: %s");
    const QString sentido = reg.Saida ? QStringLiteral("Sentido Saída") : QStringLiteral("Sentido Entrada");
    p.linhas.append({textoEquipamento + QStringLiteral(" - ") + core::TranslateFill(texto, {cracha})
                         + QStringLiteral(" - ") + core::Translate(sentido),
                     CorLog::Verde});
}

} // namespace q9::online
