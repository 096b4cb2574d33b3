/*
 * The model behind the fingerprint maintenance window of one device. It keeps two lists: the
 * database templates of the chosen company group (m_banco) and the users on the device
 * (m_equipamento). It sends, receives, deletes, backs up, imports and exports between them. Every
 * worker action goes through executa, which allows one step at a time, snapshots the device
 * record, and runs the work on the operation pool with a shared Job. The worker reports back
 * through queued posts that are dropped once the model is destroyed. A completion callback then
 * applies the Job's results on this thread, and a failed transfer leaves a follow-up KV39 row for
 * the scheduler sink.
 */
#include "biometrics/fingerprintmaintenance.h"

#include "biometrics/agendabiometriastore.h"
#include "biometrics/biometrictexts.h"
#include "biometrics/templatetransfer.h"
#include "core/clock.h"
#include "core/errorlog.h"
#include "core/notifier.h"
#include "core/translate.h"
#include "device/deviceregistry.h"
#include "kernel/errorcodes.h"
#include "kernel/tkernel.h"
#include "operations/operationpool.h"
#include "operations/progressmanager.h"

#include <QSet>
#include <algorithm>
#include <optional>

namespace q9::biometrics {

using core::Translate;
using core::TranslateFill;

namespace {

// The %s is the device description from the registry record, filled by titulo.
const QString kTitulo = QStringLiteral("Manutenção de Digitais - [%s]");
const QString kSemEmpresa = QStringLiteral("Sem Empresa");
const QString kTodos = QStringLiteral("Todos");
const QString kVerificandoCapacidade = QStringLiteral("Verificando capacidade de listagem...");
const QString kFalhaCapacidade = QStringLiteral("Não foi possivel definir a capacidade de listagem");
const QString kEquipamento = QStringLiteral("Equipamento");
// The %d is the free user count the device reported, filled by espaco.
const QString kEspacoLivre = QStringLiteral("Equipamento (Espaço livre para %d usuários)");
const QString kMemoriaLotada = QStringLiteral("Equipamento (Memória lotada)");
const QString kEspacoNaoInformado = QStringLiteral("Equipamento (Não informou o espaço livre)");
const QString kVerificandoQuantidade = QStringLiteral("Verificando quantidade de usuários");
const QString kEnviarTodos = QStringLiteral("Deseja enviar todos os usuários?");
const QString kEnviarGrupo = QStringLiteral("Deseja apresentar os funcionários deste grupo e enviá-los?");
const QString kNenhumaSelecionada = QStringLiteral("Nenhuma digital selecionada");
const QString kAtualizarData = QStringLiteral("Deseja atualizar a data e hora das digitais recebidas?");
const QString kExcluirDoBackup = QStringLiteral("Deseja realmente excluir as digitais selecionadas do backup?");
const QString kPreparandoSql = QStringLiteral("Preparando SQL...");
const QString kExecutando = QStringLiteral("Executando %d de %d");
const QString kConcluido = QStringLiteral("Concluído");
const QString kNenhumUsuarioSelecionado = QStringLiteral("Nenhum usuário selecionado.");
const QString kExcluirTodas = QStringLiteral("Deseja realmente excluir todas as digitais?");
const QString kExcluirSelecionadas = QStringLiteral("Deseja realmente excluir as digitais selecionadas?");
const QString kDemora = QStringLiteral("A operação pode levar mais de 3 minutos.");
const QString kApagandoTodos = QStringLiteral("Apagando todos os usuários");
const QString kApagando = QStringLiteral("Apagando %d de %d usuarios selecionados");
const QString kExcluidas = QStringLiteral("Digitais excluídas com sucesso");
const QString kBackupDesnecessario = QStringLiteral("Este comando não é necessário para este tipo de biometria");
const QString kRecebendoBackup = QStringLiteral("Recebendo %d de %d digitais selecionadas.");
const QString kCancelarProcesso = QStringLiteral("Deseja realmente cancelar o processo?");

// carregaEquipamento reads the user count up to this many times before giving up.
constexpr int kTentativasQuantidade = 5;
// The follow-up row is set this far ahead. For example, a failure at 10:15:30 stores a row at
// 10:17:30 and logs "10:17".
constexpr int kAdiamentoSegundos = 120;

bool yes(const QString &text, core::BoxKind kind)
{
    // Only the Yes button counts. Closing the box or any other answer is treated as no.
    return core::fncMensagem(text, kind) == core::BoxButton::Yes;
}

QString number(qsizetype n)
{
    return QString::number(n);
}

// Registrations from `from` on, each once, in list order.
template<typename List, typename Of>
QStringList matriculasDesde(const List &list, qsizetype from, Of of)
{
    QStringList out;
    QSet<QString> seen;
    // A negative start is treated as 0. For example, registrations [A, B, A, C] from 1 give [B, A,
    // C], and a start of 4 or more gives an empty list.
    for (qsizetype i = qMax<qsizetype>(0, from); i < list.size(); ++i) {
        const QString m = of(list.at(i));
        if (!seen.contains(m)) {
            seen.insert(m);
            out << m;
        }
    }
    return out;
}

} // namespace

// Forwards the library's byte progress of this device to the model.
class FingerprintMaintenance::ByteProgress : public operations::ProgressTarget
{
public:
    explicit ByteProgress(FingerprintMaintenance &model) : ProgressTarget(&model), m_model(model) {}
    // The last two progress arguments are ignored. Only the byte counts go out, through the
    // model's bytes signal.
    void Progresso(int bytes, int bytesMax, int, int) override { Q_EMIT m_model.bytes(bytes, bytesMax); }

private:
    FingerprintMaintenance &m_model;
};

// What one worker step reports while it runs and hands back at its end.
struct FingerprintMaintenance::Job
{
    using Post = std::function<void(std::function<void(FingerprintMaintenance &)>)>;
    // Queues a call onto the model's thread. The call is dropped if the model is gone, either when
    // posting or when the queued call runs.
    Post post;
    kernel::TKernel *kernel = nullptr;
    device::TThreadData device;
    std::shared_ptr<std::atomic<bool>> cancel;
    std::chrono::milliseconds retryDelay{1000};
    RetryFiles files;
    const core::Clock *clock = nullptr;

    // Emitted as the model's status on completion, unless it is empty.
    QString fim;                                  // the last status
    // Set only by espaco. On completion it replaces the device caption shown in the window.
    std::optional<QString> tituloEquipamento;
    // Left unset when loading fails, so carregaGrupo's completion keeps the current list.
    std::optional<QList<StoredTemplate>> banco;
    std::optional<QList<DeviceFingerprint>> equipamento;
    QList<int> removidos;                         // database rows deleted
    QSet<QString> apagados;                       // registrations deleted on the device
    // True only when the free space was read and was too small. An unreadable space also fails,
    // but without the box.
    bool semEspaco = false;
    // The follow-up row falhaDe stored. It is handed to the scheduler sink on completion, if that
    // sink has an added callback.
    std::optional<AgendaBiometriaRow> retry;
    TemplateImport importacao;

    void status(const QString &shown) const
    {
        post([shown](FingerprintMaintenance &m) { Q_EMIT m.status(shown); });
    }
    void progresso(int done, int total) const
    {
        post([done, total](FingerprintMaintenance &m) { Q_EMIT m.progresso(done, total); });
    }
    // Shorthand for the device's channel index that every kernel call of a step takes.
    int ti() const { return device.threadIndex; }
    // An RS-485 device shares its line: its number is chosen before each step.
    bool inicia() const
    {
        // When the 485 number cannot be selected, IniciaOperacao is never called.
        return (device.commType != kernel::ComSerial485 || kernel->SelecionaNumero485(ti(), device.number))
               && kernel->IniciaOperacao(ti());
    }
    // The closures capture the Job's address, so the reporter is only valid while the Job lives.
    // The worker closure keeps the Job alive through its shared pointer. Log lines are shown as
    // plain status, and corrupt-template notices are both logged and shown as a warning balloon.
    TransferReporter reporter() const
    {
        TransferReporter r;
        r.status = [this](const QString &shown) { status(shown); };
        r.log = [this](const BioLogLine &line) { status(line.text); };
        r.progress = [this](int done, int total) { progresso(done, total); };
        r.corrupt = [this](const QString &shown) {
            core::LogText(shown);
            post([shown](FingerprintMaintenance &) {
                core::Notifier::instance().showBalloon(QString(), shown, core::BalloonKind::Warning, 20);
            });
        };
        return r;
    }
};

FingerprintMaintenance::FingerprintMaintenance(operations::DeviceAccess access, int deviceCode,
                                               const core::Clock &clock, RetryFiles files, ScheduleSink scheduler,
                                               QObject *parent)
    : QObject(parent), m_access(access), m_code(deviceCode), m_clock(clock), m_files(std::move(files)),
      m_scheduler(std::move(scheduler)),
      m_self(std::make_shared<std::atomic<FingerprintMaintenance *>>(this))
{
    // A device unknown to the registry still gets a record built from its code, so titulo and
    // executa have something to use.
    const std::optional<device::TThreadData> rec = m_access.registry.snapshot(m_code);
    m_device = rec ? *rec : device::TThreadData(m_code);
    m_tituloEquipamento = Translate(kEquipamento);
}

// Clearing the shared pointer makes every pending post and queued call find null and do nothing.
// The progress target is cleared only if it is still this model's, so another model that took over
// the device keeps its own target.
FingerprintMaintenance::~FingerprintMaintenance()
{
    *m_self = nullptr;
    if (m_progressManager && m_progressManager->target(m_code) == m_byteProgress)
        m_progressManager->clearTarget(m_code);
}

// One ByteProgress is created on the first non-null manager and reused after that. A null manager
// is only remembered and changes no target.
void FingerprintMaintenance::setProgressManager(operations::TProgressManager *manager)
{
    m_progressManager = manager;
    if (!manager)
        return;
    if (!m_byteProgress)
        m_byteProgress = new ByteProgress(*this);
    manager->setTarget(m_code, m_byteProgress);
}

QString FingerprintMaintenance::titulo() const
{
    return TranslateFill(kTitulo, {m_device.description});
}

QList<QPair<int, QString>> FingerprintMaintenance::grupos()
{
    // Group 0 stands for no company and -1 for all. When reading the companies fails, only these
    // two entries are listed.
    QList<QPair<int, QString>> out{{0, Translate(kSemEmpresa)}, {-1, Translate(kTodos)}};
    TemplateRepository repo(m_access.dm);
    const auto companies = repo.companies();
    if (companies)
        out << companies.value;
    return out;
}

void FingerprintMaintenance::inicia()
{
    m_ocupado = true;
    // The cancel flag is reset so that a cancel from the previous step does not stop the new one.
    m_cancel->store(false);
    Q_EMIT ocupadoMudou(true);
}

void FingerprintMaintenance::termina()
{
    m_ocupado = false;
    Q_EMIT ocupadoMudou(false);
}

void FingerprintMaintenance::executa(std::function<void(db::TdmMain &, Job &)> work, std::function<void(Job &)> done)
{
    // A request made while a step runs is dropped, not queued.
    if (m_ocupado)
        return;
    // The record as it is now: a reconnect may have given it another channel.
    if (const std::optional<device::TThreadData> rec = m_access.registry.snapshot(m_code))
        m_device = *rec;
    inicia();
    auto job = std::make_shared<Job>();
    const std::shared_ptr<std::atomic<FingerprintMaintenance *>> self = m_self;
    job->post = [self](std::function<void(FingerprintMaintenance &)> fn) {
        if (FingerprintMaintenance *m = self->load())
            QMetaObject::invokeMethod(m, [self, fn] {
                if (FingerprintMaintenance *alive = self->load())
                    fn(*alive);
            }, Qt::QueuedConnection);
    };
    job->kernel = &m_access.kernel;
    job->device = m_device;
    job->cancel = m_cancel;
    job->retryDelay = m_retryDelay;
    job->files = m_files;
    job->clock = &m_clock;
    // The completion closure captures this and is given this as context. The Job outlives both
    // closures because each holds a shared pointer to it.
    m_access.pool.enqueue(operations::OperationPool::chave(m_code, m_device.threadIndex),
                          [job, work = std::move(work)](db::TdmMain &dm) { work(dm, *job); }, this,
                          [this, job, done = std::move(done)] {
                              if (job->tituloEquipamento) {
                                  m_tituloEquipamento = *job->tituloEquipamento;
                                  Q_EMIT tituloEquipamentoMudou(m_tituloEquipamento);
                              }
                              if (job->retry && m_scheduler.added)
                                  m_scheduler.added(*job->retry);
                              // The busy flag is cleared before done runs, so done can start
                              // another step through executa, as receive and backup do with
                              // carregaGrupo.
                              termina();
                              if (!job->fim.isEmpty())
                                  Q_EMIT status(job->fim);
                              done(*job); // may start the next step
                          });
}

void FingerprintMaintenance::espaco(Job &job)
{
    // Only devices of biometric type 3 report free space. For the others the device caption is
    // left unchanged.
    if (job.device.configuration.Biometria != 3)
        return;
    int livre = 0;
    if (!job.kernel->EspacoDisponivelBio(job.ti(), livre))
        job.tituloEquipamento = Translate(kEspacoNaoInformado);
    else if (livre == 0)
        job.tituloEquipamento = Translate(kMemoriaLotada);
    else
        job.tituloEquipamento = TranslateFill(kEspacoLivre, {number(livre)});
}

void FingerprintMaintenance::falhaDe(const QStringList &matriculas, int direction, Job &job, db::TdmMain &dm)
{
    // The step counts as failed even when there is nothing to retry.
    job.fim = Translate(texts::kFalhaOperacao);
    if (matriculas.isEmpty())
        return;
    AgendaBiometriaStore store(dm, job.files);
    // QTime wraps at midnight, so a failure at 23:59:00 schedules 00:01:00.
    const QTime at = job.clock->now().time().addSecs(kAdiamentoSegundos);
    // Direction 1 is used for sends and 0 for receives, and the same value picks the log text
    // below. When the row cannot be stored, the failure is logged and no retry reaches the
    // scheduler.
    const auto row = store.insertFollowUp(job.device.code, at, kProgressoArquivo, direction, matriculas);
    if (!row) {
        core::LogError(QStringLiteral("FingerprintMaintenance"), QStringLiteral("retry not stored"), row.error);
        return;
    }
    job.retry = row.value;
    core::LogText(Translate(direction == 1 ? texts::kReagendadoEnvio : texts::kReagendadoRecebimento)
                  + at.toString(QStringLiteral("hh:mm")));
}

void FingerprintMaintenance::conclui(bool cancelled, const QStringList &pending, int direction, Job &job,
                                     db::TdmMain &dm)
{
    // Cancellation takes precedence over pending registrations, so a cancelled transfer never
    // schedules a retry.
    if (cancelled)
        job.fim = Translate(texts::kAbortado);
    else if (!pending.isEmpty())
        falhaDe(pending, direction, job, dm);
    else
        job.fim = Translate(texts::kConcluidoExcl);
}

void FingerprintMaintenance::abre()
{
    executa(
        [](db::TdmMain &, Job &job) {
            if (!job.inicia()) {
                job.fim = Translate(kFalhaCapacidade);
                return;
            }
            job.status(Translate(kVerificandoCapacidade));
            // kCapacidadeLista is also the limit carregaEquipamento uses to refuse listing a
            // device.
            if (!job.kernel->DefineCapacidadeLista(job.ti(), kCapacidadeLista))
                job.fim = Translate(kFalhaCapacidade);
            job.kernel->FinalizaOperacao(job.ti());
        },
        [](Job &) {});
}

void FingerprintMaintenance::carregaGrupo(int empresa)
{
    // The group is stored before executa. A reload that was dropped because a step was running
    // still sets the group later reloads use.
    m_grupo = empresa;
    executa(
        [empresa](db::TdmMain &dm, Job &job) {
            TemplateRepository repo(dm);
            // The placeholder registration is never a person.
            if (!repo.removeEmptyRegistration()) {
                job.fim = Translate(texts::kFalhaOperacao);
                return;
            }
            // Only templates of the device's biometric type in the chosen group are loaded.
            const auto rows = repo.ofType(job.device.configuration.Biometria, empresa);
            if (!rows) {
                job.fim = Translate(texts::kFalhaOperacao);
                return;
            }
            job.banco = rows.value;
            job.fim = TranslateFill(texts::kCarregadas, {number(rows.value.size())});
        },
        [this](Job &job) {
            if (!job.banco)
                return;
            m_banco = *job.banco;
            Q_EMIT bancoMudou();
        });
}

void FingerprintMaintenance::carregaEquipamento()
{
    executa(
        [](db::TdmMain &dm, Job &job) {
            // Starts empty so that any failure leaves an empty device list in the window on
            // completion.
            job.equipamento = QList<DeviceFingerprint>();
            if (!job.inicia()) {
                job.fim = Translate(texts::kFalhaOperacao);
                job.kernel->FinalizaOperacao(job.ti());
                return;
            }
            espaco(job);
            job.status(Translate(kVerificandoQuantidade));
            int quantidade = 0;
            bool lida = false;
            for (int i = 0; i < kTentativasQuantidade && !lida; ++i)
                lida = job.kernel->QuantidadeUsuariosBio(job.ti(), quantidade);
            if (!lida) {
                // A count that could not be read after all attempts fails the step before anything
                // is listed.
                job.fim = Translate(texts::kFalhaOperacao);
            } else if (quantidade == 0 || quantidade >= kCapacidadeLista) {
                // None, or more than the window may list: nothing is listed.
                job.fim = Translate(texts::kNenhumUsuario);
            } else {
                TemplateRepository repo(dm);
                TemplateTransfer transfer(*job.kernel, repo, job.reporter());
                const auto users = transfer.listUsers(job.ti());
                if (!users) {
                    job.fim = Translate(texts::kFalhaOperacao);
                } else {
                    const QHash<QString, QString> nomes = repo.ownerNames();
                    // A registration with no known owner gets an empty name.
                    for (const kernel::SUsuarioBioEx &u : *users)
                        job.equipamento->append({u, nomes.value(u.Matricula)});
                    job.fim = Translate(users->isEmpty() ? texts::kNenhumUsuario : texts::kConcluidoExcl);
                }
            }
            job.kernel->FinalizaOperacao(job.ti());
        },
        [this](Job &job) {
            m_equipamento = job.equipamento.value_or(QList<DeviceFingerprint>());
            Q_EMIT equipamentoMudou();
        });
}

void FingerprintMaintenance::envia(QList<int> rows, bool grupoSelecionado)
{
    // Nothing is sent while busy or while no database list is loaded.
    if (m_ocupado || m_banco.isEmpty())
        return;
    // No selection means the whole list. The user must confirm, and the window is told that every
    // row is now selected.
    if (rows.isEmpty()) {
        if (!yes(grupoSelecionado ? kEnviarGrupo : kEnviarTodos, core::BoxKind::InfoYesNo))
            return;
        for (int i = 0; i < m_banco.size(); ++i)
            rows << i;
        Q_EMIT todosSelecionados();
    }
    // Sorting keeps the send order equal to the list order. Rows out of range are dropped, and
    // linhas stays parallel to selected.
    std::sort(rows.begin(), rows.end());
    QList<StoredTemplate> selected;
    QList<int> linhas;
    for (int row : rows) {
        if (row >= 0 && row < m_banco.size()) {
            selected << m_banco.at(row);
            linhas << row;
        }
    }
    executa(
        [selected, linhas](db::TdmMain &dm, Job &job) {
            auto rest = [&](qsizetype from) {
                return matriculasDesde(selected, from, [](const StoredTemplate &t) { return t.Matricula; });
            };
            if (!job.inicia()) {
                falhaDe(rest(0), 1, job, dm);
                job.kernel->FinalizaOperacao(job.ti());
                return;
            }
            const int tipo = job.device.configuration.Biometria;
            if (tipo == 3) {
                int livre = 0;
                const bool lido = job.kernel->EspacoDisponivelBio(job.ti(), livre);
                // For example, 3 free places and 5 templates selected fail at once: every selected
                // registration is rescheduled and the box is shown on completion.
                if (!lido || livre < selected.size()) {
                    job.semEspaco = lido;
                    falhaDe(rest(0), 1, job, dm);
                    job.kernel->FinalizaOperacao(job.ti());
                    return;
                }
            }
            TemplateRepository repo(dm);
            TransferReporter reporter = job.reporter();
            // The list follows the template being sent.
            reporter.progress = [&job, linhas](int done, int total) {
                job.progresso(done, total);
                if (done < linhas.size())
                    job.post([row = linhas.at(done)](FingerprintMaintenance &m) { Q_EMIT m.itemAtual(row); });
            };
            TemplateTransfer transfer(*job.kernel, repo, reporter);
            transfer.setRetryDelay(job.retryDelay);
            transfer.setCancel(job.cancel.get());
            const SendResult sent = transfer.send(job.ti(), tipo, selected);
            // failedAt is the index of the first template not sent. For example, registrations [A,
            // A, B, C] with failedAt 1 reschedule [A, B, C].
            conclui(sent.cancelled, sent.failedAt >= 0 ? rest(sent.failedAt) : QStringList(), 1, job, dm);
            // Free space is read again after the send so the caption shows what is left.
            espaco(job);
            job.kernel->FinalizaOperacao(job.ti());
        },
        [](Job &job) {
            if (job.semEspaco)
                core::fncMensagem(texts::kSemEspaco, core::BoxKind::InfoOk);
        });
}

void FingerprintMaintenance::recebe(const QList<int> &rows)
{
    if (m_ocupado)
        return;
    QList<kernel::SUsuarioBioEx> selected;
    for (int row : rows)
        if (row >= 0 && row < m_equipamento.size())
            selected << m_equipamento.at(row).user;
    if (selected.isEmpty()) {
        core::fncMensagem(kNenhumaSelecionada, core::BoxKind::InfoOk);
        return;
    }
    // The date question is asked on this thread before the worker starts, because the worker
    // cannot show boxes.
    const bool stamp = yes(kAtualizarData, core::BoxKind::InfoYesNo);
    executa(
        [selected, stamp](db::TdmMain &dm, Job &job) {
            auto rest = [&](qsizetype from) {
                return matriculasDesde(selected, from, [](const kernel::SUsuarioBioEx &u) { return u.Matricula; });
            };
            if (!job.inicia()) {
                falhaDe(rest(0), 0, job, dm);
                job.kernel->FinalizaOperacao(job.ti());
                return;
            }
            TemplateRepository repo(dm);
            TemplateTransfer transfer(*job.kernel, repo, job.reporter());
            transfer.setCancel(job.cancel.get());
            const ReceiveResult received =
                transfer.receive(job.ti(), job.device.configuration.Biometria, selected, 0, stamp);
            conclui(received.cancelled, received.failedAt >= 0 ? rest(received.failedAt) : QStringList(), 0, job,
                    dm);
            job.kernel->FinalizaOperacao(job.ti());
        },
        [this](Job &) {
            // After a receive the database list is reloaded unless the group is -2, so the
            // received templates appear.
            if (m_grupo != -2)
                carregaGrupo(m_grupo);
        });
}

void FingerprintMaintenance::apagaBanco(const QList<int> &rows)
{
    if (m_ocupado || rows.isEmpty() || !yes(kExcluirDoBackup, core::BoxKind::WarningYesNoDefaultNo))
        return;
    // Row indexes are turned into database keys while m_banco still matches the window.
    QList<int> codes;
    for (int row : rows)
        if (row >= 0 && row < m_banco.size())
            codes << m_banco.at(row).Code;
    executa(
        [codes, rows](db::TdmMain &dm, Job &job) {
            job.status(Translate(kPreparandoSql));
            job.status(TranslateFill(kExecutando, {number(codes.size()), number(codes.size())}));
            // By key: one finger goes, the employee's other fingers stay.
            if (!TemplateRepository(dm).remove(codes)) {
                job.fim = Translate(texts::kFalhaOperacao);
                return;
            }
            job.removidos = rows;
            job.fim = Translate(kConcluido);
        },
        [this](Job &job) {
            if (job.removidos.isEmpty())
                return;
            QList<int> gone = job.removidos;
            // Rows are removed from the highest index down so the earlier indexes stay valid. For
            // example, rows [1, 3] remove 3 first, then 1.
            std::sort(gone.begin(), gone.end(), std::greater<int>());
            for (int row : gone)
                if (row < m_banco.size())
                    m_banco.removeAt(row);
            Q_EMIT bancoMudou();
        });
}

void FingerprintMaintenance::apagaEquipamento(const QList<int> &rows)
{
    if (m_ocupado)
        return;
    if (rows.isEmpty()) {
        core::fncMensagem(kNenhumUsuarioSelecionado, core::BoxKind::InfoOk);
        return;
    }
    const QString demora =
        m_equipamento.size() > kAvisoDemora ? QStringLiteral("\r") + Translate(kDemora) : QString();
    // When every listed user is selected and the device does not keep an event register, one wipe
    // command replaces per-user deletes.
    const bool todos = rows.size() >= m_equipamento.size() && !m_device.fncRegistroEventos();
    if (todos) {
        if (core::showMessage(Translate(kExcluirTodas) + demora, core::BoxKind::InfoYesNo) != core::BoxButton::Yes) {
            Q_EMIT status(Translate(texts::kAbortado));
            return;
        }
        executa(
            [](db::TdmMain &, Job &job) {
                job.status(Translate(kApagandoTodos));
                // The wipe is skipped when the operation could not start.
                const bool ok = job.inicia() && job.kernel->ApagaTodosUsuariosBio(job.ti());
                if (ok) {
                    job.equipamento = QList<DeviceFingerprint>();
                    job.fim = Translate(texts::kConcluidoExcl);
                    espaco(job);
                } else {
                    job.fim = Translate(texts::kFalhaOperacao);
                }
                job.kernel->FinalizaOperacao(job.ti());
            },
            [this](Job &job) {
                if (job.equipamento) {
                    m_equipamento.clear();
                    Q_EMIT equipamentoMudou();
                }
            });
        return;
    }
    if (core::showMessage(Translate(kExcluirSelecionadas) + demora, core::BoxKind::WarningYesNoDefaultNo)
        != core::BoxButton::Yes)
        return;
    QList<kernel::SUsuarioBioEx> selected;
    for (int row : rows)
        if (row >= 0 && row < m_equipamento.size())
            selected << m_equipamento.at(row).user;
    executa(
        [selected](db::TdmMain &, Job &job) {
            QSet<QString> apagados;
            bool ok = job.inicia();
            const int total = int(selected.size());
            for (int i = 0; ok && i < total; ++i) {
                const kernel::SUsuarioBioEx &u = selected.at(i);
                job.status(TranslateFill(kApagando, {number(i + 1), number(total)}));
                // A user is deleted by its key when it has one, otherwise by its registration.
                ok = job.kernel->ApagaUsuarioBio(job.ti(), u.Chave.isEmpty() ? u.Matricula : u.Chave, false);
                if (ok) {
                    apagados.insert(u.Matricula);
                    job.progresso(i + 1, total);
                }
                // Cancel is checked only after a successful delete and never after the last one.
                // For example, with 3 users and cancel pressed during the second, the loop stops
                // after the second.
                if (ok && job.cancel->load() && i + 1 < total) {
                    job.fim = Translate(texts::kAbortado);
                    break;
                }
            }
            if (!ok) {
                job.fim = Translate(texts::kFalhaOperacao);
            } else if (job.fim.isEmpty()) {
                job.status(Translate(kExcluidas));
                job.fim = Translate(texts::kConcluidoExcl);
            }
            espaco(job);
            job.kernel->FinalizaOperacao(job.ti());
            job.apagados = apagados;
        },
        [this](Job &job) {
            // The device deletes a user with all his fingers.
            m_equipamento.removeIf([&](const DeviceFingerprint &f) { return job.apagados.contains(f.user.Matricula); });
            Q_EMIT equipamentoMudou();
        });
}

void FingerprintMaintenance::backup()
{
    if (m_ocupado)
        return;
    // Backup is refused for biometric types 3 and above, before any worker step.
    if (tipoBiometria() >= 3) {
        core::fncMensagem(kBackupDesnecessario, core::BoxKind::InfoOk);
        return;
    }
    executa(
        [](db::TdmMain &dm, Job &job) {
            job.equipamento = QList<DeviceFingerprint>();
            int n = 0;
            // An unreadable count fails the step. A count of zero ends it as aborted.
            if (!job.inicia() || !job.kernel->QuantidadeUsuariosBio(job.ti(), n)) {
                job.fim = Translate(texts::kFalhaOperacao);
                job.kernel->FinalizaOperacao(job.ti());
                return;
            }
            if (n == 0) {
                job.fim = Translate(texts::kAbortado);
                job.kernel->FinalizaOperacao(job.ti());
                return;
            }
            TemplateRepository repo(dm);
            const QHash<QString, QString> nomes = repo.ownerNames();
            // The device counts people but hands out one template at a time,
            // so the list runs until the device says it has no more.
            kernel::SUsuarioBioEx u;
            for (int i = 1; !job.cancel->load(); ++i) {
                // The total shown is never below the current index, since the device may hand out
                // more templates than people. For example, n = 4 shows "5 de 5" on the fifth.
                job.status(TranslateFill(kRecebendoBackup, {number(i), number(qMax(i, n))}));
                // The first call is flagged so the device starts its list from the beginning. A
                // false return with no device error is the normal end of the list.
                if (!job.kernel->EnviaUsuarioBio(job.ti(), i == 1, u)) {
                    if (job.kernel->UltimoErro(job.ti()) != kernel::ErroNenhum) {
                        job.fim = Translate(texts::kFalhaOperacao);
                        job.equipamento->clear();
                    }
                    break;
                }
                if (!repo.SaveTemplateEx(u, job.device.configuration.Biometria, true)) {
                    job.fim = Translate(texts::kFalhaOperacao);
                    break;
                }
                // The template text is dropped after saving, so the listed entry carries only the
                // user fields.
                u.Template.clear();
                job.equipamento->append({u, nomes.value(u.Matricula)});
                job.progresso(i, qMax(i, n));
            }
            if (job.fim.isEmpty())
                job.fim = Translate(job.cancel->load() ? texts::kAbortado : texts::kConcluidoExcl);
            job.kernel->FinalizaOperacao(job.ti());
        },
        [this](Job &job) {
            m_equipamento = job.equipamento.value_or(QList<DeviceFingerprint>());
            Q_EMIT equipamentoMudou();
            if (m_grupo != -2)
                carregaGrupo(m_grupo);
        });
}

void FingerprintMaintenance::cancela()
{
    // Only sets the flag. Each loop and transfer stops at its next check, so a step may still
    // finish its current item.
    if (m_ocupado && yes(kCancelarProcesso, core::BoxKind::InfoYesNo))
        m_cancel->store(true);
}

void FingerprintMaintenance::importa(const QString &folder)
{
    executa(
        [folder](db::TdmMain &dm, Job &job) {
            TemplateRepository repo(dm);
            // Each template read from the folder is saved as it comes. The importer gets whether
            // the save succeeded.
            job.importacao = TemplateFiles(*job.kernel).importa(
                folder, [&repo](const kernel::STemplateQ9 &t) { return bool(repo.SaveTemplateQ9(t, true)); });
            job.fim = job.importacao.shown;
        },
        [this](Job &job) {
            if (!job.importacao.failure.isEmpty())
                core::showMessage(job.importacao.failure, core::BoxKind::ErrorOk);
            if (m_grupo != -2)
                carregaGrupo(m_grupo);
        });
}

bool FingerprintMaintenance::exporta(int row, const QString &path)
{
    // Runs on the calling thread, not through executa, so it is not blocked by a running step.
    if (row < 0 || row >= m_banco.size())
        return false;
    const bool ok = TemplateFiles(m_access.kernel).exporta(path, m_banco.at(row), tipoBiometria());
    if (!ok) {
        core::LogError(QStringLiteral("FingerprintMaintenance"), QStringLiteral("template file not written"), path);
        Q_EMIT status(Translate(texts::kFalhaOperacao));
    }
    return ok;
}

} // namespace q9::biometrics
