/*
 * Runs queued jobs on a fixed set of worker threads, each with a data module made on that thread.
 * enqueue() adds an item under the mutex and wakes the workers. Each worker's run() loop takes a
 * job from takeNext() whose key is not running, runs it, frees the key and emits jobFinished.
 * suspend() and stayClosed() share m_suspended and m_closed, so the caller can wait until every
 * worker has closed its connection. The destructor sets m_stopping, drops queued jobs and joins
 * the threads.
 */
#include "operations/operationpool.h"

#include "core/errorlog.h"
#include "core/threadpriority.h"
#include "db/tdmmain.h"

#include <QDeadlineTimer>
#include <QPointer>
#include <QThread>
#include <exception>

namespace q9::operations {

OperationPool::OperationPool(DataModuleFactory factory, int workers, QObject *parent)
    : QObject(parent), m_factory(std::move(factory))
{
    // A workers value of zero or less still gives one worker.
    for (int i = 0; i < std::max(1, workers); ++i) {
        QThread *t = QThread::create([this] { run(); });
        t->setObjectName(QStringLiteral("q9-operation-%1").arg(i));
        m_threads.push_back(t);
        t->start();
    }
}

OperationPool::~OperationPool()
{
    {
        QMutexLocker lock(&m_mutex);
        // Queued jobs are dropped, and a running job still finishes before its thread's wait()
        // returns.
        m_stopping = true;
        m_queue.clear();
        m_wake.wakeAll();
    }
    for (QThread *t : m_threads) {
        t->wait();
        delete t;
    }
}

void OperationPool::enqueue(int key, Job job)
{
    QMutexLocker lock(&m_mutex);
    if (m_stopping)
        return;
    m_queue.push_back({key, std::move(job)});
    m_wake.wakeAll();
}

void OperationPool::enqueue(int key, Job job, QObject *context, std::function<void()> done)
{
    // The pointer is made here and tested on this thread, where windows die.
    QPointer<QObject> target(context);
    // After the job, done is posted to this object's thread, and the QPointer test there skips it
    // if the context object was destroyed meanwhile.
    enqueue(key, [this, job = std::move(job), target, done = std::move(done)](db::TdmMain &dm) {
        job(dm);
        QMetaObject::invokeMethod(this, [target, done] {
            if (target && done)
                done();
        }, Qt::QueuedConnection);
    });
}

void OperationPool::setPriorityOf(std::function<int(int key)> priorityOf)
{
    QMutexLocker lock(&m_mutex);
    m_priorityOf = std::move(priorityOf);
}

bool OperationPool::suspend(int timeoutMs)
{
    QMutexLocker lock(&m_mutex);
    m_suspended = true;
    m_wake.wakeAll();
    QDeadlineTimer deadline(timeoutMs);
    while (m_closed < int(m_threads.size())) {
        // On timeout the suspension is undone, and the workers already in stayClosed are woken so
        // they leave it.
        if (!m_wake.wait(&m_mutex, deadline)) {
            m_suspended = false;
            m_wake.wakeAll();
            return false;
        }
    }
    return true;
}

void OperationPool::resume()
{
    QMutexLocker lock(&m_mutex);
    m_suspended = false;
    m_wake.wakeAll();
}

void OperationPool::stayClosed(db::TdmMain &dm)
{
    dm.Disconnect();
    QMutexLocker lock(&m_mutex);
    // Counted before waiting so suspend()'s loop can see this worker closed. resume() or the
    // destructor ends the wait.
    ++m_closed;
    m_wake.wakeAll();
    while (m_suspended && !m_stopping)
        m_wake.wait(&m_mutex);
    --m_closed;
}

OperationPool::Next OperationPool::takeNext(Item &out)
{
    QMutexLocker lock(&m_mutex);
    for (;;) {
        if (m_stopping)
            return Next::Stop;
        if (m_suspended)
            return Next::Suspend;
        // Each idle key's oldest job competes; later jobs of a key, and every
        // job of a busy key, wait their turn.
        auto best = m_queue.end();
        int bestPriority = 0;
        std::set<int> seen;
        for (auto it = m_queue.begin(); it != m_queue.end(); ++it) {
            // For example, with queued keys 5, 5, 7 and key 5 running, both jobs of key 5 are
            // skipped and 7 is taken. The seen set lets only each key's first job compete.
            if (m_running.count(it->key) || !seen.insert(it->key).second)
                continue;
            const int priority = m_priorityOf ? m_priorityOf(it->key) : 0;
            // A strict > keeps the oldest among equal priorities. Without a priority function, the
            // first eligible job wins at once.
            if (best == m_queue.end() || priority > bestPriority) {
                best = it;
                bestPriority = priority;
            }
            if (!m_priorityOf)
                break;
        }
        if (best != m_queue.end()) {
            out = std::move(*best);
            m_queue.erase(best);
            m_running.insert(out.key);
            return Next::Job;
        }
        m_wake.wait(&m_mutex);
    }
}

void OperationPool::run()
{
    // Collections and transfers give way to online decisions on a busy machine.
    core::setThreadRole(core::ThreadRole::SegundoPlano);
    std::unique_ptr<db::TdmMain> dm = m_factory ? m_factory() : nullptr;
    // A worker without a data module ends at once and takes no jobs.
    if (!dm) {
        core::LogError(QStringLiteral("OperationPool"), QStringLiteral("no data module for the worker"));
        return;
    }
    Item item;
    for (Next next = takeNext(item); next != Next::Stop; next = takeNext(item)) {
        if (next == Next::Suspend) {
            stayClosed(*dm);
            continue;
        }
        try {
            item.job(*dm);
        } catch (const std::exception &e) {
            core::LogError(QStringLiteral("OperationPool"), QString::fromUtf8(e.what()));
        } catch (...) {
            core::LogError(QStringLiteral("OperationPool"), QStringLiteral("unknown exception"));
        }
        const int key = item.key;
        // Clearing the job releases its captures now instead of when the item is next overwritten.
        item.job = {};
        {
            QMutexLocker lock(&m_mutex);
            m_running.erase(key);
            m_wake.wakeAll();
        }
        Q_EMIT jobFinished(key);
    }
}

} // namespace q9::operations
