/*
 * Drives an UpdateJob without a window: Begin, then a TickLoop that turns ticks, stop signals and
 * the reset deadline into job calls until the job has an outcome.
 */
#include "job/RunToOutcome.h"

#include "job/TickLoop.h"
#include "platform/TickClock.h"

UpdateOutcome RunToOutcome(UpdateJob& job, const UpdateTarget& target, TickClock& clock, WakeSource& wake,
                           std::optional<uint32_t> resetTimeoutMs)
{
    // A job that has already ended skips Begin; a refused Begin has already recorded its outcome.
    if (!job.Ended() && !job.Begin(target)) return *job.Outcome();
    std::optional<uint32_t> giveUpAtMs;
    if (resetTimeoutMs) giveUpAtMs = clock.Now() + *resetTimeoutMs;
    TickLoop loop(clock, wake, kResetTickPeriodMs);
    while (!job.Ended()) {
        switch (loop.Wait(giveUpAtMs)) {
        case TickLoop::Wake::Signal: job.Cancel(UpdateEnd::Cancelled); break;
        case TickLoop::Wake::Deadline: job.Cancel(UpdateEnd::ResetTimedOut); break;
        case TickLoop::Wake::Tick:
            switch (job.Tick()) {
            case UpdateJob::State::TransferDue:
            // A line failure also goes through Transfer, which reports it as a failed transfer.
            case UpdateJob::State::LineFailed: job.Transfer(); break;
            case UpdateJob::State::WaitingForReset:
            case UpdateJob::State::Ended: break;
            }
            break;
        }
    }
    return *job.Outcome();
}
