#pragma once
#include <optional>
#include <string>
#include <sys/types.h>
#include <vector>

// pellacore-bootsim run as a child process, for the benchmark and the end-to-end tests. Stopped
// (SIGTERM, then reaped) when destroyed; the child also gets SIGTERM if this process dies first.
class SimProcess {
public:
    static constexpr int kStartLimitMs = 5000;

    // Starts program with args, stdin on /dev/null, and blocks until its first line "pty <path>"
    // (up to kStartLimitMs). Throws std::runtime_error when it cannot start or says nothing.
    SimProcess(const std::string& program, const std::vector<std::string>& args);
    ~SimProcess();
    SimProcess(const SimProcess&) = delete;
    SimProcess& operator=(const SimProcess&) = delete;

    // The pty the simulator serves, e.g. /dev/pts/4.
    const std::string& SlavePath() const { return slavePath; }
    pid_t Pid() const { return pid; }
    void Signal(int signal) const;
    // Blocks until the child ends or timeoutMs has passed. The exit status (128 + signal when it
    // was killed), or nothing on time-out. Once it has ended, the same status again at once.
    std::optional<int> WaitExit(int timeoutMs);

    // The directory of the running program file, with "/": where pellacore-bootsim sits beside it.
    static std::string OwnDirectory();

private:
    pid_t pid = -1;
    int pidFd = -1;
    int output = -1;
    std::optional<int> status;
    std::string slavePath;
};
