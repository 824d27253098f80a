#pragma once
#include "platform/TickClock.h"

#include <cstdint>

// A time limit on the millisecond tick clock, started when made. Elapsed time is the unsigned
// difference of ticks, so it stays right across the counter's wrap. The limit is reached when the
// elapsed time is at least limitMs; a limit of 0 is reached at once.
class Deadline {
public:
    Deadline(TickClock& clock, uint32_t limitMs) : clock(clock), start(clock.Now()), limitMs(limitMs) {}

    uint32_t ElapsedMs() const { return clock.Now() - start; }
    bool Reached() const { return ElapsedMs() >= limitMs; }
    // Milliseconds until the limit is reached; 0 once it is.
    uint32_t RemainingMs() const
    {
        const uint32_t elapsed = ElapsedMs();
        return elapsed >= limitMs ? 0 : limitMs - elapsed;
    }
    // Blocks until the limit is reached, sleeping in the system for the time left on every turn
    // (a sleep may end early; it never spins).
    void SleepUntilReached() const
    {
        while (!Reached()) clock.Sleep(RemainingMs());
    }

private:
    TickClock& clock;
    uint32_t start;
    uint32_t limitMs;
};
