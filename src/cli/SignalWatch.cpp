#include "cli/SignalWatch.h"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace {
volatile sig_atomic_t signalReceived = 0;
volatile int signalWriteFd = -1;

void OnSignal(int)
{
    const int savedErrno = errno;
    signalReceived = 1;
    const char byte = 1;
    // A full pipe already wakes the reader; the byte is only a wake-up.
    if (signalWriteFd >= 0) (void)!write(signalWriteFd, &byte, 1);
    errno = savedErrno;
}
}  // namespace

SignalWatch::SignalWatch()
{
    int fds[2];
    if (pipe2(fds, O_CLOEXEC | O_NONBLOCK) == 0) {
        readFd = fds[0];
        writeFd = fds[1];
    }
    signalReceived = 0;
    signalWriteFd = writeFd;

    struct sigaction action {};
    action.sa_handler = OnSignal;
    sigemptyset(&action.sa_mask);
    // Reads and writes of files and the serial device go on after the handler; sleeps in poll() end
    // early whatever the flag, and the loop waiting on Fd() wakes through the pipe.
    action.sa_flags = SA_RESTART;
    sigaction(SIGINT, &action, &oldInt);
    sigaction(SIGTERM, &action, &oldTerm);
}

SignalWatch::~SignalWatch()
{
    sigaction(SIGINT, &oldInt, nullptr);
    sigaction(SIGTERM, &oldTerm, nullptr);
    signalWriteFd = -1;
    if (readFd >= 0) close(readFd);
    if (writeFd >= 0) close(writeFd);
}

bool SignalWatch::Received() const
{
    return signalReceived != 0;
}

bool SignalWatch::Drain()
{
    bool any = false;
    char buffer[64];
    while (readFd >= 0 && read(readFd, buffer, sizeof buffer) > 0) any = true;
    return any;
}
