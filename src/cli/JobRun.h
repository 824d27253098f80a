#pragma once
#include "job/UpdateJob.h"
#include "job/UpdateObserver.h"
#include "job/UpdateOutcome.h"

#include <cstdint>
#include <optional>
#include <string>

class WakeSource;

// What the host of a job at a terminal shows beyond what the job itself tells.
class JobRunObserver : public UpdateObserver {
public:
    // The wait for the reset ended without one; text says why.
    virtual void OnWaitEnded(const std::string& text) = 0;
};

// One update of one device on the calling thread, with a channel and hand-off of its own, run to
// its outcome (RunToOutcome); a wait ended by a stop or by resetTimeoutMs is told to the observer.
UpdateOutcome RunJob(Platform& platform, const UpdateFiles& files, JobRunObserver& observer, WakeSource& wake,
                     std::optional<uint32_t> resetTimeoutMs, const UpdateTarget& target);
