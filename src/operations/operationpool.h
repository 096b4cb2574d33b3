#pragma once

#include <QList>
#include <QMutex>
#include <QObject>
#include <QWaitCondition>
#include <deque>
#include <functional>
#include <memory>
#include <set>
#include <vector>

class QThread;

namespace q9::db {
class TdmMain;
}

namespace q9::operations {

// A small fixed pool of operation workers, each with its own data module.
// Work is queued under a channel key (a device code, or the shared line of
// RS-485 devices) and runs in order per key: a key's next job waits until its
// previous one ended, while other keys use the other worker. Jobs report
// through signals of objects on the GUI thread (queued by Qt).
class OperationPool : public QObject
{
    Q_OBJECT
public:
    using DataModuleFactory = std::function<std::unique_ptr<db::TdmMain>()>;
    using Job = std::function<void(db::TdmMain &dm)>;

    // The factory runs on each worker thread, so each connection belongs to
    // the thread that uses it.
    explicit OperationPool(DataModuleFactory factory, int workers = 2, QObject *parent = nullptr);
    ~OperationPool() override; // lets running jobs end, drops queued ones

    void enqueue(int key, Job job);
    // The key of a device's work: its channel, which RS-485 devices on one
    // line share, so their work queues up instead of being refused as busy;
    // a device without a channel by its code.
    static int chave(int deviceCode, int threadIndex)
    {
        return threadIndex >= 0 ? threadIndex : -deviceCode - 1;
    }
    // As above; afterwards `done` runs on the pool's (GUI) thread, queued,
    // unless `context` (a window) is gone by then. Results travel in what
    // the two functions share.
    void enqueue(int key, Job job, QObject *context, std::function<void()> done);
    int workerCount() const { return int(m_threads.size()); }
    // The weight of a key's work: when several keys wait, the highest runs
    // first (oldest first among equals). Unset, every key weighs the same.
    void setPriorityOf(std::function<int(int key)> priorityOf);

    // Lets the running jobs end, then every worker closes its connection and
    // takes no job until resume(); jobs queued meanwhile wait. False (and
    // resumed again) when a job is still running after `timeoutMs`.
    bool suspend(int timeoutMs);
    void resume();

Q_SIGNALS:
    // After each job, on the worker's thread (connect queued to windows).
    void jobFinished(int key);

private:
    struct Item
    {
        int key;
        Job job;
    };
    void run();
    enum class Next { Job, Suspend, Stop };
    Next takeNext(Item &out);
    // A worker's stay while suspended: its connection closed, back on resume.
    void stayClosed(db::TdmMain &dm);

    DataModuleFactory m_factory;
    std::function<int(int key)> m_priorityOf;
    QMutex m_mutex;
    QWaitCondition m_wake;
    std::deque<Item> m_queue;
    std::set<int> m_running;
    bool m_stopping = false;
    bool m_suspended = false;
    int m_closed = 0; // workers with their connection closed for a suspension
    std::vector<QThread *> m_threads;
};

} // namespace q9::operations
