#pragma once
#include "platform/TickClock.h"

// GetTickCount and Sleep: the system's own millisecond tick, which wraps after 49.7 days.
class WindowsTickClock : public TickClock {
public:
    uint32_t Now() override;
    void Sleep(uint32_t ms) override;
};
