#pragma once
#include "platform/TickClock.h"

#include <cstdint>

// The millisecond tick from QueryPerformanceCounter (wrapping at 2^32 like GetTickCount, but moving
// in steps of one millisecond instead of about 16), and waits that end within about a millisecond
// of their time: a high-resolution waitable timer, or where the system has none, Sleep with the
// timer resolution raised to 1 ms for the wait.
class WindowsTickClock : public TickClock {
public:
    WindowsTickClock();
    uint32_t Now() override;
    void Sleep(uint32_t ms) override;

private:
    int64_t countsPerSecond;
};

// Milliseconds of a performance counter reading, wrapped to 32 bits; exact for any count (no
// product of the count and 1000 that could overflow).
uint32_t MillisecondsOfCount(int64_t count, int64_t countsPerSecond);
