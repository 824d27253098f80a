#include "cli/SignalWatch.h"

#include <atomic>
#include <cerrno>
#include <climits>
#include <csignal>
#include <iterator>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

namespace {
// Every signal that asks the process to end is taken as SIGTERM: a closed terminal or a dropped ssh
// connection (SIGHUP) and SIGQUIT (Ctrl-\ on a terminal) would otherwise end it mid-transfer,
// with the device half-written and its page image left behind.
constexpr int kEndRequests[] = {SIGTERM, SIGHUP, SIGQUIT};

// Lock-free atomics, so the handler may touch them and any thread may read them.
std::atomic<int> interruptCount{0};
std::atomic<bool> terminateReceived{false};
volatile int signalWriteFd = -1;

void OnSignal(int signal)
{
    const int savedErrno = errno;
    if (signal == SIGINT)
        ++interruptCount;
    else
        terminateReceived = true;
    const char byte = 1;
    // A full pipe already wakes the reader; the byte is only a wake-up.
    if (signalWriteFd >= 0) (void)!write(signalWriteFd, &byte, 1);
    errno = savedErrno;
}
}  // namespace

struct SignalWatch::Saved {
    int readFd = -1;
    int writeFd = -1;
    struct sigaction oldInt {};
    struct sigaction oldEnd[std::size(kEndRequests)] {};
};

SignalWatch::SignalWatch() : saved(std::make_unique<Saved>())
{
    int fds[2];
    if (pipe2(fds, O_CLOEXEC | O_NONBLOCK) == 0) {
        saved->readFd = fds[0];
        saved->writeFd = fds[1];
    }
    interruptCount = 0;
    terminateReceived = false;
    signalWriteFd = saved->writeFd;

    struct sigaction action {};
    action.sa_handler = OnSignal;
    sigemptyset(&action.sa_mask);
    // Reads and writes of files and the serial device go on after the handler; sleeps in poll() end
    // early whatever the flag, and WaitFor wakes through the pipe.
    action.sa_flags = SA_RESTART;
    sigaction(SIGINT, &action, &saved->oldInt);
    for (size_t i = 0; i < std::size(kEndRequests); ++i) sigaction(kEndRequests[i], &action, &saved->oldEnd[i]);
}

SignalWatch::~SignalWatch()
{
    sigaction(SIGINT, &saved->oldInt, nullptr);
    for (size_t i = 0; i < std::size(kEndRequests); ++i) sigaction(kEndRequests[i], &saved->oldEnd[i], nullptr);
    signalWriteFd = -1;
    if (saved->readFd >= 0) close(saved->readFd);
    if (saved->writeFd >= 0) close(saved->writeFd);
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
    bool any = false;
    char buffer[64];
    while (saved->readFd >= 0 && read(saved->readFd, buffer, sizeof buffer) > 0) any = true;
    return any;
}

void SignalWatch::WaitFor(uint32_t ms)
{
    pollfd watched{saved->readFd, POLLIN, 0};
    const int timeout = ms > static_cast<uint32_t>(INT_MAX) ? -1 : static_cast<int>(ms);
    // An interrupted poll (EINTR) returns early: the pipe then holds the signal's byte.
    (void)poll(&watched, 1, timeout);
}
