#pragma once

#include "core/clock.h"
#include "core/notifier.h"
#include "device/deviceregistry.h"
#include "operations/operationpool.h"
#include "operations/transferwindowmodel.h"
#include "kernel/tkernel.h"
#include "simserver.h"
#include "support/testdatabase.h"

#include <QMutex>
#include <functional>
#include <memory>

namespace q9::test {

// Records what a transfer asked of the window, from any thread.
class WindowRecorder : public operations::TransferWindowControl
{
public:
    void openFor(int code) override;
    void closeFor(int code) override;
    QStringList calls() const;

private:
    mutable QMutex m_mutex;
    QStringList m_calls;
};

// A database, emulated devices on 127.0.0.1 registered the way the wizard
// registers them, and the two operation workers the program runs transfers on.
class SimFleetTest : public DatabaseTest
{
protected:
    void SetUp() override;
    void TearDown() override;

    // Before SetUp's end: add devices in SetUpFleet.
    virtual void SetUpFleet();
    int addSimDevice(int modelo = kernel::ModeloVornV, int registros = 0);
    // Registers sim device `simIndex` and loads it with its channel; 0 on failure.
    int registerDevice(int simIndex, const QString &name);
    // Registers an RS-485 line "Linha" on sim device 0's line with these
    // numbers and loads it; the codes in the numbers' order (empty on failure).
    QList<int> registerRs485Line(const QList<int> &numbers);

    // Runs `fn` on an operation worker under the device's key and waits for it.
    void onWorker(int key, const std::function<void(db::TdmMain &)> &fn);
    // True when the calling (test) thread can use the channel: no other
    // thread holds an operation open on it.
    bool channelFree(int threadIndex);
    device::TThreadData snapshot(int code) { return *m_registry->snapshot(code); }

    core::ScriptedNotifier m_notifier;
    core::ManualClock m_clock{QDateTime(QDate(2024, 3, 14), QTime(8, 5))};
    sim::SimServer m_server{m_clock};
    kernel::TKernel m_kernel;
    std::unique_ptr<device::DeviceRegistry> m_registry;
    std::unique_ptr<operations::OperationPool> m_pool;
};

} // namespace q9::test
