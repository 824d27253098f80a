#pragma once
#include "platform/TickClock.h"

// Ticks from the monotonic clock; sleeps with nanosleep, resumed after signals until the time is up.
class LinuxTickClock : public TickClock {
public:
    uint32_t Now() override;
    void Sleep(uint32_t ms) override;
};
