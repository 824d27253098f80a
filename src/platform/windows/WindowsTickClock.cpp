#include "platform/windows/WindowsTickClock.h"

#include <windows.h>

#include <timeapi.h>

namespace {
constexpr int64_t kMillisecondsPerSecond = 1000;
constexpr UINT kFinestTimerPeriodMs = 1;
// Relative due times of a waitable timer are negative counts of 100 ns.
constexpr LONGLONG kHundredNanosecondsPerMs = 10000;

#ifndef CREATE_WAITABLE_TIMER_HIGH_RESOLUTION
constexpr DWORD CREATE_WAITABLE_TIMER_HIGH_RESOLUTION = 0x00000002;
#endif

class TimerHandle {
public:
    TimerHandle()
        : handle(CreateWaitableTimerExW(nullptr, nullptr, CREATE_WAITABLE_TIMER_HIGH_RESOLUTION, TIMER_ALL_ACCESS))
    {
    }
    ~TimerHandle()
    {
        if (handle) CloseHandle(handle);
    }
    TimerHandle(const TimerHandle&) = delete;
    TimerHandle& operator=(const TimerHandle&) = delete;
    HANDLE Get() const { return handle; }

private:
    HANDLE handle;
};

// Waits on the thread's own high-resolution timer; false when the system has none (before
// Windows 10 1803) or it could not be set, and nothing was waited.
bool WaitOnHighResolutionTimer(uint32_t ms)
{
    thread_local const TimerHandle timer;
    if (!timer.Get()) return false;
    LARGE_INTEGER due;
    due.QuadPart = -static_cast<LONGLONG>(ms) * kHundredNanosecondsPerMs;
    if (!SetWaitableTimer(timer.Get(), &due, 0, nullptr, nullptr, FALSE)) return false;
    return WaitForSingleObject(timer.Get(), INFINITE) == WAIT_OBJECT_0;
}
}  // namespace

uint32_t MillisecondsOfCount(int64_t count, int64_t countsPerSecond)
{
    const int64_t seconds = count / countsPerSecond;
    const int64_t rest = count % countsPerSecond;
    const uint64_t ms = static_cast<uint64_t>(seconds) * kMillisecondsPerSecond +
                        static_cast<uint64_t>(rest * kMillisecondsPerSecond / countsPerSecond);
    return static_cast<uint32_t>(ms);
}

WindowsTickClock::WindowsTickClock()
{
    // Never fails on Windows XP and later; the frequency is fixed at boot.
    LARGE_INTEGER frequency;
    QueryPerformanceFrequency(&frequency);
    countsPerSecond = frequency.QuadPart;
}

uint32_t WindowsTickClock::Now()
{
    LARGE_INTEGER count;
    QueryPerformanceCounter(&count);
    return MillisecondsOfCount(count.QuadPart, countsPerSecond);
}

void WindowsTickClock::Sleep(uint32_t ms)
{
    if (ms == 0) {
        ::Sleep(0);
        return;
    }
    if (WaitOnHighResolutionTimer(ms)) return;
    // The default timer resolution (about 16 ms) would round every wait up to its steps.
    const bool raised = timeBeginPeriod(kFinestTimerPeriodMs) == TIMERR_NOERROR;
    ::Sleep(ms);
    if (raised) timeEndPeriod(kFinestTimerPeriodMs);
}
