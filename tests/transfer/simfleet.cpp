/*
 * Builds the emulated device fleet fixture. SetUp creates the database, installs the scripted
 * notifier, lets a subclass add emulated devices, and starts the emulator server. It then creates
 * the device registry and a two-worker operation pool, where each worker gets its own data module
 * from the database. Tests register emulated devices with the same creation call the program uses,
 * then run work on a worker and block until it ends. WindowRecorder appends open and close calls
 * under a mutex, so workers and the test thread can share one recorder.
 */
#include "transfer/simfleet.h"

#include "db/tdmmain.h"
#include "device/criaequipamento.h"
#include "support/queuedspy.h"

#include <future>

namespace q9::test {

void WindowRecorder::openFor(int code)
{
    QMutexLocker lock(&m_mutex);
    m_calls.append(QStringLiteral("abre %1").arg(code));
}

void WindowRecorder::closeFor(int code)
{
    QMutexLocker lock(&m_mutex);
    m_calls.append(QStringLiteral("fecha %1").arg(code));
}

QStringList WindowRecorder::calls() const
{
    QMutexLocker lock(&m_mutex);
    return m_calls;
}

void SimFleetTest::SetUp()
{
    DatabaseTest::SetUp();
    if (IsSkipped() || HasFatalFailure())
        return;
    core::Notifier::install(&m_notifier);
    SetUpFleet();
    // The server starts only after SetUpFleet has added the devices, so every emulated device
    // exists when it starts listening.
    ASSERT_TRUE(m_server.start());
    m_registry = std::make_unique<device::DeviceRegistry>(dm(), m_kernel);
    m_pool = std::make_unique<operations::OperationPool>([this] { return database().newDataModule(); }, 2);
}

void SimFleetTest::TearDown()
{
    // The pool is released first, so no worker still uses the registry or the database when those
    // go away.
    m_pool.reset();
    m_registry.reset();
    core::Notifier::install(nullptr);
    DatabaseTest::TearDown();
}

void SimFleetTest::SetUpFleet()
{
    addSimDevice();
}

int SimFleetTest::addSimDevice(int modelo, int registros)
{
    sim::SimDeviceConfig c;
    c.modelo = modelo;
    c.modo = 0;
    c.registros = registros;
    return m_server.addDevice(c);
}

int SimFleetTest::registerDevice(int simIndex, const QString &name)
{
    device::NovoEquipamento n;
    n.nome = name;
    n.tipoCom = kernel::ComTcpIp;
    n.modo = 0;
    n.modelo = m_server.config(simIndex).modelo;
    n.numeros = {1};
    n.ip = QStringLiteral("127.0.0.1");
    n.portaTcp = m_server.port(simIndex);
    const auto created = device::CriaEquipamento(dm(), n);
    EXPECT_TRUE(created.ok) << created.error.toStdString();
    if (!created.ok || created.value.isEmpty())
        return 0;
    q9::test::QueuedSpy status(&m_kernel, &kernel::TKernel::OnStatus);
    EXPECT_TRUE(m_registry->CarregaEquipamentos(created.value[0]));
    // Waits up to 5 seconds for the kernel's first status signal after loading, so the channel is
    // up before the test uses it. A timeout is not reported here.
    QTest::qWaitFor([&] { return !status.isEmpty(); }, 5000);
    return created.value[0];
}

QList<int> SimFleetTest::registerRs485Line(const QList<int> &numbers)
{
    device::NovoEquipamento n;
    n.nome = QStringLiteral("Linha");
    n.tipoCom = kernel::ComSerial485;
    n.modelo = kernel::ModeloVornII;
    n.numeros = numbers;
    n.porta = m_server.serialPath(0);
    n.velocidade = 3;
    const auto created = device::CriaEquipamento(dm(), n);
    EXPECT_TRUE(created.ok) << created.error.toStdString();
    if (!created.ok)
        return {};
    for (int code : created.value)
        EXPECT_TRUE(m_registry->CarregaEquipamentos(code));
    return created.value;
}

void SimFleetTest::onWorker(int key, const std::function<void(db::TdmMain &)> &fn)
{
    std::promise<void> done;
    std::future<void> finished = done.get_future();
    m_pool->enqueue(key, [&](db::TdmMain &workerDm) {
        fn(workerDm);
        done.set_value();
    });
    ASSERT_EQ(finished.wait_for(std::chrono::seconds(30)), std::future_status::ready);
}

bool SimFleetTest::channelFree(int threadIndex)
{
    int count = 0;
    return m_kernel.VerificaRegistros(threadIndex, count);
}

} // namespace q9::test
