#pragma once
#include <cstdint>
#include <optional>

class WakeSource;
class TickClock;

// The terminal program's timer: sleeps until the next tick of a fixed period, a stop request,
// or a deadline, whichever comes first. Ticks do not pile up: one that comes late (a long handler)
// is not made up, as window timers are not.
class TickLoop {
public:
    enum class Wake { Tick, Signal, Deadline };

    // The first tick is periodMs from now.
    TickLoop(TickClock& clock, WakeSource& wake, uint32_t periodMs);

    // Blocks until something is due. Wake::Tick schedules the next tick; Wake::Deadline only comes
    // when deadlineMs (a tick of the clock) is given and reached.
    Wake Wait(std::optional<uint32_t> deadlineMs);

private:
    TickClock& clock;
    WakeSource& wake;
    uint32_t periodMs;
    uint32_t nextTickMs;
};
