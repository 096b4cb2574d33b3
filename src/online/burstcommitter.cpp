/*
 * Runs one commit job at a time on its own thread. start hands a job over, first waiting while
 * another is pending. The thread runs the job outside the lock, clears it, wakes the waiters and
 * then calls afterEach. wait and idle test for no pending job. The destructor waits for any
 * pending job, then stops and joins the thread.
 */
#include "online/burstcommitter.h"

#include "core/threadpriority.h"

namespace q9::online {

BurstCommitter::BurstCommitter(std::function<void()> afterEach)
    : m_afterEach(std::move(afterEach)), m_thread([this] { run(); })
{
}

BurstCommitter::~BurstCommitter()
{
    {
        std::unique_lock lock(m_mutex);
        // Waiting first means a job already passed to start is always run before the thread stops.
        m_changed.wait(lock, [this] { return !m_commit; });
        m_stopping = true;
    }
    m_changed.notify_all();
    m_thread.join();
}

void BurstCommitter::start(std::function<void()> commit)
{
    {
        std::unique_lock lock(m_mutex);
        m_changed.wait(lock, [this] { return !m_commit; });
        m_commit = std::move(commit);
    }
    m_changed.notify_all();
}

void BurstCommitter::wait()
{
    std::unique_lock lock(m_mutex);
    m_changed.wait(lock, [this] { return !m_commit; });
}

bool BurstCommitter::idle() const
{
    std::lock_guard lock(m_mutex);
    return !m_commit;
}

void BurstCommitter::run()
{
    // Answers wait on it as they wait on the decisions.
    core::setThreadRole(core::ThreadRole::Decisao);
    std::unique_lock lock(m_mutex);
    for (;;) {
        m_changed.wait(lock, [this] { return m_commit || m_stopping; });
        if (!m_commit)
            return;
        // The job is copied so it can run without the lock. m_commit stays set until the job ends,
        // so start, wait and idle see the committer as busy the whole time.
        const std::function<void()> commit = m_commit;
        lock.unlock();
        commit();
        lock.lock();
        m_commit = nullptr;
        m_changed.notify_all();
        if (m_afterEach) {
            lock.unlock();
            m_afterEach();
            lock.lock();
        }
    }
}

} // namespace q9::online
