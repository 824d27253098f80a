#pragma once
#include "cli/StopRequests.h"
#include "job/WakeSource.h"

#include <condition_variable>
#include <mutex>

// The stop requests of a run of several devices, passed from the thread that watches the signals
// to the jobs' threads. As a wake source it wakes every job still waiting for its reset at the
// first request, and keeps them awake (each cancels its own update).
class StopBoard : public WakeSource {
public:
    // The requests so far (they only grow).
    void Post(const StopRequests& now);
    StopRequests Current() const;

    void WaitFor(uint32_t ms) override;
    bool Drain() override { return Current().Stop(false); }

private:
    mutable std::mutex mutex;
    std::condition_variable posted;
    StopRequests requests;
};
