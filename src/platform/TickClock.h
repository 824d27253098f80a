#pragma once
#include <cstdint>

// The millisecond tick counter and the thread's sleep. Ticks are unsigned 32-bit and wrap; compare
// two ticks only by their unsigned difference (Now() - start >= limitMs).
class TickClock {
public:
    virtual ~TickClock() = default;
    // Milliseconds since an arbitrary origin, wrapping at 2^32.
    virtual uint32_t Now() = 0;
    // Blocks the calling thread for ms milliseconds, sleeping in the system (no spinning).
    virtual void Sleep(uint32_t ms) = 0;
};
