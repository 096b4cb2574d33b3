#pragma once

#include <chrono>

namespace q9::operations {

// Online requests waiting for, or inside, a decision, process-wide. Bulk
// writes (a collection's packet) give way to them: an answer is due within
// the device's time-out, a packet can wait a little.
class OnlineDemand
{
public:
    static void add(int requests);
    static void remove(int requests);
    // Waits while requests are waiting, at most `limit`, so bulk work is
    // delayed but never stopped by a steady stream of requests.
    static void yield(std::chrono::milliseconds limit);
    static int pending();
    // Bulk writers inside yield() right now.
    static int yielding();
};

} // namespace q9::operations
