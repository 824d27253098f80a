#pragma once
#include "job/UpdateJob.h"
#include "job/UpdateOutcome.h"

#include <cstdint>
#include <optional>

class TickClock;
class WakeSource;

// Runs one job to its outcome on the calling thread, for every host that has no window: a stop
// asked for so far (the observer's StopRequested) cancels it before anything is opened; Begin opens
// the target and arms the job; the reset is awaited on a 500 ms tick until it comes, a stop wakes
// the wait (wake.Drain(): the job ends Cancelled) or resetTimeoutMs (when given) passes (it ends
// ResetTimedOut); then the transfer. Nothing ends it without an outcome.
UpdateOutcome RunToOutcome(UpdateJob& job, const UpdateTarget& target, TickClock& clock, WakeSource& wake,
                           std::optional<uint32_t> resetTimeoutMs);
