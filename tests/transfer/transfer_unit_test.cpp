// Transfer display rules, error codes, progress routing and the operation workers, without devices.
#include "db/tconnectionmonitor.h"
#include "db/tdmmain.h"
#include "operations/operationpool.h"
#include "operations/progressdisplay.h"
#include "operations/progressmanager.h"
#include "operations/transfererror.h"
#include "operations/transferwindowmodel.h"
#include "kernel/tkernel.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QHash>
#include <QThread>
#include <atomic>
#include <gtest/gtest.h>
#include <future>
#include <mutex>

using namespace q9::operations;

namespace {

// One row of the display table: the four MontaProgresso inputs, whether the pack bar is expected,
// and the two expected label texts.
struct DisplayCase
{
    int bytes, bytesMax, packs, pack;
    bool packVisible;
    const char *lbBytes;
    const char *lbPacote;
};

TEST(TransferDisplay, FollowsTheWindowRules)
{
    // Going by these rows, the pack bar shows whenever the pack total or the current pack is
    // nonzero, and the pack label reads "Somente um pacote" only when it is hidden. With bytes and
    // total both zero, the bytes label shows the waiting text.
    const DisplayCase cases[] = {
        {10, 100, 3, 1, true, "Bytes 10 de 100", "Pacote 1 de 3"},
        // One block: only the bytes bar.
        {10, 100, 0, 0, false, "Bytes 10 de 100", "Somente um pacote"},
        // Nothing known yet.
        {0, 0, 0, 0, false, "Por favor aguarde...", "Somente um pacote"},
        {0, 0, 4, 0, true, "Por favor aguarde...", "Pacote 0 de 4"},
        // A pack counter without a total still shows the bar.
        {5, 5, 0, 2, true, "Bytes 5 de 5", "Pacote 2 de 0"},
    };
    for (const DisplayCase &c : cases) {
        // The trace names the expected bytes label. Two rows share "Por favor aguarde...", so for
        // those rows the trace alone does not tell which one failed.
        SCOPED_TRACE(c.lbBytes);
        const ProgressView v = MontaProgresso(c.bytes, c.bytesMax, c.packs, c.pack);
        EXPECT_EQ(v.bytesMax, c.bytesMax);
        EXPECT_EQ(v.bytes, c.bytes);
        EXPECT_EQ(v.packVisible, c.packVisible);
        EXPECT_EQ(v.lbBytes, QString::fromUtf8(c.lbBytes));
        EXPECT_EQ(v.lbPacote, QString::fromUtf8(c.lbPacote));
    }
}

TEST(TransferDisplay, PlacesNumbersIntoTranslatedTemplates)
{
    // This translation returns English templates for the two Portuguese keys and passes any other
    // text through unchanged. The %d markers show that MontaProgresso fills its numbers into
    // whatever template comes back.
    const auto english = [](const QString &s) {
        if (s == kBytesDe)
            return QStringLiteral("Bytes %d of %d");
        if (s == kPacoteDe)
            return QStringLiteral("Packet %d of %d");
        return s;
    };
    // The lambda passed below captures nothing and reaches english only through this static
    // pointer. The pointer must therefore be set before MontaProgresso is called.
    static decltype(english) *fn = nullptr;
    fn = &english;
    const ProgressView v = MontaProgresso(7, 9, 2, 1, [](const QString &s) { return (*fn)(s); });
    EXPECT_EQ(v.lbBytes, QStringLiteral("Bytes 7 of 9"));
    EXPECT_EQ(v.lbPacote, QStringLiteral("Packet 1 of 2"));
}

TEST(TransferError, ShowsFourHexDigitsAndTheLibrarysText)
{
    struct Case { int code; const char *shown; bool warning; };
    // Codes are padded to four upper-case hex digits: 700 is 0x2BC and is shown as 0x02BC. Among
    // these cases only code 0 is not a warning, and each description must equal the kernel's
    // DescricaoErro for the same code.
    const Case cases[] = {{26, "0x001A", true}, {0, "0x0000", false}, {700, "0x02BC", true}, {6, "0x0006", true}};
    for (const Case &c : cases) {
        const ErrorView v = ExibeErro(c.code);
        EXPECT_EQ(v.codigo, QString::fromLatin1(c.shown));
        EXPECT_EQ(v.warning, c.warning);
        EXPECT_EQ(v.descricao, q9::kernel::TKernel::DescricaoErro(c.code));
    }
}

// Keeps every Progresso call as its four arguments in arrival order, so tests can count calls and
// compare values.
class RecordingTarget : public ProgressTarget
{
public:
    void Progresso(int bytes, int bytesMax, int packs, int pack) override
    {
        calls.append({bytes, bytesMax, packs, pack});
    }
    QList<QList<int>> calls;
};

void drainEvents()
{
    // The emit below crosses into the manager's thread as a queued call, so the loop must run
    // before the target can have been reached.
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
}

TEST(ProgressRouting, ReachesOnlyTheFirstDeviceOnTheChannelThatHasATarget)
{
    q9::kernel::TKernel kernel;
    // Devices 10 and 11 share channel 3 (one RS-485 line); 12 is on channel 4.
    TProgressManager manager(kernel, [] { return QList<QPair<int, int>>{{10, 3}, {11, 3}, {12, 4}, {13, -1}}; });
    RecordingTarget second, other;
    // Devices 11 and 12 have targets and 10 has none, so on channel 3 the first device with a
    // target is 11.
    manager.setTarget(11, &second);
    manager.setTarget(12, &other);

    // Through the library's signal: queued to the manager's thread.
    Q_EMIT kernel.OnProgresso(3, 100, 400, 2, 5);
    drainEvents();
    ASSERT_EQ(second.calls.size(), 1);
    // (bytes, bytesMax, packs = bufferMax, pack = buffer)
    EXPECT_EQ(second.calls[0], (QList<int>{100, 400, 5, 2}));
    EXPECT_TRUE(other.calls.isEmpty());

    // A device without a channel never matches the "no channel" index.
    manager.setTarget(13, &other);
    manager.OnProgresso(-1, 1, 1, 0, 0);
    // A channel whose devices have no target: ignored.
    manager.OnProgresso(9, 1, 1, 0, 0);
    // Neither event reached a target, and second still holds its single call from the signal.
    EXPECT_TRUE(other.calls.isEmpty());
    EXPECT_EQ(second.calls.size(), 1);

    {
        // first lives only inside this block. While it is set on device 10, it takes channel 3's
        // events ahead of device 11.
        RecordingTarget first;
        manager.setTarget(10, &first);
        manager.OnProgresso(3, 1, 2, 0, 0);
        EXPECT_EQ(first.calls.size(), 1);
        EXPECT_EQ(second.calls.size(), 1);
    }
    // The destroyed target clears itself; the next device on the line gets it.
    manager.OnProgresso(3, 2, 2, 0, 0);
    EXPECT_EQ(second.calls.size(), 2);
    // After clearTarget, no device on channel 3 has a target, so the next event on channel 3 is
    // dropped.
    manager.clearTarget(11);
    manager.OnProgresso(3, 2, 2, 0, 0);
    EXPECT_EQ(second.calls.size(), 2);
}

TEST(TransferWindow, ServesEveryRunningTransferAndMayCloseOnlyWhenAllEnded)
{
    q9::kernel::TKernel kernel;
    TProgressManager manager(kernel, [] { return QList<QPair<int, int>>{{1, 0}, {2, 1}}; });
    // The manager is passed to the model, so that the model becomes the manager's target for each
    // device it serves.
    TransferWindowModel model(&manager);
    int shown = 0, closed = 0;
    QObject::connect(&model, &TransferWindowModel::showRequested, [&](int) { ++shown; });
    QObject::connect(&model, &TransferWindowModel::closeRequested, [&] { ++closed; });

    // From a worker thread, as transfers call it.
    QThread *worker = QThread::create([&] {
        model.openFor(1);
        model.openFor(2);
        model.closeFor(1);
    });
    worker->start();
    worker->wait();
    delete worker;
    EXPECT_TRUE(model.mayClose()) << "nothing applied before the GUI thread runs it";
    // Only once this thread drains its queue are the three calls applied: two shows, device 1
    // opened then closed, and device 2 still open with the model as its target.
    drainEvents();
    EXPECT_EQ(shown, 2);
    EXPECT_FALSE(model.mayClose());
    EXPECT_EQ(manager.target(1), nullptr);
    EXPECT_EQ(manager.target(2), &model);

    // Device 1 (channel 0) is no longer served; device 2 (channel 1) is.
    manager.OnProgresso(0, 5, 10, 3, 7);
    // The channel 0 event leaves the view on its waiting text. The channel 1 event gives "5 de 10"
    // and pack 3 of 7, taken from buffer 3 and bufferMax 7.
    EXPECT_EQ(model.view().lbBytes, QStringLiteral("Por favor aguarde..."));
    manager.OnProgresso(1, 5, 10, 3, 7);
    EXPECT_EQ(model.view().lbBytes, QStringLiteral("Bytes 5 de 10"));
    EXPECT_EQ(model.view().lbPacote, QStringLiteral("Pacote 3 de 7"));

    EXPECT_EQ(closed, 0);
    // Closing the last open device emits closeRequested once, makes mayClose true and removes the
    // model as device 2's target.
    model.closeFor(2);
    drainEvents();
    EXPECT_EQ(closed, 1);
    EXPECT_TRUE(model.mayClose());
    EXPECT_EQ(manager.target(2), nullptr);
}

TEST(OperationWorkers, RunOneKeyInOrderWhileOtherKeysProceed)
{
    q9::db::TConnectionMonitor monitor;
    // The factory builds each TdmMain that the pool passes to its jobs. Two workers are requested.
    OperationPool pool([&monitor] { return std::make_unique<q9::db::TdmMain>(monitor); }, 2);
    ASSERT_EQ(pool.workerCount(), 2);

    std::mutex m;
    QList<int> order;
    // inFlightKey1 counts key-1 jobs running at the same moment. overlap is bumped whenever that
    // count goes above one.
    std::atomic<int> inFlightKey1{0};
    std::atomic<int> overlap{0};
    std::atomic<bool> releaseFirst{false};
    std::atomic<bool> otherKeyDone{false};
    std::atomic<int> finished{0};

    // The first key-1 job polls until it is released, capped at five seconds so a stalled pool
    // cannot hang the test.
    pool.enqueue(1, [&](q9::db::TdmMain &) {
        if (++inFlightKey1 > 1)
            ++overlap;
        QElapsedTimer t;
        t.start();
        while (!releaseFirst && t.elapsed() < 5000)
            QThread::msleep(2);
        {
            std::lock_guard lock(m);
            order.append(1);
        }
        --inFlightKey1;
        ++finished;
    });
    for (int i = 2; i <= 4; ++i) {
        // Three more key-1 jobs are queued behind it. i is captured by value, so each job appends
        // its own number.
        pool.enqueue(1, [&, i](q9::db::TdmMain &) {
            if (++inFlightKey1 > 1)
                ++overlap;
            {
                std::lock_guard lock(m);
                order.append(i);
            }
            --inFlightKey1;
            ++finished;
        });
    }
    // Key 2 runs on the free worker while key 1's first job still blocks.
    pool.enqueue(2, [&](q9::db::TdmMain &) {
        otherKeyDone = true;
        ++finished;
    });
    QElapsedTimer t;
    t.start();
    // This waits up to five seconds for key 2, which can only run on the second worker while key
    // 1's first job holds the other.
    while (!otherKeyDone && t.elapsed() < 5000)
        QThread::msleep(2);
    EXPECT_TRUE(otherKeyDone.load());
    {
        std::lock_guard lock(m);
        EXPECT_TRUE(order.isEmpty()) << "key 1 must wait for its first job";
    }
    // Releasing the first job lets all five jobs finish. The order must then read 1, 2, 3, 4, and
    // overlap must be zero, meaning key 1's jobs ran one at a time.
    releaseFirst = true;
    t.restart();
    while (finished < 5 && t.elapsed() < 5000)
        QThread::msleep(2);
    EXPECT_EQ(finished.load(), 5);
    EXPECT_EQ(overlap.load(), 0);
    // The lock is held to the end of the test so that order is read under the same mutex the jobs
    // used.
    std::lock_guard lock(m);
    EXPECT_EQ(order, (QList<int>{1, 2, 3, 4}));
}

} // namespace

namespace {

TEST(OperationWorkers, TheHighestPriorityOfTheWaitingKeysRunsFirst)
{
    q9::db::TConnectionMonitor monitor;
    OperationPool pool([&monitor] { return std::make_unique<q9::db::TdmMain>(monitor); }, 1);
    const QHash<int, int> priority{{1, 1}, {2, 4}, {3, 2}, {9, 6}};
    // Priorities come from the hash. A key missing from it would get QHash's default value of 0.
    pool.setPriorityOf([&priority](int key) { return priority.value(key); });

    std::promise<void> entered, release;
    std::shared_future<void> released = release.get_future().share();
    // Key 9 holds the only worker until released. entered confirms it has started before the other
    // jobs are queued.
    pool.enqueue(9, [&](q9::db::TdmMain &) {
        entered.set_value();
        released.wait();
    });
    ASSERT_EQ(entered.get_future().wait_for(std::chrono::seconds(10)), std::future_status::ready);

    std::mutex m;
    QList<int> order;
    std::promise<void> allDone;
    std::atomic<int> left{5};
    // Queued while the only worker is busy: they wait together.
    for (const int key : {1, 2, 3, 2, 1}) {
        pool.enqueue(key, [&, key](q9::db::TdmMain &) {
            {
                std::lock_guard lock(m);
                order.append(key);
            }
            if (--left == 0)
                allDone.set_value();
        });
    }
    // Once freed, the worker takes key 2 (priority 4), then key 3 (2), then key 1 (1). Within each
    // key, jobs keep their enqueue order, which gives 2, 2, 3, 1, 1.
    release.set_value();
    ASSERT_EQ(allDone.get_future().wait_for(std::chrono::seconds(10)), std::future_status::ready);
    std::lock_guard lock(m);
    EXPECT_EQ(order, (QList<int>{2, 2, 3, 1, 1})) << "a key's own jobs keep their order";
}

TEST(OperationWorkers, DeliverResultsOnTheGuiThreadOnlyToLivingWindows)
{
    q9::db::TConnectionMonitor monitor;
    OperationPool pool([&monitor] { return std::make_unique<q9::db::TdmMain>(monitor); }, 2);
    QObject window;
    // closed is deleted right after its job is queued, while that job still sleeps for 50 ms, so
    // its completion callback must never run.
    auto *closed = new QObject;
    std::atomic<QThread *> jobThread{nullptr};
    QThread *doneThread = nullptr;
    int delivered = 0;
    bool closedCalled = false;

    // The third and fourth arguments are a context object and a completion callback. The test
    // expects the job to run off this thread and the callback to run on it.
    pool.enqueue(1, [&](q9::db::TdmMain &) { jobThread = QThread::currentThread(); }, &window, [&] {
        doneThread = QThread::currentThread();
        ++delivered;
    });
    pool.enqueue(2, [&](q9::db::TdmMain &) { QThread::msleep(50); }, closed, [&] { closedCalled = true; });
    delete closed;

    QElapsedTimer t;
    t.start();
    // This pumps events in 10 ms slices until the first result arrives, for at most five seconds.
    while (delivered == 0 && t.elapsed() < 5000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    // Let the second job finish and post its result too.
    while (t.elapsed() < 300)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    EXPECT_EQ(delivered, 1);
    EXPECT_NE(jobThread.load(), QThread::currentThread());
    EXPECT_EQ(doneThread, QThread::currentThread());
    EXPECT_FALSE(closedCalled);
}

} // namespace

namespace {

TEST(OperationWorkers, SuspendWaitsForRunningJobsHoldsQueuedOnesAndGivesUpAfterItsTimeOut)
{
    q9::db::TConnectionMonitor monitor;
    OperationPool pool([&monitor] { return std::make_unique<q9::db::TdmMain>(monitor); }, 2);

    std::promise<void> entered, release;
    std::atomic<bool> firstEnded{false};
    // This job holds a worker until release is set, so the suspend below has a running job to wait
    // for.
    pool.enqueue(1, [&](q9::db::TdmMain &) {
        entered.set_value();
        release.get_future().wait();
        firstEnded = true;
    });
    ASSERT_EQ(entered.get_future().wait_for(std::chrono::seconds(10)), std::future_status::ready);
    // suspend blocks, so it runs on its own thread. With a 10-second limit it must return true,
    // and only after the first job has ended.
    auto suspended = std::async(std::launch::async, [&] { return pool.suspend(10000); });
    release.set_value();
    ASSERT_TRUE(suspended.get());
    EXPECT_TRUE(firstEnded) << "suspend returned while a job still ran";

    std::promise<void> queuedRan;
    // A job queued while suspended must not run within 100 ms, and must run once resume is called.
    pool.enqueue(2, [&](q9::db::TdmMain &) { queuedRan.set_value(); });
    auto ran = queuedRan.get_future();
    EXPECT_EQ(ran.wait_for(std::chrono::milliseconds(100)), std::future_status::timeout)
        << "a job ran while the workers were suspended";
    pool.resume();
    ASSERT_EQ(ran.wait_for(std::chrono::seconds(10)), std::future_status::ready);

    // A job that does not end in time: the suspension is given up and work goes on.
    std::promise<void> stuckEntered, unstick;
    pool.enqueue(3, [&](q9::db::TdmMain &) {
        stuckEntered.set_value();
        unstick.get_future().wait();
    });
    ASSERT_EQ(stuckEntered.get_future().wait_for(std::chrono::seconds(10)), std::future_status::ready);
    // With one job stuck, a 50 ms suspend returns false. The pool keeps working, so key 4 still
    // runs on the other worker.
    EXPECT_FALSE(pool.suspend(50));
    std::promise<void> otherRan;
    pool.enqueue(4, [&](q9::db::TdmMain &) { otherRan.set_value(); });
    EXPECT_EQ(otherRan.get_future().wait_for(std::chrono::seconds(10)), std::future_status::ready);
    // Lets the stuck job end while the promises it waits on are still in scope.
    unstick.set_value();
}

} // namespace
