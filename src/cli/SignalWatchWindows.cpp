#include "cli/SignalWatch.h"

#include "cli/ConsoleEvents.h"

#include <atomic>
#include <csignal>
#include <windows.h>

namespace {
std::atomic<int> interruptCount{0};
std::atomic<bool> terminateReceived{false};
std::atomic<bool> stopPending{false};
HANDLE stopEvent = nullptr;

// Set when the watch ends (the run is over), for a handler that holds the process until then. Made
// once and never closed: a handler may still be waiting on it when the watch goes.
HANDLE WatchEnded()
{
    static const HANDLE ended = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    return ended;
}

void NoteStop()
{
    stopPending = true;
    if (stopEvent) SetEvent(stopEvent);
}

// Runs on a thread of its own that the system starts for each console event.
BOOL WINAPI OnConsoleEvent(DWORD event)
{
    switch (event) {
    case CTRL_C_EVENT:
    case CTRL_BREAK_EVENT:
        ++interruptCount;
        NoteStop();
        return TRUE;   // handled: the process is not ended, the run cancels its update itself
    case CTRL_CLOSE_EVENT:
    case CTRL_LOGOFF_EVENT:
    case CTRL_SHUTDOWN_EVENT:
        // Asked to end, as by SIGTERM. The process ends as soon as this returns, so it waits for
        // the run to stop its devices and tidy up, as long as the system allows.
        terminateReceived = true;
        NoteStop();
        if (const HANDLE ended = WatchEnded()) WaitForSingleObject(ended, kConsoleEndGraceMs);
        return TRUE;
    default: return FALSE;
    }
}

// SIGINT raised inside the C library (raise) is a Ctrl-C as well. A key press is still counted once:
// the system asks the console handlers one after another until one takes the event, and
// OnConsoleEvent, registered after the library's own, is asked first.
void OnInterrupt(int)
{
    ++interruptCount;
    NoteStop();
    std::signal(SIGINT, OnInterrupt);   // the library resets the handler before calling it
}

// SIGTERM exists on Windows only inside the C library (raise); it asks to end, as on Linux.
void OnTerminate(int)
{
    terminateReceived = true;
    NoteStop();
    std::signal(SIGTERM, OnTerminate);   // the library resets the handler before calling it
}
}  // namespace

int TakeConsoleEvent(unsigned long event)
{
    return OnConsoleEvent(event);
}

struct SignalWatch::Saved {
    void (*oldInterrupt)(int) = SIG_DFL;
    void (*oldTerminate)(int) = SIG_DFL;
};

SignalWatch::SignalWatch() : saved(std::make_unique<Saved>())
{
    interruptCount = 0;
    terminateReceived = false;
    stopPending = false;
    stopEvent = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    if (const HANDLE ended = WatchEnded()) ResetEvent(ended);
    saved->oldInterrupt = std::signal(SIGINT, OnInterrupt);   // before the console handler: see OnInterrupt
    SetConsoleCtrlHandler(OnConsoleEvent, TRUE);
    saved->oldTerminate = std::signal(SIGTERM, OnTerminate);
}

SignalWatch::~SignalWatch()
{
    if (const HANDLE ended = WatchEnded()) SetEvent(ended);
    SetConsoleCtrlHandler(OnConsoleEvent, FALSE);
    std::signal(SIGINT, saved->oldInterrupt == SIG_ERR ? SIG_DFL : saved->oldInterrupt);
    std::signal(SIGTERM, saved->oldTerminate == SIG_ERR ? SIG_DFL : saved->oldTerminate);
    if (stopEvent) CloseHandle(stopEvent);
    stopEvent = nullptr;
}

int SignalWatch::Interrupts() const
{
    return interruptCount;
}

bool SignalWatch::Terminated() const
{
    return terminateReceived;
}

bool SignalWatch::Drain()
{
    return stopPending.exchange(false);
}

void SignalWatch::WaitFor(uint32_t ms)
{
    if (stopPending) return;
    if (stopEvent)
        WaitForSingleObject(stopEvent, ms);
    else
        Sleep(ms);
}
