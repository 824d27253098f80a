#pragma once
#include <csignal>

// Catches SIGINT and SIGTERM for as long as it lives, through a self-pipe: the handler only notes
// the signal and writes one byte, so a loop sleeping in poll() on Fd() wakes at once. The previous
// handlers are put back when the watch is destroyed. One watch per process at a time.
class SignalWatch {
public:
    SignalWatch();
    ~SignalWatch();
    SignalWatch(const SignalWatch&) = delete;
    SignalWatch& operator=(const SignalWatch&) = delete;

    // Readable while a signal is pending; never blocks to read.
    int Fd() const { return readFd; }
    // True once a signal was received; stays true.
    bool Received() const;
    // Empties the pipe; true when it held something (a signal arrived since the last drain).
    bool Drain();

private:
    int readFd = -1;
    int writeFd = -1;
    struct sigaction oldInt {};
    struct sigaction oldTerm {};
};
