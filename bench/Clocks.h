#pragma once
#include <ctime>

// Readings of this process's clocks in milliseconds, for the benchmark's figures. Neither blocks.

// The monotonic clock: differences are wall time, unaffected by changes of the date.
inline double MonotonicMs()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
}

// The CPU time this process has used so far, user and system, over all its threads.
inline double ProcessCpuMs()
{
    timespec used{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &used);
    return static_cast<double>(used.tv_sec) * 1e3 + static_cast<double>(used.tv_nsec) / 1e6;
}
