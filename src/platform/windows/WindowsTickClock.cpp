#include "platform/windows/WindowsTickClock.h"

#include <windows.h>

uint32_t WindowsTickClock::Now()
{
    return GetTickCount();
}

void WindowsTickClock::Sleep(uint32_t ms)
{
    ::Sleep(ms);
}
