/*
 * Keeps one process-wide count of pending online requests under a mutex. Bulk writers call yield()
 * to wait on a condition variable until the count drops to zero or their limit passes, and they
 * are counted while they wait.
 */
#include "operations/onlinedemand.h"

#include <algorithm>
#include <condition_variable>
#include <mutex>

namespace q9::operations {

namespace {

std::mutex g_mutex;
std::condition_variable g_idle;
int g_pending = 0;
int g_yielding = 0;

} // namespace

void OnlineDemand::add(int requests)
{
    std::lock_guard lock(g_mutex);
    g_pending += requests;
}

void OnlineDemand::remove(int requests)
{
    std::lock_guard lock(g_mutex);
    // Clamped so a remove larger than what was added leaves zero, never a negative count. Reaching
    // zero wakes every yield().
    g_pending = std::max(0, g_pending - requests);
    if (g_pending == 0)
        g_idle.notify_all();
}

void OnlineDemand::yield(std::chrono::milliseconds limit)
{
    std::unique_lock lock(g_mutex);
    ++g_yielding;
    g_idle.wait_for(lock, limit, [] { return g_pending == 0; });
    --g_yielding;
}

int OnlineDemand::pending()
{
    std::lock_guard lock(g_mutex);
    return g_pending;
}

int OnlineDemand::yielding()
{
    std::lock_guard lock(g_mutex);
    return g_yielding;
}

} // namespace q9::operations
