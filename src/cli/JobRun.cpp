/*
 * Builds one update job over the platform with its own serial channel and port hand-off, runs it
 * to its outcome on the calling thread, and puts into words for the observer why a reset wait
 * ended without a reset.
 */
#include "cli/JobRun.h"

#include "job/RunToOutcome.h"
#include "serial/CRS232.h"
#include "serial/PortHandoff.h"

#include <cstdio>

namespace {
std::string SecondsText(uint32_t ms)
{
    char text[32];
    // "%g" drops trailing zeros, so 30000 ms reads "30" and 2500 ms reads "2.5".
    std::snprintf(text, sizeof text, "%g", ms / 1000.0);
    return text;
}
}  // namespace

UpdateOutcome RunJob(Platform& platform, const UpdateFiles& files, JobRunObserver& observer, WakeSource& wake,
                     std::optional<uint32_t> resetTimeoutMs, const UpdateTarget& target)
{
    CRS232 channel(platform.serial);
    PortHandoff handoff(platform.windows, platform.clock);
    UpdateJob job(platform, channel, handoff, files, observer);
    const UpdateOutcome outcome = RunToOutcome(job, target, platform.clock, wake, resetTimeoutMs);
    if (outcome.end == UpdateEnd::Cancelled) observer.OnWaitEnded("Update cancelled.");
    if (outcome.end == UpdateEnd::ResetTimedOut)
        observer.OnWaitEnded("No reset within " + SecondsText(*resetTimeoutMs) + " seconds: update cancelled.");
    return outcome;
}
