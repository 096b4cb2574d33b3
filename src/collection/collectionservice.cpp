/*
 * Runs record and event collections for devices on a shared operation pool and reports their
 * progress and results as signals. Each started collection is kept in m_running by device code,
 * and the device's collecting flag is set. The work runs as a pool job, and its completion on the
 * service's thread removes the entry, updates counts, logs lines, raises balloons and can ask the
 * scheduler for a retry. Worker callbacks reach the service only through a shared Relay, whose
 * owner is cleared under its mutex in the destructor, so callbacks after destruction are dropped.
 */
#include "collection/collectionservice.h"

#include "core/clock.h"
#include "core/dateformats.h"
#include "core/errorlog.h"
#include "core/notifier.h"
#include "core/translate.h"
#include "db/tdmmain.h"
#include "device/deviceregistry.h"
#include "operations/operationpool.h"
#include "operations/progressmanager.h"
#include "kernel/tkernel.h"
#include "collection/tagendaevents.h"

namespace q9::collection {

namespace {

// Hands the library's progress for one collecting device to the service.
class CollectionProgress : public operations::ProgressTarget
{
public:
    // Forwards only the byte counts of the library's progress, tagged with the device code it was
    // created for.
    CollectionProgress(CollectionService &service, int deviceCode) : m_service(service), m_code(deviceCode) {}

    void Progresso(int bytes, int bytesMax, int, int) override
    {
        Q_EMIT m_service.byteProgress(m_code, bytes, bytesMax);
    }

private:
    CollectionService &m_service;
    int m_code;
};

} // namespace

// Calls send on the service only while the relay still has an owner. Holding the mutex during the
// emit keeps the destructor from clearing the owner halfway through a call.
template <typename Emit>
void CollectionService::relay(const std::shared_ptr<Relay> &r, Emit &&send)
{
    QMutexLocker lock(&r->mutex);
    if (r->owner)
        send(*r->owner);
}

// Points the shared relay at this service and registers the types carried by queued signals, which
// Qt needs in order to copy them across threads.
CollectionService::CollectionService(kernel::TKernel &kernel, device::DeviceRegistry &registry,
                                     operations::OperationPool &pool, OptionsSource options,
                                     const core::Clock &clock, QObject *parent)
    : QObject(parent), m_kernel(kernel), m_registry(registry), m_pool(pool),
      m_options(std::move(options)), m_clock(clock)
{
    m_relay->owner = this;
    qRegisterMetaType<q9::collection::CorRelatorio>();
    qRegisterMetaType<q9::collection::CollectionOutcome>();
    qRegisterMetaType<q9::core::BalloonKind>();
    // Queued from every thread alike, so balloons show in the order asked.
    connect(this, &CollectionService::balloonRequested, this, &CollectionService::showBalloon,
            Qt::QueuedConnection);
}

// Asks every running job to stop, then detaches the relay so callbacks from jobs still running
// find no owner.
CollectionService::~CollectionService()
{
    AbortAll();
    QMutexLocker lock(&m_relay->mutex);
    m_relay->owner = nullptr;
}

// Moves retry requests to the new agenda and disconnects the previous one, so retries go only to
// the current agenda.
void CollectionService::setScheduler(TAgendaEvents *agenda)
{
    if (m_agenda)
        disconnect(this, &CollectionService::retryRequested, m_agenda, nullptr);
    m_agenda = agenda;
    if (agenda)
        connect(this, &CollectionService::retryRequested, agenda, &TAgendaEvents::AddOneOffIn);
}

void CollectionService::setProgress(operations::TProgressManager *progress)
{
    m_progress = progress;
}

// With a progress manager, a per-device target is registered and kept in the Running entry. The
// raw pointer handed to the manager therefore stays alive while the entry exists.
void CollectionService::track(int deviceCode, Running running)
{
    if (m_progress) {
        auto target = std::make_shared<CollectionProgress>(*this, deviceCode);
        m_progress->setTarget(deviceCode, target.get());
        running.progress = std::move(target);
    }
    m_running.insert(deviceCode, std::move(running));
}

void CollectionService::showBalloon(const QString &title, const QString &text, core::BalloonKind kind, int seconds,
                                    BalloonAction action)
{
    // The title is the device's name; the text was translated when it was made.
    QString shown = text;
    core::BalloonClick click;
    // OutputList adds its hint and click only when an output-list handler was set. CancelRetries
    // always adds a click that removes the scheduler's one-off retries, using the agenda captured
    // at this moment.
    switch (action) {
    case BalloonAction::OutputList:
        if (m_openOutputList) {
            shown += core::Translate(QStringLiteral("\rClique aqui para exibir a lista de Arquivos de Saída."));
            click = m_openOutputList;
        }
        break;
    case BalloonAction::CancelRetries:
        shown += QStringLiteral("\r\r") + core::Translate(QStringLiteral("Clique aqui para cancelar reagendamentos..."));
        click = [agenda = m_agenda] {
            if (agenda)
                agenda->RemoveOneOffs();
        };
        break;
    case BalloonAction::None:
        break;
    }
    core::Notifier::instance().showBalloon(title, shown, kind, seconds, std::move(click));
}

void CollectionService::offerRetryCancel(int deviceCode, const CollectionOutcome &outcome)
{
    // Only a retry the scheduler holds can be cancelled.
    if (!m_agenda || outcome.reagendamento.isEmpty())
        return;
    // The balloon title is the device description, or empty when the device is no longer
    // registered.
    const std::optional<device::TThreadData> device = m_registry.snapshot(deviceCode);
    Q_EMIT balloonRequested(device ? device->description : QString(), outcome.reagendamento, core::BalloonKind::Info,
                            kRetryBalloonSeconds, BalloonAction::CancelRetries);
}

// Returns whether a collection was started or requested. Devices with an event register take the
// event path: a scheduled run starts at once with stored parameters, while a manual one only asks
// the UI for parameters. On RS-485, a device whose line (thread index) already has a running
// collection is refused and rescheduled in 2 minutes. A device already tracked or flagged as
// collecting is refused.
bool CollectionService::AddCollection(int deviceCode, bool agendada)
{
    const std::optional<device::TThreadData> device = m_registry.snapshot(deviceCode);
    if (!device)
        return false;
    if (device->fncRegistroEventos()) {
        if (agendada)
            return AddEventCollection(deviceCode, std::nullopt);
        if (m_running.contains(deviceCode) || device->flags->collecting.load())
            return false;
        Q_EMIT eventParametersRequested(deviceCode);
        return true;
    }
    if (device->commType == kernel::ComSerial485) {
        for (const Running &r : std::as_const(m_running)) {
            if (r.threadIndex == device->threadIndex) {
                Q_EMIT logLine(deviceCode,
                               core::Translate(QStringLiteral("Não é permitida coleta múltipla para RS485\rSua coleta foi reagendada em 2 minutos")),
                               CorRelatorio::Vermelho);
                Q_EMIT retryRequested(deviceCode, 2);
                return false;
            }
        }
    }
    if (m_running.contains(deviceCode) || device->flags->collecting.load())
        return false;

    // The abort flag is shared by the Running entry and the job, so Abort can set it while
    // RecordCollection reads it.
    auto abort = std::make_shared<std::atomic<bool>>(false);
    track(deviceCode, Running{device->threadIndex, abort});
    device->flags->collecting = true;
    Q_EMIT collectionStarted(deviceCode, agendada);

    // The pool job writes the shared outcome and the completion on the service's thread reads it.
    // The job works on copies of the options and device data taken here.
    auto outcome = std::make_shared<CollectionOutcome>();
    const db::Q9OptionsData options = m_options ? m_options() : db::Q9OptionsData{};
    const device::TThreadData snapshot = *device;
    m_pool.enqueue(
        operations::OperationPool::chave(deviceCode, device->threadIndex),
        [lib = &m_kernel, relay = m_relay, snapshot, options, agendada, abort, outcome,
         deviceCode](db::TdmMain &dm) {
            RecordCollection collection(*lib, dm, snapshot, options, agendada);
            collection.SetAbortFlag(abort.get());
            RecordCollection::Callbacks callbacks;
            // Signals emitted on the worker reach their receivers queued.
            callbacks.status = [relay, deviceCode](const QString &text) {
                CollectionService::relay(relay, [&](CollectionService &s) { Q_EMIT s.statusChanged(deviceCode, text); });
            };
            callbacks.packets = [relay, deviceCode](int index, int count) {
                CollectionService::relay(relay, [&](CollectionService &s) {
                    Q_EMIT s.packetProgress(deviceCode, index, count);
                });
            };
            callbacks.storing = [relay, deviceCode](int index, int count) {
                CollectionService::relay(relay, [&](CollectionService &s) {
                    Q_EMIT s.storeProgress(deviceCode, index, count);
                });
            };
            callbacks.balloon = [relay](const QString &title, const QString &text, core::BalloonKind kind,
                                      int seconds, bool outputList) {
                CollectionService::relay(relay, [&](CollectionService &s) {
                    Q_EMIT s.balloonRequested(title, text, kind, seconds,
                                              outputList ? BalloonAction::OutputList : BalloonAction::None);
                });
            };
            // Callbacks are set before Executa, which runs the whole collection on the pool
            // thread. Its result goes into the shared outcome that finish receives.
            collection.SetCallbacks(std::move(callbacks));
            *outcome = collection.Executa();
        },
        this, [this, deviceCode, outcome] { finish(deviceCode, *outcome); });
    return true;
}

// With params, this is a manual collection; without them, it is a scheduled one, and the job reads
// the device's stored parameters from the database. The call is refused for devices without an
// event register, or ones already tracked or collecting.
bool CollectionService::AddEventCollection(int deviceCode, std::optional<TColetaEventosParams> params)
{
    const std::optional<device::TThreadData> device = m_registry.snapshot(deviceCode);
    if (!device || !device->fncRegistroEventos() || m_running.contains(deviceCode)
        || device->flags->collecting.load())
        return false;
    const bool manual = params.has_value();
    auto abort = std::make_shared<std::atomic<bool>>(false);
    track(deviceCode, Running{device->threadIndex, abort, true});
    device->flags->collecting = true;
    Q_EMIT collectionStarted(deviceCode, !manual);
    Q_EMIT statusChanged(deviceCode, core::Translate(QStringLiteral("Aguarde, coletando eventos...")));

    // The job lasts until the file ended, so no other work for the line runs
    // in between (on RS-485 it would address another device mid-file).
    auto outcome = std::make_shared<std::optional<CollectionOutcome>>();
    const device::TThreadData snapshot = *device;
    const QDateTime now = m_clock.now();
    m_pool.enqueue(
        operations::OperationPool::chave(deviceCode, device->threadIndex),
        [lib = &m_kernel, snapshot, params, now, abort, outcome](db::TdmMain &dm) {
            TColetaEventosParams p;
            if (params) {
                p = *params;
            } else {
                const db::ReadResult<TColetaEventosParams> stored = EventCollection::scheduledParameters(dm, snapshot.code);
                // With no stored parameters, or with no thread index, the job leaves the outcome
                // empty. The completion then reports "Coleta não foi iniciada".
                if (!stored)
                    return;
                p = stored.value;
            }
            if (snapshot.threadIndex >= 0)
                *outcome = EventCollection::collect(*lib, dm, snapshot, p, now, abort.get());
        },
        this, [this, deviceCode, manual, outcome, flags = device->flags] {
            // The collecting flag is cleared here on both paths. The empty-outcome path must also
            // drop the m_running entry itself, because finish is skipped.
            flags->collecting = false;
            if (*outcome) {
                finish(deviceCode, **outcome);
                return;
            }
            m_running.remove(deviceCode);
            CollectionOutcome failed;
            failed.estado = ColetaFalhaPacote;
            // A manual start reports in a message box. A scheduled one goes through tellFailure,
            // which shows a balloon only outside advanced mode.
            if (manual) {
                core::fncMensagem(QStringLiteral("Coleta não foi iniciada."), core::BoxKind::WarningOk);
            } else {
                failed.falha = core::Translate(QStringLiteral("Coleta não foi iniciada."));
                tellFailure(deviceCode, failed);
            }
            Q_EMIT collectionFinished(deviceCode, failed);
        });
    return true;
}

// Runs on the service's thread once a record or event job ends. A negative restantes leaves the
// device's record count unchanged. Positive retry minutes ask the scheduler first and then offer
// cancelling the retry. Last, an automatic collection announced while this one ran is started now,
// but only if this one was not aborted and ended in success or with no records.
void CollectionService::finish(int deviceCode, const CollectionOutcome &outcome)
{
    m_running.remove(deviceCode);
    if (outcome.restantes >= 0)
        m_registry.setRecordCount(deviceCode, outcome.restantes);
    // "Última Coleta": what this collection took, once its packets began.
    if (outcome.pacotesIniciados)
        m_registry.setRunningTotal(deviceCode, outcome.coletados);
    for (const CollectionOutcome::Linha &line : outcome.log)
        Q_EMIT logLine(deviceCode, line.texto, line.cor);
    tellFailure(deviceCode, outcome);
    if (!outcome.caixa.isEmpty())
        core::showMessage(outcome.caixa, core::BoxKind::InfoOk);
    if (!outcome.statusPainel.isEmpty())
        Q_EMIT statusChanged(deviceCode, outcome.statusPainel);
    if (!outcome.statusPrincipal.isEmpty())
        Q_EMIT mainStatusChanged(outcome.statusPrincipal);
    if (outcome.reagendarMinutos > 0) {
        Q_EMIT retryRequested(deviceCode, outcome.reagendarMinutos);
        // After the failure's balloon: the balloon shown last is the one a click reaches.
        offerRetryCancel(deviceCode, outcome);
    }
    Q_EMIT collectionFinished(deviceCode, outcome);
    // remove reports whether the code was present, so each announcement is used once.
    const bool announced = m_announced.remove(deviceCode);
    if (announced && !outcome.abortada
        && (outcome.estado == ColetaSucesso || outcome.estado == ColetaSemRegistros))
        CollectAutomatic(deviceCode);
}

void CollectionService::tellFailure(int deviceCode, const CollectionOutcome &outcome)
{
    if (outcome.falha.isEmpty())
        return;
    // The event log is shown in advanced mode only; a normal-mode user would
    // never learn that the collection failed.
    const db::Q9OptionsData options = m_options ? m_options() : db::Q9OptionsData{};
    if (options.AdvancedMode)
        return;
    const std::optional<device::TThreadData> device = m_registry.snapshot(deviceCode);
    Q_EMIT balloonRequested(device ? device->description : QString(), outcome.falha, core::BalloonKind::Error,
                            kFailureBalloonSeconds, BalloonAction::None);
}

// Starts a collection at once when the device is idle. If a record collection is running, the
// request is remembered in m_announced and finish starts it afterwards. During an event
// collection, the request is dropped. The main status shows the activity only for the duration of
// this call.
void CollectionService::CollectAutomatic(int deviceCode)
{
    Q_EMIT mainStatusChanged(core::Translate(QStringLiteral("Executando coleta automática...")));
    const std::optional<device::TThreadData> device = m_registry.snapshot(deviceCode);
    if (device && !device->flags->collecting.load() && !m_running.contains(deviceCode)) {
        Q_EMIT logLine(deviceCode, core::Translate(QStringLiteral("Coleta Automática: ")) + device->description, CorRelatorio::Azul);
        AddCollection(deviceCode, false);
    } else if (device && m_running.contains(deviceCode) && !m_running.value(deviceCode).eventos) {
        m_announced.insert(deviceCode);
    }
    Q_EMIT mainStatusChanged(QString());
}

// Only connected devices are collected. The log line is written only when the device is idle, but
// AddCollection is still called so its own checks decide; an event device gets its scheduled event
// collection there. A disconnected device gets a red log line with the current time, and an
// unknown code is ignored.
void CollectionService::CollectScheduled(int deviceCode)
{
    Q_EMIT mainStatusChanged(core::Translate(QStringLiteral("Executando coleta agendada...")));
    const std::optional<device::TThreadData> device = m_registry.snapshot(deviceCode);
    if (device && device->connected) {
        if (!device->flags->collecting.load() && !m_running.contains(deviceCode))
            Q_EMIT logLine(deviceCode, core::Translate(QStringLiteral("Coleta Agendada: ")) + device->description, CorRelatorio::Azul);
        AddCollection(deviceCode, true);
    } else if (device) {
        Q_EMIT logLine(deviceCode,
                       core::TranslateFill(QStringLiteral("%s - A Coleta Agendada para \"%s\" foi cancelada pois o "
                                                          "equipamento está desconectado."),
                                           {core::DateFormats::dateTime(m_clock.now()), device->description}),
                       CorRelatorio::Vermelho);
    }
    Q_EMIT mainStatusChanged(QString());
}

// Asks once for confirmation, then queues one job per registered device. A job fails for a device
// with no thread index, and on RS-485 it first selects the device's number on the line. With one
// device, the result goes to the main status; with several, it goes to each device's log.
void CollectionService::RecoverRecords(const QList<int> &deviceCodes)
{
    if (deviceCodes.isEmpty())
        return;
    if (core::fncMensagem(QStringLiteral("Deseja realmente restaurar as últimas batidas deste equipamento?"),
                          core::BoxKind::InfoYesNo) != core::BoxButton::Yes)
        return;
    const bool one = deviceCodes.size() == 1;
    for (int code : deviceCodes) {
        const std::optional<device::TThreadData> device = m_registry.snapshot(code);
        if (!device)
            continue;
        auto ok = std::make_shared<bool>(false);
        const device::TThreadData snapshot = *device;
        m_pool.enqueue(
            operations::OperationPool::chave(code, device->threadIndex),
            [lib = &m_kernel, snapshot, ok](db::TdmMain &) {
                *ok = snapshot.threadIndex >= 0
                      && (snapshot.commType != kernel::ComSerial485
                          || lib->SelecionaNumero485(snapshot.threadIndex, snapshot.number))
                      && lib->RecuperaRegistros(snapshot.threadIndex);
            },
            this, [this, code, one, ok, description = device->description] {
                const QString text = core::TranslateFill(
                    *ok ? QStringLiteral("Registros recuperados no equipamento: %s")
                        : QStringLiteral("Falha ao recuperar registros em: %s"),
                    {description});
                if (one)
                    Q_EMIT mainStatusChanged(text);
                else
                    Q_EMIT logLine(code, text, CorRelatorio::Preto);
            });
    }
}

void CollectionService::Abort(int deviceCode)
{
    // An untracked device is left alone. For a record collection, RecordCollection sees the flag
    // through SetAbortFlag.
    const auto it = m_running.constFind(deviceCode);
    if (it == m_running.cend())
        return;
    it->abort->store(true);
    // The library ends the file and reports the end as cancelled (24). A
    // running file is told at once; one not started yet sees the flag once
    // it started (EventCollection::collect).
    if (it->eventos)
        m_kernel.AbortaColeta(it->threadIndex);
}

void CollectionService::AbortAll()
{
    // An event file is ended too: its job waits for the end, and shutdown
    // waits for the jobs.
    for (const Running &r : std::as_const(m_running)) {
        // Entries stay in m_running here; only the completions remove them.
        r.abort->store(true);
        if (r.eventos)
            m_kernel.AbortaColeta(r.threadIndex);
    }
}

} // namespace q9::collection
