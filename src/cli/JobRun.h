#pragma once
#include "job/UpdateJob.h"
#include "job/UpdateObserver.h"
#include "job/UpdateOutcome.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

class WakeSource;

// What the host of a job at a terminal shows beyond what the job itself tells.
class JobRunObserver : public UpdateObserver {
public:
    // The job is armed: the person is to press the device's reset button.
    virtual void OnResetAwaited() = 0;
    // The device answered its reset; its transfer begins.
    virtual void OnTransferStarting() = 0;
    // The wait for the reset ended without one; text says why.
    virtual void OnWaitEnded(const std::string& text) = 0;
};

// How a job is begun on its port or device (UpdateJob::Begin, UpdateJob::BeginOnDevice).
using JobBegin = std::function<bool(UpdateJob&)>;

// One update of one device on the calling thread: a stop asked for so far cancels it before
// anything is opened; begin opens the port and arms the job; the reset is awaited on a 500 ms tick
// until it comes, a stop wakes the wait (wake.Drain()) or resetTimeoutMs (when given) passes; then
// the transfer. The channel and hand-off are the job's own. Returns the outcome; nothing ends it
// without one.
UpdateOutcome RunJob(CKRTX_UpdateApp& app, Platform& platform, const UpdateFiles& files, JobRunObserver& observer,
                     WakeSource& wake, std::optional<uint32_t> resetTimeoutMs, const JobBegin& begin,
                     bool rememberPort);
