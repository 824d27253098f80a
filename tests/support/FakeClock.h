#pragma once
#include "platform/TickClock.h"

#include <cstdint>

// A clock that moves only when waited on, so time-outs are exact and cost no real time.
class FakeClock : public TickClock {
public:
    explicit FakeClock(uint32_t start = 1000) : now(start) {}
    uint32_t Now() override { return now; }
    void Sleep(uint32_t ms) override
    {
        now += ms;
        sleptMs += ms;
    }
    void Advance(uint32_t ms) { now += ms; }

    uint32_t now;
    uint64_t sleptMs = 0;
};
