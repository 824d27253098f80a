/*
 * Implements TickLoop on a wrapping millisecond clock: each pass checks the wake source, then the
 * tick, then the deadline, and sleeps on the wake source for whichever is nearer.
 */
#include "job/TickLoop.h"

#include "job/WakeSource.h"
#include "platform/TickClock.h"


namespace {
// Milliseconds from now until tick, 0 when it has passed (ticks wrap: compared by difference).
uint32_t MsUntil(uint32_t tick, uint32_t now)
{
    // Example: tick 5 and now 0xFFFFFFFE give a difference of 7, so a tick past the wrap still
    // counts as future.
    const auto diff = static_cast<int32_t>(tick - now);
    return diff > 0 ? static_cast<uint32_t>(diff) : 0;
}
}  // namespace

TickLoop::TickLoop(TickClock& clock, WakeSource& wake, uint32_t periodMs)
    : clock(clock), wake(wake), periodMs(periodMs), nextTickMs(clock.Now() + periodMs)
{
}

TickLoop::Wake TickLoop::Wait(std::optional<uint32_t> deadlineMs)
{
    for (;;) {
        if (wake.Drain()) return Wake::Signal;
        const uint32_t now = clock.Now();
        uint32_t waitMs = MsUntil(nextTickMs, now);
        if (waitMs == 0) {
            nextTickMs += periodMs;
            // If more than a period was missed, e.g. period 500, next tick 1000, now 2300: 1500
            // has passed too, so the next tick becomes 2800.
            if (MsUntil(nextTickMs, now) == 0) nextTickMs = now + periodMs;
            return Wake::Tick;
        }
        if (deadlineMs) {
            const uint32_t toDeadline = MsUntil(*deadlineMs, now);
            if (toDeadline == 0) return Wake::Deadline;
            if (toDeadline < waitMs) waitMs = toDeadline;
        }
        wake.WaitFor(waitMs);
    }
}
