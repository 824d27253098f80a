/*
 * Shares stop requests between threads under one mutex; each Post wakes every waiting thread.
 */
#include "cli/StopBoard.h"

#include <chrono>

void StopBoard::Post(const StopRequests& now)
{
    {
        std::lock_guard lock(mutex);
        requests = now;
    }
    posted.notify_all();
}

StopRequests StopBoard::Current() const
{
    std::lock_guard lock(mutex);
    return requests;
}

void StopBoard::WaitFor(uint32_t ms)
{
    std::unique_lock lock(mutex);
    // Returns at the first request; a wake with none waits on.
    posted.wait_for(lock, std::chrono::milliseconds(ms), [this] { return requests.Stop(false); });
}
