#pragma once
#include "platform/TickClock.h"

#include <algorithm>
#include <cstdint>
#include <vector>

// The real tick clock, noting every sleep asked of it: a test tells one wait from two by the waits
// themselves, not by how long a busy machine took.
class RecordingClock : public TickClock {
public:
    explicit RecordingClock(TickClock& real) : real(real) {}
    uint32_t Now() override { return real.Now(); }
    void Sleep(uint32_t ms) override
    {
        sleeps.push_back(ms);
        real.Sleep(ms);
    }
    // How many sleeps of exactly ms were asked for.
    long SleepsOf(uint32_t ms) const { return std::count(sleeps.begin(), sleeps.end(), ms); }

    std::vector<uint32_t> sleeps;

private:
    TickClock& real;
};
