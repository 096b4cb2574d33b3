/*
 * Takes one online request from a kernel channel through to its answer. The device clock is reset
 * first if it has drifted, then the request is either dropped, answered with an error, sent to the
 * decider's special function, or decided and stored. decide() commits the decision's writes in one
 * transaction and stores the punch in a separate one, giving the passage slot back when storing
 * fails. executa() then answers the device, except for event-record devices and turnstile turn
 * reports, and writes the advanced-mode log lines.
 */
#include "device/processarequisicao.h"

#include "core/clock.h"
#include "core/errorlog.h"
#include "core/translate.h"
#include "db/tdmmain.h"
#include "device/gravaregistroonline.h"
#include "device/montamensagemdisplay.h"
#include "device/onlinelog.h"
#include "device/tthreaddata.h"
#include "kernel/errorcodes.h"
#include "kernel/tkernel.h"

#include <cstdlib>

namespace q9::device {

namespace {

// Function codes below this value go to the special-function path, but only when the device has
// FuncsEspec set.
constexpr int kSemFuncao = 100;
constexpr int kFlagGiro = 4;
constexpr int kFlagIgnorar = 5;
// The gap is checked in both directions. With Sincronizar on, a device 130 s off gets the server
// time sent to it, while one 100 s off is left alone.
constexpr qint64 kToleranciaRelogioSegundos = 120;

const QString kClasse = QStringLiteral("TRealTimeProcess");

// The text is cut or padded to exactly 2 * kLinhaDisplay characters so that it fills both display
// lines, and TempoDisplay is 2.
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

// The answer sent to the device, together with the punch record that the answer and the log refer
// to.
struct ProcessaRequisicao::Resultado
{
    kernel::SResposta resposta;
    records::TMarcacao marcacao;
};

ProcessaRequisicao::ProcessaRequisicao(kernel::TKernel &kernel, db::TdmMain &dm, const core::Clock &clock,
                                       Localiza localiza, Opcoes opcoes, OnlineStore &store, OnlineLog &log)
    : m_kernel(kernel), m_dm(dm), m_clock(clock), m_localiza(std::move(localiza)),
      m_opcoes(std::move(opcoes)), m_store(store), m_log(log), m_repo(dm), m_decider(m_repo, clock)
{
}

bool ProcessaRequisicao::executa(int threadIndex)
{
    kernel::SRegistro request;
    if (!m_kernel.LeRequisicao(threadIndex, request))
        return false;
    const db::Q9OptionsData options = m_opcoes();

    const QDateTime agora = m_clock.now();
    // secsTo is signed, and llabs makes both leads and lags count.
    if (options.Sincronizar && std::llabs(request.DataHora.secsTo(agora)) > kToleranciaRelogioSegundos) {
        if (!m_kernel.EnviaDataHora(threadIndex, agora))
            core::LogError(kClasse, QStringLiteral("EnviaDataHora failed"),
                           kernel::TKernel::DescricaoErro(m_kernel.UltimoErro(threadIndex)));
        // The request keeps the corrected time even if sending it to the device failed, so the
        // punch is decided and stored at server time.
        request.DataHora = agora;
    }
    // Requests with this flag are dropped after the clock check: no answer is sent and nothing is
    // logged.
    if (request.Flag == kFlagIgnorar)
        return true;

    const std::shared_ptr<const TThreadData> device = m_localiza(threadIndex, request.Endereco);
    Resultado r;
    r.marcacao.Registro = request;
    // Without a device there is no decision, but an answer is still sent below, because the
    // event-record and turn-report checks both need a device.
    if (!device) {
        r.resposta = RespostaErro(kernel::RespostaMensagem, QStringLiteral("Index Pointer"),
                                  QStringLiteral("not found"), 2);
    } else if (m_dm.Lost() && !m_dm.IsConnected()) {
        // While the database is known to be up, the request's own statements
        // are the probe: a probe per request would cost a transaction each.
        r.resposta = respostaIndisponivel();
    } else {
        // A running collection of this device yields at its next checkpoint.
        device->flags->mayProceed.store(false);
        if (device->configuration.FuncsEspec && request.Funcao < kSemFuncao) {
            QString erro;
            // A non-empty error replaces whatever the decider answered.
            r.resposta = m_decider.FuncaoEspecial(request.Funcao, request.Matricula, &erro);
            if (!erro.isEmpty()) {
                core::LogError(kClasse, erro, request.Matricula);
                r.resposta = respostaImperfeicao();
            }
        } else {
            // The decision's writes (passage slot, auto-registration) and the
            // stored punch commit together, in one transaction: each
            // transaction start and commit is a synchronous disk write.
            const bool shared = m_dm.beginShared();
            r = decide(*device, options, request);
            if (shared) {
                const db::ExecResult committed = m_dm.endShared();
                // A commit failure overrides only answers that release someone. A message answer
                // is sent unchanged.
                if (!committed && r.resposta.Decisao != kernel::RespostaMensagem) {
                    // Nothing of the request stayed: nobody is released.
                    core::LogError(kClasse, committed.error, request.Matricula);
                    m_log.escreve(PreencheTexto(core::Translate(QStringLiteral("Falha ao gravar o registro da Matrícula %s")),
                                                {r.marcacao.MatriculaGravada()}),
                                  CorLog::Vermelho);
                    r.resposta = respostaImperfeicao();
                }
            }
            // If the connection was lost while processing, the message is replaced by the
            // database-unavailable answer.
            if (r.resposta.Decisao == kernel::RespostaMensagem && m_dm.Lost())
                r.resposta = respostaIndisponivel();
        }
    }

    // The answer: never for an event-record device, nor for the turn report of a turnstile.
    if (device && device->configuration.Modelo == kernel::ModeloAfd)
        return true;
    // A turnstile's turn report gets no answer. A request with no device still gets the "Index
    // Pointer" error.
    if (!(device && request.Flag == kFlagGiro && device->configuration.Catraca)) {
        if (!m_kernel.EnviaResposta(threadIndex, r.resposta)) {
            const int code = m_kernel.UltimoErro(threadIndex);
            // A late answer is also shown in the event log. All other send errors go only to the
            // error log.
            if (code == kernel::ErroRespostaAtrasada)
                m_log.escreve(kernel::TKernel::DescricaoErro(code), CorLog::Vermelho);
            core::LogError(kClasse, QStringLiteral("EnviaResposta failed"), kernel::TKernel::DescricaoErro(code));
        }
    }
    // In advanced mode the answer text is echoed, except for turnstile punches whose flag is not
    // zero.
    if (options.AdvancedMode && !(r.marcacao.Catraca && request.Flag != 0))
        m_log.escreve(r.resposta.Mensagem, CorLog::Azul);
    return true;
}

// Runs the decider and commits its writes, then stores the punch separately. Any failure yields
// the Imperfeicao answer and logs the error.
ProcessaRequisicao::Resultado ProcessaRequisicao::decide(const TThreadData &device,
                                                         const db::Q9OptionsData &options,
                                                         const kernel::SRegistro &request)
{
    Resultado r;
    r.marcacao.Registro = request;
    // r keeps the raw request as its punch until the end, so a failure never reports the decider's
    // punch.
    auto falha = [&](const QString &erro) {
        core::LogError(kClasse, erro, request.Matricula);
        r.resposta = respostaImperfeicao();
        return r;
    };

    // What the decision writes (auto-registration, passage slot) commits
    // together or not at all.
    OnlineOutcome outcome;
    {
        db::TransactionGuard transaction(m_dm);
        if (!transaction.active())
            return falha(QStringLiteral("no transaction for the online request"));
        outcome = m_decider.decide(device, options, request);
        // The request line is logged before checking the outcome, so failed decisions still show
        // in the advanced log.
        if (!outcome.textoEquipamento.isEmpty())
            logRequisicao(options, outcome.textoEquipamento, outcome.marcacao);
        if (!outcome.ok())
            return falha(outcome.erro);
        const db::ExecResult committed = transaction.commit();
        if (!committed)
            return falha(committed.error);
    }

    // The record persistence commits in a transaction of its own. A punch
    // that is not stored releases nobody and gives its passage slot back.
    const GravacaoOnline stored = m_store.GravaRegistroOnline(m_dm, device, options, outcome.marcacao);
    if (!stored.ok) {
        m_log.escreve(PreencheTexto(core::Translate(QStringLiteral("Falha ao gravar o registro da Matrícula %s")),
                                    {outcome.marcacao.MatriculaGravada()}),
                      CorLog::Vermelho);
        // A vaga of 0 means the decision took no passage slot.
        if (outcome.vaga != 0) {
            const db::ExecResult back = m_repo.devolveVaga(outcome.vaga, outcome.vagaPessoa, outcome.vagaMomento);
            if (!back)
                core::LogError(kClasse, back.error, QStringLiteral("KV33 %1").arg(outcome.vaga));
        }
        return falha(stored.erro);
    }
    r.resposta = outcome.resposta;
    r.marcacao = outcome.marcacao;
    return r;
}

// Only writes in advanced mode. A substitute's punch shows the substitute badge instead of the
// request's Matricula.
void ProcessaRequisicao::logRequisicao(const db::Q9OptionsData &options, const QString &textoEquipamento,
                                       const records::TMarcacao &marcacao)
{
    if (!options.AdvancedMode)
        return;
    const kernel::SRegistro &reg = marcacao.Registro;
    const QString cracha = marcacao.Substituto ? marcacao.Substituicao : reg.Matricula;
    // Ordinary requests get a black "received" line. Turn reports get a green line with the
    // turnstile or punch wording and the direction.
    if (reg.Flag != kFlagGiro) {
        m_log.escreve(PreencheTexto(core::Translate(QStringLiteral("%s - Matrícula %s recebida para processamento")),
                               {textoEquipamento, cracha}),
                      CorLog::Preto);
        return;
    }
    const QString texto = marcacao.Catraca ? QStringLiteral("Controle de giro da Matrícula: %s")
                                           : QStringLiteral("Registro da Matrícula: %s");
    const QString sentido = reg.Saida ? QStringLiteral("Sentido Saída") : QStringLiteral("Sentido Entrada");
    m_log.escreve(textoEquipamento + QStringLiteral(" - ")
                      + PreencheTexto(core::Translate(texto), {cracha}) + QStringLiteral(" - ")
                      + core::Translate(sentido),
                  CorLog::Verde);
}

} // namespace q9::device
