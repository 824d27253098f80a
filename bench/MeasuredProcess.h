#pragma once
#include <optional>
#include <string>
#include <vector>

// One run of a program as a child of this process, with the times the benchmark needs.
struct MeasuredRun {
    int exitStatus = -1;            // the exit status; 128 + signal when it was killed
    bool timedOut = false;          // killed at the run's time limit
    double startMs = 0;             // MonotonicMs() just before the child was started
    std::optional<double> markMs;   // MonotonicMs() when the mark first showed on its stderr
    double exitMs = 0;              // MonotonicMs() when its end was seen (its pidfd became readable)
    double cpuMs = 0;               // its own CPU time, user and system, from wait4
    std::string out;                // all of its stdout
    std::string err;                // all of its stderr
};

// Runs argv (argv[0] a path) with this process's environment, stdin on /dev/null and stdout and
// stderr on pipes, so the program sees no terminal. Blocks until the child has ended and both pipes
// are closed; at limitMs after the start the child is killed (SIGKILL) and timedOut set. The end is
// seen through a pidfd in the same poll() as the pipes, so exitMs lags the real end by the wake-up
// only. Throws std::runtime_error when the child cannot be started.
MeasuredRun RunMeasured(const std::vector<std::string>& argv, const std::string& mark, int limitMs);
