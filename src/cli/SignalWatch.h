#pragma once
#include "job/WakeSource.h"

#include <cstdint>
#include <memory>

// Catches the requests to stop for as long as it lives: SIGINT and SIGTERM on Linux, with SIGHUP
// and SIGQUIT taken as SIGTERM (through a self-pipe: the handler only notes the signal and writes
// one byte); on Windows Ctrl-C and Ctrl-Break (the console's handler sets an event), the console's
// close, logoff and shutdown events taken as SIGTERM (the handler holds the process until the watch
// ends, within the time the system grants), and the C library's SIGINT and SIGTERM. The previous
// handlers are put back when the watch is destroyed. One watch per process at a time; the counts
// may be read from any thread. (SignalWatch.cpp, SignalWatchWindows.cpp)
class SignalWatch : public WakeSource {
public:
    SignalWatch();
    ~SignalWatch();
    SignalWatch(const SignalWatch&) = delete;
    SignalWatch& operator=(const SignalWatch&) = delete;

    // Sleeps until a signal is pending or ms have passed, whichever comes first; may return early.
    void WaitFor(uint32_t ms) override;
    // Empties the pipe; true when it held something (a signal arrived since the last drain).
    bool Drain() override;
    // How many times a person pressed Ctrl-C (SIGINT; Ctrl-Break too on Windows).
    int Interrupts() const;
    // Whether SIGTERM (or one taken as it) came: the process is asked to end, not a person at the
    // keyboard.
    bool Terminated() const;

private:
    struct Saved;   // what the system had before the watch
    std::unique_ptr<Saved> saved;
};
