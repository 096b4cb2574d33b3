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

#include <QMetaObject>


namespace q9::online {

namespace {

struct StatusTexto
{
    const char *texto;
    core::BalloonKind kind;
};

// Status codes 2-11 of a device and how they are announced.
const StatusTexto kStatus[] = {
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
      m_log(std::make_unique<OnlineLog>(clock)), m_tabela(std::make_shared<const Tabela>())
{
    atualizaEquipamentos();
    connect(&registry, &device::DeviceRegistry::devicesReloaded, this, &TVManagerOnline::atualizaEquipamentos);
    connect(&registry, &device::DeviceRegistry::deviceChanged, this, &TVManagerOnline::atualizaEquipamento);
    connect(&registry, &device::DeviceRegistry::deviceRemoved, this, &TVManagerOnline::atualizaEquipamento);

    m_thread.setObjectName(QStringLiteral("online"));
    m_context = new QObject;
    m_context->moveToThread(&m_thread);
    connect(&m_thread, &QThread::finished, m_context, &QObject::deleteLater);
    m_thread.start(QThread::TimeCriticalPriority);

    OnlineStore::Balao balaoFn = [this](const QString &text, core::BalloonKind kind, int seconds) {
        balao(text, kind, seconds);
    };
    QMetaObject::invokeMethod(m_context, [this, dataModule = std::move(dataModule), store = std::move(store),
                                          balaoFn] {
        core::setThreadRole(core::ThreadRole::Decisao);
        m_dm = dataModule();
        m_store = store ? store(balaoFn) : std::make_unique<PersistOnlineStore>(m_clock, balaoFn);
        m_processa = std::make_unique<ProcessaRequisicao>(
            m_kernel, *m_dm, m_clock,
            [this](int ti, int numero) { return LocalizaEquipamento(ti, numero); },
            [this] { return m_options.data(); }, *m_store, *m_log);
    }, Qt::QueuedConnection);

    // Kept in the order the library raised them, for the decision thread.
    connect(&m_kernel, &kernel::TKernel::OnRegistro, m_context, [this](int ti) { OnRegistro(ti); },
            Qt::DirectConnection);
    connect(&m_kernel, &kernel::TKernel::OnStatus, this, &TVManagerOnline::OnStatus, Qt::QueuedConnection);
    connect(&m_kernel, &kernel::TKernel::OnExistOff, this, &TVManagerOnline::OnExistOff, Qt::QueuedConnection);
}

TVManagerOnline::~TVManagerOnline()
{
    disconnect(&m_kernel, nullptr, this, nullptr);
    disconnect(&m_kernel, nullptr, m_context, nullptr);
    // The decision thread's objects end on that thread, after the requests already queued.
    QMetaObject::invokeMethod(m_context, [this] {
        m_processa.reset();
        m_store.reset();
        m_dm.reset();
    }, Qt::BlockingQueuedConnection);
    m_thread.quit();
    m_thread.wait();
}

void TVManagerOnline::atualizaEquipamentos()
{
    auto tabela = std::make_shared<Tabela>();
    for (const int code : m_registry.codes()) {
        if (auto snap = m_registry.snapshot(code))
            tabela->append(std::make_shared<const device::TThreadData>(std::move(*snap)));
    }
    QMutexLocker lock(&m_tabelaMutex);
    m_tabela = std::move(tabela);
}

void TVManagerOnline::atualizaEquipamento(int code)
{
    // One device changed: the others keep their snapshots (a fleet loads one
    // device at a time, and copying every record each time grows with its square).
    std::shared_ptr<const Tabela> atual;
    {
        QMutexLocker lock(&m_tabelaMutex);
        atual = m_tabela;
    }
    std::optional<device::TThreadData> snap = m_registry.snapshot(code);
    auto novo = snap ? std::make_shared<const device::TThreadData>(std::move(*snap)) : nullptr;
    auto tabela = std::make_shared<Tabela>();
    tabela->reserve(atual->size() + 1);
    for (const auto &device : *atual) {
        if (device->code != code)
            tabela->append(device);
        else if (novo)
            tabela->append(std::exchange(novo, nullptr)); // keeps its place
    }
    if (novo)
        tabela->append(std::move(novo));
    QMutexLocker lock(&m_tabelaMutex);
    m_tabela = std::move(tabela);
}

std::shared_ptr<const device::TThreadData> TVManagerOnline::LocalizaEquipamento(int threadIndex, int numero) const
{
    std::shared_ptr<const Tabela> tabela;
    {
        QMutexLocker lock(&m_tabelaMutex);
        tabela = m_tabela;
    }
    if (threadIndex < 0)
        return {};
    for (const auto &device : *tabela) {
        if (device->threadIndex != threadIndex)
            continue;
        // An RS-485 line carries several devices on one channel.
        if (device->commType != kernel::ComSerial485 || device->number == numero)
            return device;
    }
    return {};
}

int TVManagerOnline::IndiceEquipamento(int threadIndex, int numero) const
{
    const auto device = LocalizaEquipamento(threadIndex, numero);
    return device ? device->code : -1;
}

void TVManagerOnline::OnRegistro(int threadIndex)
{
    operations::OnlineDemand::add(1);
    QMutexLocker lock(&m_filaMutex);
    m_fila.append(threadIndex);
    if (!m_filaAgendada) {
        m_filaAgendada = true;
        QMetaObject::invokeMethod(m_context, [this] { processaFila(); }, Qt::QueuedConnection);
    }
}

void TVManagerOnline::processaFila()
{
    if (!m_processa) { // ending
        QMutexLocker lock(&m_filaMutex);
        operations::OnlineDemand::remove(int(m_fila.size()));
        m_fila.clear();
        m_filaAgendada = false;
        return;
    }
    int tomadas = 0;
    m_processa->runBurst([this, &tomadas]() -> std::optional<int> {
        QMutexLocker lock(&m_filaMutex);
        if (m_fila.isEmpty())
            return std::nullopt;
        ++tomadas;
        return m_fila.takeFirst();
    });
    operations::OnlineDemand::remove(tomadas); // answered
    // Requests that came while the burst was answered make the next one;
    // other events of the thread run in between.
    QMutexLocker lock(&m_filaMutex);
    if (m_fila.isEmpty())
        m_filaAgendada = false;
    else
        QMetaObject::invokeMethod(m_context, [this] { processaFila(); }, Qt::QueuedConnection);
}

void TVManagerOnline::OnStatus(int threadIndex, int deviceId, int status)
{
    const auto device = LocalizaEquipamento(threadIndex, deviceId);
    if (!device)
        return;
    QString texto;
    core::BalloonKind kind = core::BalloonKind::None;
    if (status == 0 || status == 1) {
        m_registry.setAlive(device->code, status == 0);
        Q_EMIT statusImagesChanged();
        if (status == 0 && device->flags->announceConnection.exchange(false))
            texto = QStringLiteral(" está conecado.");
        Q_EMIT synchronisationChanged(device->code);
    } else if (status >= 2 && status <= 11) {
        texto = QString::fromUtf8(kStatus[status - 2].texto);
        kind = kStatus[status - 2].kind;
    }
    if (texto.isEmpty())
        return;
    QString nome = device->description;
    if (device->fncConcentrador() && deviceId >= 1 && deviceId <= 8)
        nome = device->controllerDescription[deviceId - 1];
    core::Notifier::instance().balloon(
        QString(),
        core::TranslateFill(QStringLiteral("O equipamento %s %s"), {nome, core::Translate(texto)}),
        kind, 30);
}

void TVManagerOnline::OnExistOff(int threadIndex, int qtRegs, int numRel)
{
    const auto device = LocalizaEquipamento(threadIndex, numRel);
    if (!device)
        return;
    switch (m_options.data().OnDetectOff) {
    case 1:
        core::Notifier::instance().balloon(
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

void TVManagerOnline::balao(const QString &text, core::BalloonKind kind, int seconds)
{
    // Balloons belong to the GUI thread.
    QMetaObject::invokeMethod(this, [text, kind, seconds] {
        core::Notifier::instance().balloon(QString(), text, kind, seconds);
    }, Qt::QueuedConnection);
}

} // namespace q9::online
