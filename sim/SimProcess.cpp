/*
 * Runs the simulator as a child process with its stdout on a pipe and waits for the first line
 * "pty <path>", which gives SlavePath. The constructor forks and execs, then reads the pipe byte
 * by byte against a deadline. A wrong or missing line gets the child stopped and waited for, and
 * the constructor throws. WaitExit stores the first collected status, after which Signal sends
 * nothing. The destructor goes from SIGTERM to SIGKILL while no status has been collected.
 */
#include "sim/SimProcess.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <stdexcept>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {
constexpr const char* kLinePrefix = "pty ";

int ExitStatusOf(int waitStatus)
{
    if (WIFEXITED(waitStatus)) return WEXITSTATUS(waitStatus);
    // A child killed by SIGTERM (15) gives 143; any other status gives -1.
    if (WIFSIGNALED(waitStatus)) return 128 + WTERMSIG(waitStatus);
    return -1;
}
}  // namespace

std::string SimProcess::OwnDirectory()
{
    char path[4096];
    // readlink adds no terminator, so the returned length builds the string; a failure or an empty
    // result gives "./".
    const ssize_t length = readlink("/proc/self/exe", path, sizeof path - 1);
    if (length <= 0) return "./";
    const std::string exe(path, static_cast<size_t>(length));
    // Keeps the text up to and including the last '/'; e.g. /opt/x/bin/tool gives /opt/x/bin/.
    return exe.substr(0, exe.rfind('/') + 1);
}

SimProcess::SimProcess(const std::string& program, const std::vector<std::string>& args)
{
    int pipeFds[2];
    if (pipe2(pipeFds, O_CLOEXEC) != 0) throw std::runtime_error(std::string("pipe: ") + std::strerror(errno));
    // argv is laid out before fork, so the child only passes pointers into memory that already
    // exists.
    std::vector<std::string> words{program};
    words.insert(words.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (auto& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);
    const pid_t parent = getpid();

    pid = fork();
    if (pid < 0) {
        close(pipeFds[0]);
        close(pipeFds[1]);
        throw std::runtime_error(std::string("fork: ") + std::strerror(errno));
    }
    if (pid == 0) {
        // Only async-signal-safe calls until exec.
        prctl(PR_SET_PDEATHSIG, SIGTERM);
        // The parent may already have died before prctl took effect; a changed parent pid catches
        // that case.
        if (getppid() != parent) _exit(127);
        const int nullFd = open("/dev/null", O_RDONLY);
        if (nullFd >= 0) dup2(nullFd, STDIN_FILENO);
        // The dup2 copy on stdout survives exec, while the O_CLOEXEC originals are closed by it.
        dup2(pipeFds[1], STDOUT_FILENO);
        execv(program.c_str(), argv.data());
        _exit(127);
    }
    close(pipeFds[1]);
    output = pipeFds[0];
    // This may be -1 where the call is not supported; WaitExit then falls back to a blocking
    // waitpid.
    pidFd = static_cast<int>(syscall(SYS_pidfd_open, pid, 0));

    // Read the first line within the start limit.
    std::string line;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kStartLimitMs);
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        pollfd readable{output, POLLIN, 0};
        // The time left is recomputed for each byte, so kStartLimitMs bounds the whole line, not
        // each read.
        if (left.count() <= 0 || poll(&readable, 1, static_cast<int>(left.count())) <= 0) break;
        char c = 0;
        // End of file, a read error or the newline ends the line, and the newline is not stored.
        if (read(output, &c, 1) != 1 || c == '\n') break;
        line.push_back(c);
    }
    // rfind at position 0 only tests whether the line starts with the prefix.
    if (line.rfind(kLinePrefix, 0) != 0) {
        Signal(SIGTERM);
        WaitExit(kStartLimitMs);
        close(output);
        if (pidFd >= 0) close(pidFd);
        throw std::runtime_error(program + " did not announce its pty (got \"" + line + "\")");
    }
    slavePath = line.substr(std::strlen(kLinePrefix));
}

SimProcess::~SimProcess()
{
    // A stored status means the child has already been collected, so there is nothing left to
    // stop.
    if (!status) {
        Signal(SIGTERM);
        if (!WaitExit(kStartLimitMs)) {
            Signal(SIGKILL);
            WaitExit(kStartLimitMs);
        }
    }
    if (output >= 0) close(output);
    if (pidFd >= 0) close(pidFd);
}

void SimProcess::Signal(int signal) const
{
    if (!status && pid > 0) kill(pid, signal);
}

std::optional<int> SimProcess::WaitExit(int timeoutMs)
{
    if (status) return status;
    if (pidFd >= 0) {
        pollfd ended{pidFd, POLLIN, 0};
        // poll is retried when a signal interrupts it; after a time-out, WNOHANG finds nothing and
        // status stays empty.
        while (poll(&ended, 1, timeoutMs) < 0 && errno == EINTR) {
        }
    }
    int waitStatus = 0;
    // Without a pidfd (old kernels) the wait blocks; with one it only collects an ended child.
    const pid_t got = waitpid(pid, &waitStatus, pidFd >= 0 ? WNOHANG : 0);
    // got is 0 while the child still runs and -1 on error; status stays empty in both cases.
    if (got == pid) status = ExitStatusOf(waitStatus);
    return status;
}
