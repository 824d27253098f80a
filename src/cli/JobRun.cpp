#include "cli/JobRun.h"

#include "cli/TickLoop.h"
#include "cli/WakeSource.h"
#include "serial/CRS232.h"
#include "serial/PortHandoff.h"

#include <cstdio>

namespace {
std::string SecondsText(uint32_t ms)
{
    char text[32];
    std::snprintf(text, sizeof text, "%g", ms / 1000.0);
    return text;
}

UpdateOutcome AwaitResetAndTransfer(UpdateJob& job, Platform& platform, JobRunObserver& observer, WakeSource& wake,
                                    std::optional<uint32_t> resetTimeoutMs)
{
    observer.OnResetAwaited();
    std::optional<uint32_t> giveUpAtMs;
    if (resetTimeoutMs) giveUpAtMs = platform.clock.Now() + *resetTimeoutMs;
    TickLoop loop(platform.clock, wake, kResetTickPeriodMs);
    while (!job.Ended()) {
        switch (loop.Wait(giveUpAtMs)) {
        case TickLoop::Wake::Signal:
            job.Cancel(UpdateEnd::Cancelled);
            observer.OnWaitEnded("Update cancelled.");
            break;
        case TickLoop::Wake::Deadline:
            job.Cancel(UpdateEnd::ResetTimedOut);
            observer.OnWaitEnded("No reset within " + SecondsText(*resetTimeoutMs) + " seconds: update cancelled.");
            break;
        case TickLoop::Wake::Tick:
            switch (job.Tick()) {
            case ResetWait::Event::ResetSeen:
                observer.OnTransferStarting();
                job.RunBootLoaderTransfer();
                break;
            case ResetWait::Event::LineFailed: job.EndOnLineFailure(); break;
            case ResetWait::Event::Waiting: break;
            }
            break;
        }
    }
    return *job.Outcome();
}
}  // namespace

UpdateOutcome RunJob(CKRTX_UpdateApp& app, Platform& platform, const UpdateFiles& files, JobRunObserver& observer,
                     WakeSource& wake, std::optional<uint32_t> resetTimeoutMs, const JobBegin& begin,
                     bool rememberPort)
{
    if (observer.StopRequested()) {
        observer.OnWaitEnded("Update cancelled.");
        return OutcomeOf(UpdateEnd::Cancelled);
    }
    CRS232 channel(platform.serial);
    PortHandoff handoff(platform.windows, platform.clock);
    UpdateJob job(app, platform, channel, handoff, files, observer);
    job.RememberPort(rememberPort);
    if (!begin(job)) return *job.Outcome();
    return AwaitResetAndTransfer(job, platform, observer, wake, resetTimeoutMs);
}
