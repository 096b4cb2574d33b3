#include "online/tvmanageronline.h"

#include "core/clock.h"
#include "core/notifier.h"
#include "core/threadpriority.h"
#include "core/translate.h"
#include "db/tdmmain.h"
#include "db/tq9options.h"
#include "device/deviceregistry.h"
#include "operations/onlinedemand.h"
#include "online/onlinelog.h"
#include "online/processarequisicao.h"
#include "kernel/tkernel.h"

#include <QDeadlineTimer>
#include <QMetaObject>


namespace q9::online {

namespace {

struct StatusText
{
    const char *text;
    core::BalloonKind kind;
};

// Status codes 2-11 of a device and how they are announced.
const StatusText kStatus[] = {
    {" tem sua porta aberta", core::BalloonKind::Warning},
    {" teve o botao pressionado", core::BalloonKind::Info},
    {" tem sua porta arrombada!", core::BalloonKind::Warning},
    {" tem sua porta forçada", core::BalloonKind::Warning},
    {" está com pouco papel", core::BalloonKind::Warning},
    {" está sem papel", core::BalloonKind::Warning},
    {" teve o AFD gerado", core::BalloonKind::Info},
    {" está sem empregador", core::BalloonKind::Warning},
    {" está sem colaboradores", core::BalloonKind::Info},
    {" teve o RIM gerado", core::BalloonKind::Info},
};

} // namespace

TVManagerOnline::TVManagerOnline(kernel::TKernel &kernel, device::DeviceRegistry &registry, db::TQ9Options &options,
                                 DataModuleFactory dataModule, const core::Clock &clock, StoreFactory store,
                                 QObject *parent)
    : QObject(parent), m_kernel(kernel), m_registry(registry), m_options(options), m_clock(clock),
      m_log(std::make_unique<OnlineLog>(clock)), m_table(std::make_shared<const DeviceTable>())
{
    refreshDevices();
    connect(&registry, &device::DeviceRegistry::devicesReloaded, this, &TVManagerOnline::refreshDevices);
    connect(&registry, &device::DeviceRegistry::deviceChanged, this, &TVManagerOnline::refreshDevice);
    connect(&registry, &device::DeviceRegistry::deviceRemoved, this, &TVManagerOnline::refreshDevice);

    m_thread.setObjectName(QStringLiteral("online"));
    m_context = new QObject;
    m_context->moveToThread(&m_thread);
    connect(&m_thread, &QThread::finished, m_context, &QObject::deleteLater);
    m_thread.start(QThread::TimeCriticalPriority);

    OnlineStore::Balao balloonFn = [this](const QString &text, core::BalloonKind kind, int seconds) {
        showBalloon(text, kind, seconds);
    };
    QMetaObject::invokeMethod(m_context, [this, dataModule = std::move(dataModule), store = std::move(store),
                                          balloonFn] {
        core::setThreadRole(core::ThreadRole::Decisao);
        m_dm = dataModule();
        // One burst commits on this one while the next is decided on the other.
        m_commitDm = dataModule();
        m_store = store ? store(balloonFn) : std::make_unique<PersistOnlineStore>(m_clock, balloonFn);
        m_processor = std::make_unique<ProcessaRequisicao>(
            m_kernel, *m_dm, m_commitDm.get(), m_clock,
            [this](int ti, int number) { return LocalizaEquipamento(ti, number); },
            [this] { return m_options.data(); }, *m_store, *m_log, m_timings,
            [this, pass = m_requests.pass()] {
                pass.run([this] {
                    wakeWaiting(); // a burst waiting for the commit before it
                    QMetaObject::invokeMethod(m_context, [this] { settle(); }, Qt::QueuedConnection);
                });
            });
    }, Qt::QueuedConnection);

    // Kept in the order the library raised them, for the decision thread.
    connect(&m_kernel, &kernel::TKernel::OnRegistro, m_context,
            [this, pass = m_requests.pass()](int ti) { pass.run([&] { OnRegistro(ti); }); },
            Qt::DirectConnection);
    connect(&m_kernel, &kernel::TKernel::OnStatus, this, &TVManagerOnline::OnStatus, Qt::QueuedConnection);
    connect(&m_kernel, &kernel::TKernel::OnExistOff, this, &TVManagerOnline::OnExistOff, Qt::QueuedConnection);
}

TVManagerOnline::~TVManagerOnline()
{
    // A disconnect does not wait for a request being queued on the I/O
    // thread right now; the gate does.
    m_requests.revoke();
    disconnect(&m_kernel, nullptr, this, nullptr);
    disconnect(&m_kernel, nullptr, m_context, nullptr);
    // The burst under way ends after the request in hand; those still
    // queued are left to the devices (an on/off device keeps them offline),
    // so a flood of requests cannot hold the shutdown up. The decision
    // thread's objects end on that thread.
    m_stopping = true;
    wakeWaiting();
    QMetaObject::invokeMethod(m_context, [this] {
        dropQueued();
        m_processor.reset();
        m_store.reset();
        m_commitDm.reset();
        m_dm.reset();
    }, Qt::BlockingQueuedConnection);
    m_thread.quit();
    m_thread.wait();
}

void TVManagerOnline::suspend()
{
    m_suspended = true;
    wakeWaiting();
    QMetaObject::invokeMethod(m_context, [this] {
        dropQueued();
        if (m_processor)
            m_processor->settle(true); // a late answer's withdrawal needs the database
        for (db::TdmMain *dm : {m_dm.get(), m_commitDm.get()}) {
            if (dm)
                dm->Disconnect();
        }
    }, Qt::BlockingQueuedConnection);
}

void TVManagerOnline::refreshDevices()
{
    auto table = std::make_shared<DeviceTable>();
    for (const int code : m_registry.codes()) {
        if (auto snap = m_registry.snapshot(code))
            table->append(std::make_shared<const device::TThreadData>(std::move(*snap)));
    }
    QMutexLocker lock(&m_tableMutex);
    m_table = std::move(table);
}

void TVManagerOnline::refreshDevice(int code)
{
    // One device changed: the others keep their snapshots (a fleet loads one
    // device at a time, and copying every record each time grows with its square).
    std::shared_ptr<const DeviceTable> current;
    {
        QMutexLocker lock(&m_tableMutex);
        current = m_table;
    }
    std::optional<device::TThreadData> snap = m_registry.snapshot(code);
    auto fresh = snap ? std::make_shared<const device::TThreadData>(std::move(*snap)) : nullptr;
    auto table = std::make_shared<DeviceTable>();
    table->reserve(current->size() + 1);
    for (const auto &device : *current) {
        if (device->code != code)
            table->append(device);
        else if (fresh)
            table->append(std::exchange(fresh, nullptr)); // keeps its place
    }
    if (fresh)
        table->append(std::move(fresh));
    QMutexLocker lock(&m_tableMutex);
    m_table = std::move(table);
}

std::shared_ptr<const device::TThreadData> TVManagerOnline::LocalizaEquipamento(int threadIndex, int number) const
{
    std::shared_ptr<const DeviceTable> table;
    {
        QMutexLocker lock(&m_tableMutex);
        table = m_table;
    }
    if (threadIndex < 0)
        return {};
    for (const auto &device : *table) {
        if (device->threadIndex != threadIndex)
            continue;
        // An RS-485 line carries several devices on one channel.
        if (device->commType != kernel::ComSerial485 || device->number == number)
            return device;
    }
    return {};
}

int TVManagerOnline::IndiceEquipamento(int threadIndex, int number) const
{
    const auto device = LocalizaEquipamento(threadIndex, number);
    return device ? device->code : -1;
}

void TVManagerOnline::OnRegistro(int threadIndex)
{
    operations::OnlineDemand::add(1);
    QMutexLocker lock(&m_queueMutex);
    m_queue.append(threadIndex);
    m_queueChanged.wakeAll();
    if (!m_queueScheduled) {
        m_queueScheduled = true;
        QMetaObject::invokeMethod(m_context, [this] { drainQueue(); }, Qt::QueuedConnection);
    }
}

void TVManagerOnline::wakeWaiting()
{
    QMutexLocker lock(&m_queueMutex);
    m_queueChanged.wakeAll();
}

void TVManagerOnline::dropQueued()
{
    QMutexLocker lock(&m_queueMutex);
    operations::OnlineDemand::remove(int(m_queue.size()));
    m_queue.clear();
    m_queueScheduled = false;
}

void TVManagerOnline::drainQueue()
{
    if (!m_processor || m_stopping || m_suspended) { // ending, or the file is being swapped
        dropQueued();
        return;
    }
    settle(); // bursts whose answers came back meanwhile
    int taken = 0;
    m_processor->runBurst([this, &taken](std::chrono::milliseconds wait,
                                         const std::function<bool()> &waitWhile) -> std::optional<int> {
        QMutexLocker lock(&m_queueMutex);
        const QDeadlineTimer deadline(wait);
        // waitWhile is asked under the lock its end's wake-up takes: no wake-up is lost.
        while (m_queue.isEmpty() && !m_stopping && !m_suspended && !deadline.hasExpired() && waitWhile())
            m_queueChanged.wait(&m_queueMutex, deadline);
        if (m_queue.isEmpty() || m_stopping || m_suspended)
            return std::nullopt;
        ++taken;
        return m_queue.takeFirst();
    });
    operations::OnlineDemand::remove(taken); // answered
    settle(); // a burst that sent no answer is settled at once
    // Requests that came while the burst was answered make the next one;
    // other events of the thread run in between.
    QMutexLocker lock(&m_queueMutex);
    if (m_queue.isEmpty())
        m_queueScheduled = false;
    else
        QMetaObject::invokeMethod(m_context, [this] { drainQueue(); }, Qt::QueuedConnection);
}

void TVManagerOnline::settle()
{
    if (!m_processor || m_stopping)
        return;
    for (const int requests : m_processor->settle(false))
        Q_EMIT burstDecided(requests);
}

void TVManagerOnline::OnStatus(int threadIndex, int deviceId, int status)
{
    const auto device = LocalizaEquipamento(threadIndex, deviceId);
    if (!device)
        return;
    QString text;
    core::BalloonKind kind = core::BalloonKind::None;
    if (status == 0 || status == 1) {
        m_registry.setAlive(device->code, status == 0);
        Q_EMIT statusImagesChanged();
        if (status == 0 && device->flags->announceConnection.exchange(false))
            text = QStringLiteral(" está conecado.");
        Q_EMIT synchronisationChanged(device->code);
    } else if (status >= 2 && status <= 11) {
        text = QString::fromUtf8(kStatus[status - 2].text);
        kind = kStatus[status - 2].kind;
    }
    if (text.isEmpty())
        return;
    QString name = device->description;
    if (device->fncConcentrador() && deviceId >= 1 && deviceId <= 8)
        name = device->controllerDescription[deviceId - 1];
    core::Notifier::instance().showBalloon(
        QString(),
        core::TranslateFill(QStringLiteral("O equipamento %s %s"), {name, core::Translate(text)}),
        kind, 30);
}

void TVManagerOnline::OnExistOff(int threadIndex, int qtRegs, int numRel)
{
    const auto device = LocalizaEquipamento(threadIndex, numRel);
    if (!device)
        return;
    switch (m_options.data().OnDetectOff) {
    case 1:
        core::Notifier::instance().showBalloon(
            QString(),
            core::TranslateFill(QStringLiteral("Existem %d registros offline em %s"),
                                {QString::number(qtRegs), device->description}),
            core::BalloonKind::Info, 30);
        break;
    case 2:
        Q_EMIT CollectAutomatic(device->code);
        break;
    default:
        break; // collected by the schedule
    }
}

void TVManagerOnline::showBalloon(const QString &text, core::BalloonKind kind, int seconds)
{
    // Balloons belong to the GUI thread. The store's texts are translated.
    QMetaObject::invokeMethod(this, [text, kind, seconds] {
        core::Notifier::instance().showBalloon(QString(), text, kind, seconds);
    }, Qt::QueuedConnection);
}

} // namespace q9::online
