#pragma once
// Runs part of a test in a child process, so that a call which never returns or takes memory
// without end fails that test instead of hanging it or exhausting the machine.
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <functional>
#include <fstream>
#include <grp.h>
#include <poll.h>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

struct ChildOutcome {
    bool finished = false;   // false: still running at the limit, then killed
    int status = 0;          // as waitpid gives it
    std::string output;      // what the body returned

    bool Succeeded() const { return finished && WIFEXITED(status) && WEXITSTATUS(status) == 0; }
    // "exit 3", "signal 6", "still running after the limit"; for failure messages.
    std::string Describe() const
    {
        if (!finished) return "still running after the limit";
        if (WIFSIGNALED(status)) return "signal " + std::to_string(WTERMSIG(status));
        return "exit " + std::to_string(WEXITSTATUS(status));
    }
};

// Address space the child may take beyond what it has at the fork: enough for any small file,
// far too little for a read that never ends.
constexpr long long kChildMemoryHeadroomBytes = 256LL << 20;
// A call that blocks for ever never returns; each body here reads or writes a small file and
// returns within milliseconds, so only a hang comes near this, however busy the machine.
constexpr int kChildLimitMs = 60000;

constexpr uid_t kNobodyId = 65534;

// For a child process: when it runs as root, it becomes "nobody", so that whatever the code under
// test writes by mistake (through a link to /dev/zero, say) cannot reach a file of the system. The
// test's own directories must then let nobody in. False when the change failed.
inline bool GiveUpRoot()
{
    if (geteuid() != 0) return true;
    return setgroups(0, nullptr) == 0 && setgid(kNobodyId) == 0 && setuid(kNobodyId) == 0;
}

// Lets "nobody" work in dir, for a child that gave up root: every user may enter it and make files.
inline bool OpenToEveryone(const std::string& dir) { return chmod(dir.c_str(), 0777) == 0; }

// The child's address space now, from /proc/self/statm (pages).
inline long long AddressSpaceBytes()
{
    std::ifstream statm("/proc/self/statm");
    long long pages = 0;
    statm >> pages;
    return pages * sysconf(_SC_PAGESIZE);
}

// Forks, limits the child's address space, runs body there and passes its text back; the child
// exits 0 after body returns. Waits at most limitMs, then kills the child.
inline ChildOutcome RunInChild(const std::function<std::string()>& body, int limitMs = kChildLimitMs)
{
    ChildOutcome outcome;
    int channel[2];
    if (pipe2(channel, O_CLOEXEC) != 0) return outcome;
    const pid_t child = fork();
    if (child == 0) {
        close(channel[0]);
        const rlim_t limit = static_cast<rlim_t>(AddressSpaceBytes() + kChildMemoryHeadroomBytes);
        const rlimit memory{limit, limit};
        setrlimit(RLIMIT_AS, &memory);
        const std::string text = body();
        size_t done = 0;
        while (done < text.size()) {
            const ssize_t n = write(channel[1], text.data() + done, text.size() - done);
            if (n <= 0) _exit(100);
            done += static_cast<size_t>(n);
        }
        _exit(0);
    }
    close(channel[1]);
    if (child < 0) {
        close(channel[0]);
        return outcome;
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(limitMs);
    bool ended = false;
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) break;
        pollfd p{channel[0], POLLIN, 0};
        if (poll(&p, 1, static_cast<int>(left.count())) <= 0) continue;
        char buffer[4096];
        const ssize_t n = read(channel[0], buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            ended = true;
            break;
        }
        outcome.output.append(buffer, static_cast<size_t>(n));
    }
    close(channel[0]);
    if (!ended) kill(child, SIGKILL);
    waitpid(child, &outcome.status, 0);
    outcome.finished = ended;
    return outcome;
}
