#pragma once
// Runs a program as a child with its stdout and stderr on pipes, under a time limit, for the
// end-to-end tests of pellacore-update-cli.
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <map>
#include <poll.h>
#include <string>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

struct ProgramRun {
    int exitCode = -1;        // 128 + signal when killed
    bool timedOut = false;    // killed by the time limit
    std::string out;
    std::string err;
};

// Runs argv[0] with argv, stdin on /dev/null, and the environment of this process without the
// names in unset and with the values of env. When trigger appears
// on the child's stdout or stderr, onTrigger runs once with the child's pid (e.g. to send it a signal).
// Blocks until the child ended, at most limitMs; then the child is killed and timedOut set.
inline ProgramRun RunProgram(const std::vector<std::string>& argv, const std::map<std::string, std::string>& env,
                             const std::vector<std::string>& unset, int limitMs, const std::string& trigger = {},
                             const std::function<void(pid_t)>& onTrigger = {})
{
    std::map<std::string, std::string> environment;
    for (char** e = environ; *e; ++e) {
        const std::string entry = *e;
        const auto equals = entry.find('=');
        if (equals != std::string::npos) environment[entry.substr(0, equals)] = entry.substr(equals + 1);
    }
    for (const auto& name : unset) environment.erase(name);
    for (const auto& [name, value] : env) environment[name] = value;
    std::vector<std::string> envStorage;
    for (const auto& [name, value] : environment) envStorage.push_back(name + "=" + value);
    std::vector<char*> envp;
    for (auto& entry : envStorage) envp.push_back(entry.data());
    envp.push_back(nullptr);
    std::vector<std::string> argStorage = argv;
    std::vector<char*> args;
    for (auto& arg : argStorage) args.push_back(arg.data());
    args.push_back(nullptr);

    int outPipe[2], errPipe[2];
    ProgramRun run;
    if (pipe2(outPipe, O_CLOEXEC) != 0 || pipe2(errPipe, O_CLOEXEC) != 0) return run;
    const pid_t pid = fork();
    if (pid == 0) {
        const int nullFd = open("/dev/null", O_RDONLY);
        if (nullFd >= 0) dup2(nullFd, STDIN_FILENO);
        dup2(outPipe[1], STDOUT_FILENO);
        dup2(errPipe[1], STDERR_FILENO);
        execve(args[0], args.data(), envp.data());
        _exit(127);
    }
    close(outPipe[1]);
    close(errPipe[1]);

    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(limitMs);
    auto msLeft = [&] {
        return static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                    deadline - std::chrono::steady_clock::now())
                                    .count());
    };
    bool triggered = trigger.empty();
    pollfd fds[2] = {{outPipe[0], POLLIN, 0}, {errPipe[0], POLLIN, 0}};
    std::string* sinks[2] = {&run.out, &run.err};
    int open = 2;
    while (open > 0) {
        const int left = msLeft();
        if (left <= 0) {
            run.timedOut = true;
            kill(pid, SIGKILL);
            break;
        }
        if (poll(fds, 2, left) < 0 && errno != EINTR) break;
        for (int i = 0; i < 2; ++i) {
            if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
            char buffer[4096];
            const ssize_t got = read(fds[i].fd, buffer, sizeof buffer);
            if (got > 0) {
                sinks[i]->append(buffer, static_cast<size_t>(got));
            } else {
                close(fds[i].fd);
                fds[i].fd = -1;
                --open;
            }
        }
        if (!triggered && (run.out.find(trigger) != std::string::npos || run.err.find(trigger) != std::string::npos)) {
            triggered = true;
            if (onTrigger) onTrigger(pid);
        }
    }
    for (auto& fd : fds)
        if (fd.fd >= 0) close(fd.fd);

    // The pipes may close before the child ends: wait for its end on a pidfd, within the limit.
    const int pidFd = static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
    if (pidFd >= 0 && !run.timedOut) {
        pollfd ended{pidFd, POLLIN, 0};
        if (poll(&ended, 1, std::max(msLeft(), 0)) == 0) {
            run.timedOut = true;
            kill(pid, SIGKILL);
        }
    }
    if (pidFd >= 0) close(pidFd);
    int status = 0;
    waitpid(pid, &status, 0);
    run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return run;
}
