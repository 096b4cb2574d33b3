#include "online/processarequisicao.h"

#include "core/clock.h"
#include "core/errorlog.h"
#include "core/translate.h"
#include "db/tdmmain.h"
#include "online/gravaregistroonline.h"
#include "online/montamensagemdisplay.h"
#include "online/onlinelog.h"
#include "online/onlinewithdrawal.h"
#include "records/linewithdrawal.h"
#include "records/outputfilewriter.h"
#include "device/tthreaddata.h"
#include "kernel/errorcodes.h"
#include "kernel/tkernel.h"

#include <QElapsedTimer>
#include <QSet>

#include <cstdlib>

namespace q9::online {

namespace {

constexpr int kNoFunction = 100;
constexpr int kTurnFlag = 4;
constexpr int kIgnoreFlag = 5;
constexpr qint64 kClockToleranceSeconds = 120;

const QString kClasse = QStringLiteral("TRealTimeProcess");
// Each request of a burst runs inside it; the next request's replaces it.
const QString kRequestSavepoint = QStringLiteral("Q9_PEDIDO");

kernel::SResposta processingFailureAnswer()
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

// The event-log line of a punch that did not reach the database.
std::pair<QString, CorLog> unstoredLine(const records::TMarcacao &punch)
{
    return {core::TranslateFill(QStringLiteral("Falha ao gravar o registro da Matrícula %s"), {punch.MatriculaGravada()}),
            CorLog::Vermelho};
}

kernel::SResposta unavailableAnswer()
{
    return RespostaErro(kernel::RespostaMensagem, QStringLiteral("Banco de Dados"), QStringLiteral("Indisponível"), 2);
}

// Adds the time of its scope to a sum.
class Stopwatch
{
public:
    explicit Stopwatch(std::atomic<qint64> &sum) : m_sum(sum) { m_timer.start(); }
    ~Stopwatch() { m_sum += m_timer.nsecsElapsed(); }
    Stopwatch(const Stopwatch &) = delete;
    Stopwatch &operator=(const Stopwatch &) = delete;

private:
    std::atomic<qint64> &m_sum;
    QElapsedTimer m_timer;
};

// The device waits for an answer: not an event-record device, not a turn report.
bool awaitsAnswer(const device::TThreadData &device, const kernel::SRegistro &request)
{
    return device.configuration.Modelo != kernel::ModeloAfd && request.Flag != kTurnFlag;
}

} // namespace

ProcessaRequisicao::ProcessaRequisicao(kernel::TKernel &kernel, db::TdmMain &dm, db::TdmMain *second,
                                       const core::Clock &clock, DeviceLookup lookup, OptionsSource optionsSource,
                                       OnlineStore &store, OnlineLog &log, OnlineTimings &timings,
                                       std::function<void()> answersBack)
    : m_kernel(kernel), m_clock(clock), m_lookup(std::move(lookup)), m_optionsSource(std::move(optionsSource)),
      m_store(store), m_log(log), m_timings(timings), m_answersBack(std::move(answersBack))
{
    m_lanes.push_back(std::make_unique<Lane>(dm, clock));
    if (second) {
        m_lanes.push_back(std::make_unique<Lane>(*second, clock));
        // A commit that ended lets its files go on the decision thread.
        m_committer = std::make_unique<BurstCommitter>([this] {
            if (m_answersBack)
                m_answersBack();
        });
    }
}

ProcessaRequisicao::~ProcessaRequisicao()
{
    join(true);
    settle(true);
}

int ProcessaRequisicao::runBurst(const NextChannel &next)
{
    const db::Q9OptionsData options = m_optionsSource();
    Burst burst;
    QElapsedTimer started;
    started.start();
    int count = 0;
    const auto committing = [this] { return m_inHand && !m_committer->idle(); };
    while (count == 0 || started.elapsed() < kBurstMs) {
        std::optional<int> threadIndex = next(std::chrono::milliseconds(0), {});
        // Requests that come while the burst before commits join this one,
        // rather than wait for its commit and then for a burst of their own.
        if (!threadIndex && count > 0 && committing())
            threadIndex = next(std::chrono::milliseconds(kBurstMs - started.elapsed()), committing);
        if (!threadIndex)
            break;
        Request p;
        {
            Stopwatch reading(m_timings.readNs);
            if (!read(*threadIndex, options, p))
                continue;
        }
        ++count;
        ++m_timings.requests;
        process(std::move(p), options, burst);
    }
    finish(burst, options, count);
    return count;
}

bool ProcessaRequisicao::read(int threadIndex, const db::Q9OptionsData &options, Request &p)
{
    p.threadIndex = threadIndex;
    if (!m_kernel.LeRequisicao(threadIndex, p.request, p.id))
        return false;
    const QDateTime now = m_clock.now();
    if (options.Sincronizar && std::llabs(p.request.DataHora.secsTo(now)) > kClockToleranceSeconds) {
        // On a shared line the clock set is the requester's, whoever a worker addresses.
        if (p.id.address && !m_kernel.SelecionaNumero485(threadIndex, p.id.address))
            core::LogError(kClasse, QStringLiteral("SelecionaNumero485 failed"),
                           kernel::TKernel::DescricaoErro(m_kernel.UltimoErro(threadIndex)));
        else if (!m_kernel.EnviaDataHora(threadIndex, now))
            core::LogError(kClasse, QStringLiteral("EnviaDataHora failed"),
                           kernel::TKernel::DescricaoErro(m_kernel.UltimoErro(threadIndex)));
        p.request.DataHora = now;
    }
    return p.request.Flag != kIgnoreFlag;
}

void ProcessaRequisicao::process(Request p, const db::Q9OptionsData &options, Burst &burst)
{
    p.device = m_lookup(p.threadIndex, p.request.Endereco);
    p.punch.Registro = p.request;
    if (p.device && p.id.receivedMs != 0 && awaitsAnswer(*p.device, p.request))
        p.deadlineMs = p.id.receivedMs + 1000LL * p.device->configuration.ProcOnlineTimeout;
    if (!p.device) {
        // A device whose channel opened a moment before the program knew it
        // (devices still loading). An answer would make it drop the punch
        // stored nowhere; unanswered, it keeps the punch offline (on/off
        // modes, collected later) or denies it by itself (online only).
        core::LogError(kClasse, QStringLiteral("request from a device not loaded yet, left unanswered"),
                       p.request.Matricula);
        p.unanswered = true;
    } else if (p.deadlineMs != 0 && kernel::OnlineRequestId::clockMs() + kAnswerMarginMs > p.deadlineMs) {
        // Beyond capacity the queue outgrows the devices' time-outs: deciding
        // this one would store a punch the device keeps offline too (on/off
        // modes) or has denied (online only), and delay the requests still in time.
        p.leftToDevice = true;
        p.lines.append({OnlineDecider::TextoEquipamento(*p.device, p.request.Controlador) + QStringLiteral(" - ")
                            + core::TranslateFill(QStringLiteral("Registro da Matrícula: %s"), {p.request.Matricula})
                            + QStringLiteral(" - ")
                            + kernel::TKernel::DescricaoErro(kernel::ErroTempoEsgotado),
                        CorLog::Vermelho});
    } else if (!burst.inTransaction && lane().dm.Lost() && !lane().dm.IsConnected()) {
        // While the database is known to be up, the request's own statements
        // are the probe: a probe per request would cost a transaction each.
        p.answer = unavailableAnswer();
    } else {
        // A running collection of this device yields at its next checkpoint.
        p.device->flags->mayProceed.store(false);
        if (p.device->configuration.FuncsEspec && p.request.Funcao < kNoFunction) {
            QString error;
            p.answer = lane().decider.FuncaoEspecial(p.request.Funcao, p.request.Matricula, &error);
            if (!error.isEmpty()) {
                core::LogError(kClasse, error, p.request.Matricula);
                p.answer = processingFailureAnswer();
            }
        } else {
            prepareDevice(p, options, burst);
            // The person's punch in the burst under commit: decided on it, not
            // on what was committed before it.
            if (m_inHand && m_inHand->badges.contains(p.request.Matricula))
                join(true);
            if (!burst.inTransaction)
                burst.inTransaction = lane().dm.beginShared(db::TransactionMode::KeptStatementsReadCommitted);
            decide(p, options, burst);
            // A row the burst committing meanwhile changed too (the same
            // person, a passage slot): decided again on what that burst stored.
            if (p.conflict && join(true))
                decide(p, options, burst);
        }
    }
    burst.requests.push_back(std::move(p));
}

void ProcessaRequisicao::prepareDevice(const Request &p, const db::Q9OptionsData &options, Burst &burst)
{
    const std::weak_ptr<const device::TThreadData> prepared = m_prepared.value(p.device->code);
    if (!prepared.owner_before(p.device) && !p.device.owner_before(prepared))
        return; // this snapshot was prepared
    // Once per device: what must be committed before its punches are stored
    // inside a burst; when something is missing, outside the burst.
    bool ready = m_store.PreparaEquipamento(lane().dm, *p.device, options);
    if (!ready && burst.inTransaction) {
        finish(burst, options);
        join(true); // the files' states it committed are read next
        ready = m_store.PreparaEquipamento(lane().dm, *p.device, options);
    }
    if (ready)
        m_prepared.insert(p.device->code, p.device);
}

void ProcessaRequisicao::decide(Request &p, const db::Q9OptionsData &options, Burst &burst)
{
    p.decided = true;
    p.conflict = false;
    p.stored = false;
    p.lines.clear();
    p.punch = {};
    p.punch.Registro = p.request;
    auto fail = [&](const QString &error) {
        // A conflict with the burst in commit is decided again once it ends.
        if (!p.conflict || !m_inHand)
            core::LogError(kClasse, error, p.request.Matricula);
        p.answer = processingFailureAnswer();
    };
    Lane &l = lane();
    if (!l.dm.savepoint(kRequestSavepoint))
        return fail(QStringLiteral("no transaction for the online request"));

    const device::TThreadData &device = *p.device;
    QElapsedTimer deciding;
    deciding.start();
    const qint64 readBefore = l.repo.readNs();
    const OnlineOutcome outcome = l.decider.decide(device, options, p.request);
    const qint64 lookups = l.repo.readNs() - readBefore;
    m_timings.lookupNs += lookups;
    m_timings.decisionNs += deciding.nsecsElapsed() - lookups;
    if (!outcome.textoEquipamento.isEmpty())
        logRequest(options, outcome.textoEquipamento, outcome.marcacao, p);
    if (!outcome.ok()) {
        rollBackRequest();
        p.conflict = db::IsWriteConflict(outcome.erro);
        return fail(outcome.erro);
    }

    // A punch that is not stored releases nobody: its savepoint takes back
    // what the decision wrote (auto-registration, passage slot).
    GravacaoOnline stored;
    {
        Stopwatch storing(m_timings.storeNs);
        stored = m_store.GravaRegistroOnline(l.dm, device, options, outcome.marcacao, burst.caches[device.code]);
    }
    if (!stored.ok) {
        p.lines.append(unstoredLine(outcome.marcacao));
        rollBackRequest();
        p.conflict = stored.conflito;
        return fail(stored.erro);
    }
    p.answer = outcome.resposta;
    p.punch = outcome.marcacao;
    p.stored = true;
    p.vaga = outcome.vaga;
    p.presencaAntes = outcome.presencaAntes;
}

void ProcessaRequisicao::rollBackRequest()
{
    lane().dm.rollbackToSavepoint(kRequestSavepoint);
    // A passage slot may be free again.
    lane().repo.forget();
}

QStringList ProcessaRequisicao::outputFiles(Burst &burst, const db::Q9OptionsData &options)
{
    Stopwatch writing(m_timings.textNs);
    QStringList files;
    QSet<int> devices;
    for (const Request &p : burst.requests) {
        if (p.stored && !devices.contains(p.device->code)) {
            devices.insert(p.device->code);
            files << m_store.ArquivosSaida(lane().dm, *p.device, options, burst.caches[p.device->code]);
        }
    }
    files.removeDuplicates();
    return files;
}

void ProcessaRequisicao::writeText(Burst &burst, const db::Q9OptionsData &options, const QStringList &files)
{
    db::TdmMain &dm = lane().dm;
    // All at once, and without waiting: the burst holds rows (a person's
    // presence) that a collection holding one of the files may be waiting
    // for. Each store then takes its own again.
    std::optional<records::OutputFileWriter::Locks> locks;
    if (!files.isEmpty()) {
        if (std::optional<records::OutputFileWriter::Locks> taken = records::OutputFileWriter::instance().tryLock(files))
            locks.emplace(std::move(*taken));
        else
            locks.emplace(decideAgain(burst, options, files));
    }
    Stopwatch writing(m_timings.textNs);
    for (Request &p : burst.requests) {
        if (!p.stored)
            continue;
        GravacaoOnline text{false, QStringLiteral("no transaction for the online request")};
        if (dm.savepoint(kRequestSavepoint)) {
            p.outputFrom = burst.output.count();
            text = m_store.GravaTextoOnline(dm, *p.device, options, p.punch, burst.output,
                                            burst.caches[p.device->code]);
            p.outputTo = burst.output.count();
        }
        if (text.ok)
            continue;
        dm.rollbackToSavepoint(kRequestSavepoint);
        core::LogError(kClasse, text.ocupado ? QStringLiteral("output file busy") : text.erro,
                       p.request.Matricula);
        p.stored = false;
        p.outputTo = p.outputFrom;
        p.lines.append(unstoredLine(p.punch));
        p.answer = processingFailureAnswer();
    }
    // The files' sizes once for the burst. A failure fails the transaction:
    // its commit fails, and nobody is released on lines not counted.
    if (const QList<db::SqlStatement> sizes = burst.output.CommitStatements(); !sizes.isEmpty()) {
        if (const db::ExecResult done = dm.ExecBatch(sizes); !done)
            core::LogError(kClasse, done.error, QString());
    }
}

records::OutputFileWriter::Locks ProcessaRequisicao::decideAgain(Burst &burst, const db::Q9OptionsData &options,
                                                                  const QStringList &files)
{
    db::TdmMain &dm = lane().dm;
    dm.rollback();
    dm.endShared(); // only ends the sharing: nothing is left to commit
    lane().repo.forget();
    burst.caches.clear();
    records::OutputFileWriter::Locks locks = records::OutputFileWriter::instance().lock(files);
    burst.inTransaction = dm.beginShared(db::TransactionMode::KeptStatementsReadCommitted);
    for (Request &p : burst.requests) {
        if (p.decided)
            decide(p, options, burst);
    }
    return locks;
}

void ProcessaRequisicao::finish(Burst &burst, const db::Q9OptionsData &options, std::optional<int> burstSize)
{
    // Read before waiting for the burst before to commit.
    const QStringList files = burst.inTransaction ? outputFiles(burst, options) : QStringList();
    // The burst before has committed: the files' sizes it moved are committed
    // and the files are free for this burst's lines.
    join(true);
    auto ending = std::make_shared<Ending>();
    ending->lane = m_lane;
    ending->burstSize = burstSize;
    if (burst.inTransaction)
        writeText(burst, options, files);
    // Deciding again may have lost the transaction.
    ending->inTransaction = burst.inTransaction;
    if (burst.inTransaction && m_committer)
        ending->detached = lane().dm.detachShared();
    for (const Request &p : burst.requests) {
        if (p.stored)
            ending->badges << p.request.Matricula << p.punch.MatriculaGravada();
    }
    ending->requests = std::move(burst.requests);
    ending->output = std::move(burst.output);
    burst.requests.clear();
    burst.caches.clear();
    burst.inTransaction = false;
    lane().repo.forget();
    if (!ending->detached) {
        commitAndAnswer(*ending);
        conclude(*ending);
        return;
    }
    // The next burst is decided on the other connection meanwhile.
    m_inHand = ending;
    m_lane = (m_lane + 1) % m_lanes.size();
    m_committer->start([this, ending] { commitAndAnswer(*ending); });
}

void ProcessaRequisicao::commitAndAnswer(Ending &e)
{
    if (e.inTransaction) {
        {
            Stopwatch committing(m_timings.commitNs);
            // The burst's lines are on the disk before the sizes that count them commit.
            const bool synced = e.output.sync();
            if (e.detached) {
                if (synced) {
                    e.committed = e.detached.commit(&e.commitError);
                } else {
                    e.detached.rollback();
                    e.commitError = QStringLiteral("fsync");
                }
            } else {
                db::TdmMain &dm = m_lanes[e.lane]->dm;
                if (!synced)
                    dm.rollback();
                const db::ExecResult committed = dm.endShared();
                e.committed = synced && committed;
                e.commitError = synced ? committed.error : QStringLiteral("fsync");
            }
        }
        ++m_timings.commits;
        if (!e.committed) {
            // Nothing of the burst stayed: its lines leave the files and nobody is released.
            e.output.cutBack();
            core::LogError(kClasse, e.commitError, QString());
            for (Request &p : e.requests) {
                if (!p.decided || p.answer.Decisao == kernel::RespostaMensagem)
                    continue;
                p.stored = false;
                p.lines.append(unstoredLine(p.punch));
                p.answer = processingFailureAnswer();
            }
        }
    }
    Stopwatch answering(m_timings.answerNs);
    const bool lost = m_lanes[e.lane]->dm.Lost();
    // Every answer of the burst goes out at once; the next burst is decided
    // while the devices acknowledge them.
    Answering a;
    QList<kernel::TKernel::RespostaOnline> answers;
    a.answerOf.assign(e.requests.size(), -1);
    for (size_t i = 0; i < e.requests.size(); ++i) {
        Request &p = e.requests[i];
        if (p.decided && lost && p.answer.Decisao == kernel::RespostaMensagem)
            p.answer = unavailableAnswer();
        if (awaitedAnswer(p) && !pastDeadline(p)) {
            a.answerOf[i] = answers.size();
            answers.append({p.threadIndex, p.id, p.answer});
        }
        // What a withdrawal takes out of the files once they are let go.
        if (p.stored)
            p.written = e.output.appended(p.outputFrom, p.outputTo);
    }
    a.sent = m_kernel.IniciaRespostas(answers, m_answersBack);
    a.requests = std::move(e.requests);
    a.burstSize = e.burstSize;
    std::lock_guard lock(m_answeringMutex);
    m_answering.push_back(std::move(a));
}

bool ProcessaRequisicao::join(bool wait)
{
    if (!m_inHand || (!wait && !m_committer->idle()))
        return false;
    m_committer->wait();
    conclude(*m_inHand);
    m_inHand.reset();
    return true;
}

void ProcessaRequisicao::conclude(Ending &e)
{
    if (e.detached)
        m_lanes[e.lane]->dm.detachedCommitted(e.committed, e.commitError);
    // On the thread that took the files' locks.
    e.output.committed();
}

QList<int> ProcessaRequisicao::settle(bool wait)
{
    join(wait);
    QList<int> settled;
    std::optional<db::Q9OptionsData> read;
    for (;;) {
        Answering a;
        {
            std::lock_guard lock(m_answeringMutex);
            if (m_answering.empty() || !(wait || m_answering.front().sent->done()))
                break;
            a = std::move(m_answering.front());
            m_answering.pop_front();
        }
        if (!read)
            read = m_optionsSource();
        const db::Q9OptionsData &options = *read;
        if (a.burstSize)
            settled << *a.burstSize;
        const QList<int> sent = a.sent->results();
        Stopwatch answering(m_timings.answerNs);
        std::vector<const Request *> late;
        QStringList left;
        for (size_t i = 0; i < a.requests.size(); ++i) {
            const Request &p = a.requests[i];
            const int result = a.answerOf[i] >= 0 ? sent.value(a.answerOf[i]) : int(kernel::ErroRespostaAtrasada);
            if (!report(p, options, result) && p.stored)
                late.push_back(&p);
            if (p.leftToDevice)
                left << p.request.Matricula;
        }
        m_timings.leftToDevice += left.size();
        if (!left.isEmpty())
            core::LogError(kClasse,
                           QStringLiteral("%1 requests left to their devices, whose time-out had passed").arg(left.size()),
                           left.join(QLatin1Char(' ')));
        if (!late.empty())
            withdraw(late, options);
    }
    return settled;
}

void ProcessaRequisicao::withdraw(const std::vector<const Request *> &late, const db::Q9OptionsData &options)
{
    QList<db::SqlStatement> statements;
    QList<records::OutputAppender::Appended> lines;
    QStringList badges;
    for (const Request *p : late) {
        PunchToWithdraw w;
        w.equip = p->device->code;
        w.marcacao = p->punch;
        w.banco = options.GravaBanco;
        w.vaga = p->vaga;
        w.antes = p->presencaAntes;
        statements << OnlineWithdrawal::statements(w);
        lines << p->written;
        badges << p->punch.MatriculaGravada();
    }
    const auto stays = [&](const QString &why) {
        core::LogError(kClasse, QStringLiteral("late online punches stay: ") + why, badges.join(QLatin1Char(' ')));
    };
    // The burst in commit may hold the same files' sizes.
    join(true);
    db::TdmMain &dm = lane().dm;
    records::LineWithdrawal withdrawal(lines);
    db::TransactionGuard transaction(dm);
    if (!transaction.active())
        return stays(QStringLiteral("no transaction"));
    const std::optional<QList<db::SqlStatement>> files = withdrawal.take(dm);
    if (!files)
        return stays(QStringLiteral("output file not rewritten"));
    statements << *files;
    db::ExecResult done = dm.ExecBatch(statements);
    if (done)
        done = transaction.commit();
    if (!done) {
        withdrawal.restore();
        return stays(done.error);
    }
    m_timings.withdrawn += qint64(late.size());
    core::LogError(kClasse, QStringLiteral("online punches taken back: their answers came after the devices' time-out"),
                   badges.join(QLatin1Char(' ')));
}

bool ProcessaRequisicao::awaitedAnswer(const Request &p)
{
    if (p.unanswered || p.leftToDevice)
        return false;
    // Never for an event-record device, nor for the turn report of a turnstile.
    if (p.device && p.device->configuration.Modelo == kernel::ModeloAfd)
        return false;
    return !(p.device && p.request.Flag == kTurnFlag && p.device->configuration.Catraca);
}

bool ProcessaRequisicao::pastDeadline(const Request &p)
{
    // Past its device's time-out an answer only comes back refused.
    return p.deadlineMs != 0 && kernel::OnlineRequestId::clockMs() >= p.deadlineMs;
}

bool ProcessaRequisicao::report(const Request &p, const db::Q9OptionsData &options, int result)
{
    for (const auto &[text, colour] : p.lines)
        m_log.write(text, colour);
    if (p.unanswered || p.leftToDevice)
        return false;
    bool delivered = true;
    if (awaitedAnswer(p) && result != kernel::ErroNenhum) {
        delivered = result != kernel::ErroRespostaAtrasada;
        if (!delivered)
            m_log.write(kernel::TKernel::DescricaoErro(result), CorLog::Vermelho);
        core::LogError(kClasse, QStringLiteral("EnviaResposta failed"), kernel::TKernel::DescricaoErro(result));
    }
    if (p.device && p.device->configuration.Modelo == kernel::ModeloAfd)
        return true;
    if (options.AdvancedMode && !(p.punch.Catraca && p.request.Flag != 0))
        m_log.write(p.answer.Mensagem, CorLog::Azul);
    return delivered;
}

void ProcessaRequisicao::logRequest(const db::Q9OptionsData &options, const QString &deviceText,
                                    const records::TMarcacao &marcacao, Request &p)
{
    if (!options.AdvancedMode)
        return;
    const kernel::SRegistro &reg = marcacao.Registro;
    const QString badge = marcacao.Substituto ? marcacao.Substituicao : reg.Matricula;
    if (reg.Flag != kTurnFlag) {
        p.lines.append({core::TranslateFill(QStringLiteral("%s - Matrícula %s recebida para processamento"),
                                            {deviceText, badge}),
                         CorLog::Preto});
        return;
    }
    const QString text = marcacao.Catraca ? QStringLiteral("Controle de giro da Matrícula: %s")
                                           : QStringLiteral("Registro da Matrícula: %s");
    const QString direction = reg.Saida ? QStringLiteral("Sentido Saída") : QStringLiteral("Sentido Entrada");
    p.lines.append({deviceText + QStringLiteral(" - ") + core::TranslateFill(text, {badge})
                         + QStringLiteral(" - ") + core::Translate(direction),
                     CorLog::Verde});
}

} // namespace q9::online
