#pragma once

#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

namespace q9::online {

// Commits one online burst at a time on a thread of its own, so the decision
// thread decides the next burst on its other connection while the engine
// writes the pages of this one.
class BurstCommitter
{
public:
    // afterEach runs on the committer's thread once each commit has run and
    // the committer is idle again.
    explicit BurstCommitter(std::function<void()> afterEach = {});
    // Runs the commit in hand to its end first.
    ~BurstCommitter();
    BurstCommitter(const BurstCommitter &) = delete;
    BurstCommitter &operator=(const BurstCommitter &) = delete;

    // Waits until the commit before has run, then starts this one.
    void start(std::function<void()> commit);
    // Waits until the commit in hand has run.
    void wait();
    bool idle() const;

private:
    void run();

    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    std::function<void()> m_afterEach;
    std::function<void()> m_commit; // in hand; empty when idle
    bool m_stopping = false;
    std::thread m_thread;
};

} // namespace q9::online
