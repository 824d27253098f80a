/*
 * Paces each direction by the time its line becomes free. Each byte moves that time one byte time
 * past the later of it and the present, and the caller sleeps until then. When disabled, arrivals
 * return at once and writes go straight out.
 */
#include "sim/LinePacer.h"

#include <algorithm>
#include <cerrno>
#include <ctime>
#include <poll.h>
#include <unistd.h>

int64_t LinePacer::NowNs()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return int64_t{now.tv_sec} * 1'000'000'000LL + now.tv_nsec;
}

void LinePacer::SleepUntil(int64_t timeNs)
{
    const timespec until{static_cast<time_t>(timeNs / 1'000'000'000LL),
                         static_cast<long>(timeNs % 1'000'000'000LL)};
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &until, nullptr) == EINTR) {
    }
}

void LinePacer::AwaitArrival(int64_t readTimeNs)
{
    if (!enabled) return;
    // kByteTimeNs is 10e9 / 57600, truncated to 173611 ns. Two bytes read together at t are due at
    // t + 173611 and t + 347222.
    receiveLineFreeNs = std::max(receiveLineFreeNs, readTimeNs) + kByteTimeNs;
    SleepUntil(receiveLineFreeNs);
}

bool LinePacer::WriteAll(int fd, const uint8_t* data, size_t count)
{
    while (count > 0) {
        const ssize_t written = write(fd, data, count);
        if (written > 0) {
            data += written;
            count -= static_cast<size_t>(written);
            continue;
        }
        if (written < 0 && errno == EINTR) continue;
        // A return of 0 or EAGAIN means the pty is full: wait for room, and give up after
        // kStuckLimitMs.
        if (written < 0 && errno != EAGAIN) return false;
        pollfd room{fd, POLLOUT, 0};
        if (poll(&room, 1, kStuckLimitMs) <= 0) return false;
    }
    return true;
}

bool LinePacer::Write(int fd, const uint8_t* data, size_t count)
{
    if (!enabled) return WriteAll(fd, data, count);
    for (size_t i = 0; i < count; ++i) {
        sendLineFreeNs = std::max(sendLineFreeNs, NowNs()) + kByteTimeNs;
        SleepUntil(sendLineFreeNs);
        if (!WriteAll(fd, data + i, 1)) return false;
    }
    return true;
}
