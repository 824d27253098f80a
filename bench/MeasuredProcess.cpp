/*
 * Starts a program as a child with stdin on /dev/null and stdout and stderr on pipes. A single
 * poll loop watches both pipes and a pidfd of the child until the pipes are at their end and the
 * child is reaped. It stamps the time the mark first appears on stderr and the time the exit is
 * seen. It kills the child at the time limit, and it reads the exit status and the child's own CPU
 * time from wait4.
 */
#include "bench/MeasuredProcess.h"

#include "bench/Clocks.h"
#include "platform/linux/UniqueFd.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <stdexcept>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

constexpr size_t kReadChunkBytes = 4096;

double CpuMsOf(const rusage& usage)
{
    auto ms = [](const timeval& t) { return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_usec) / 1e3; };
    return ms(usage.ru_utime) + ms(usage.ru_stime);
}

std::runtime_error SystemFailure(const std::string& what)
{
    return std::runtime_error(what + ": " + std::strerror(errno));
}

// Reads what is there into sink; false once the pipe is at its end (or broken).
bool Drain(const UniqueFd& pipe, std::string& sink)
{
    char buffer[kReadChunkBytes];
    const ssize_t got = read(pipe.Get(), buffer, sizeof buffer);
    // An interrupted read counts as the pipe still being open, so the next poll retries it.
    if (got < 0 && errno == EINTR) return true;
    // Zero bytes is the end of the pipe; any other error also ends reading from it.
    if (got <= 0) return false;
    sink.append(buffer, static_cast<size_t>(got));
    return true;
}

}  // namespace

MeasuredRun RunMeasured(const std::vector<std::string>& argv, const std::string& mark, int limitMs)
{
    int outFds[2], errFds[2];
    // Close-on-exec keeps these ends out of the exec'd program; dup2 gives the copies on stdout
    // and stderr a flag of their own, so those stay open.
    if (pipe2(outFds, O_CLOEXEC) != 0) throw SystemFailure("pipe");
    UniqueFd outRead(outFds[0]), outWrite(outFds[1]);
    if (pipe2(errFds, O_CLOEXEC) != 0) throw SystemFailure("pipe");
    UniqueFd errRead(errFds[0]), errWrite(errFds[1]);
    // execv takes non-const char pointers, so the words are copied into strings this function
    // owns.
    std::vector<std::string> words = argv;
    std::vector<char*> args;
    for (auto& word : words) args.push_back(word.data());
    args.push_back(nullptr);

    MeasuredRun run;
    run.startMs = MonotonicMs();
    const pid_t pid = fork();
    if (pid < 0) throw SystemFailure("fork");
    if (pid == 0) {
        // Only async-signal-safe calls until exec.
        const int nullFd = open("/dev/null", O_RDONLY);
        // If /dev/null cannot be opened, the child keeps this process's stdin.
        if (nullFd >= 0) dup2(nullFd, STDIN_FILENO);
        dup2(outFds[1], STDOUT_FILENO);
        dup2(errFds[1], STDERR_FILENO);
        execv(args[0], args.data());
        // Reached only when exec fails; the run then reports exit status 127.
        _exit(127);
    }
    // The parent's write ends must go, or the pipes would never reach their end while the parent
    // holds them.
    close(outWrite.Release());   // the child holds the write ends now
    close(errWrite.Release());
    UniqueFd ended(static_cast<int>(syscall(SYS_pidfd_open, pid, 0)));
    // The child is killed and reaped before throwing, so no zombie is left behind.
    if (ended.Get() < 0) {
        const std::runtime_error failure = SystemFailure("pidfd_open");
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
        throw failure;
    }

    const double deadlineMs = run.startMs + limitMs;
    bool outOpen = true, errOpen = true, reaped = false;
    while (outOpen || errOpen || !reaped) {
        // A descriptor of -1 makes poll skip that entry, which drops finished sources from the
        // wait.
        pollfd fds[3] = {{outOpen ? outRead.Get() : -1, POLLIN, 0},
                         {errOpen ? errRead.Get() : -1, POLLIN, 0},
                         {reaped ? -1 : ended.Get(), POLLIN, 0}};
        const double leftMs = deadlineMs - MonotonicMs();
        // Repeated on every pass past the deadline until the child is reaped; killing an exited
        // but unreaped child is harmless.
        if (leftMs <= 0 && !reaped) {
            run.timedOut = true;
            kill(pid, SIGKILL);
        }
        // The extra millisecond rounds up, so 12.4 ms left waits 13 ms rather than waking just
        // short of the deadline. Past the deadline it waits without limit for the kill to show on
        // the pidfd, or, once reaped, only checks the pipes.
        const int ready = poll(fds, 3, leftMs > 0 ? static_cast<int>(leftMs) + 1 : (reaped ? 0 : -1));
        const double wokeMs = MonotonicMs();
        if (ready < 0 && errno != EINTR) break;
        // Reached only past the deadline: another process still holds the pipes open after the
        // child has gone.
        if (ready == 0 && reaped) break;   // pipes held open past the limit by someone else
        if (fds[0].revents) outOpen = Drain(outRead, run.out);
        if (fds[1].revents) {
            errOpen = Drain(errRead, run.err);
            // The whole of stderr so far is searched, so a mark split across two reads is still
            // found, stamped at the later wake-up.
            if (!run.markMs && run.err.find(mark) != std::string::npos) run.markMs = wokeMs;
        }
        if (fds[2].revents) {
            run.exitMs = wokeMs;
            int status = 0;
            rusage usage{};
            if (wait4(pid, &status, 0, &usage) == pid) {
                // A child killed by a signal, such as the SIGKILL at the time limit, reports 128
                // plus that signal.
                run.exitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
                run.cpuMs = CpuMsOf(usage);
            }
            reaped = true;
        }
    }
    // Reached after a poll failure; the child is killed and reaped so it does not outlive the run.
    if (!reaped) {
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
    }
    return run;
}
