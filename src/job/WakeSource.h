#pragma once
#include "platform/TickClock.h"

#include <cstdint>

// What a waiting loop sleeps on: something that can wake it early to stop. The process's signal
// watch for a run of one device; the run's stop board for each job of a run of several.
class WakeSource {
public:
    virtual ~WakeSource() = default;
    // Sleeps until a stop is pending or ms have passed, whichever comes first; may return early.
    virtual void WaitFor(uint32_t ms) = 0;
    // True when a stop arrived since the last call, and clears it.
    virtual bool Drain() = 0;
};

// A wake source nothing stops: it only sleeps on the clock (a benchmark, a test in fake time).
class SleepOnly : public WakeSource {
public:
    explicit SleepOnly(TickClock& clock) : clock(clock) {}
    void WaitFor(uint32_t ms) override { clock.Sleep(ms); }
    bool Drain() override { return false; }

private:
    TickClock& clock;
};
