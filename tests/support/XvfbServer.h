#pragma once
// A private X server for one test program: Xvfb on a display it picks itself, ended when destroyed.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <string>

extern char** environ;

class XvfbServer {
public:
    // Starts Xvfb and waits (at most kStartTimeoutMs) until it reports its display number.
    // Started() is false when it could not be started or did not report in time.
    XvfbServer()
    {
        int fds[2];
        if (pipe2(fds, O_CLOEXEC) != 0) return;
        // Xvfb writes the display number to this descriptor once it accepts connections.
        constexpr int kDisplayFd = 9;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, fds[1], kDisplayFd);
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
        std::string fdText = std::to_string(kDisplayFd);
        const char* argv[] = {"Xvfb", "-displayfd", fdText.c_str(), "-nolisten", "tcp",
                              "-screen", "0", "1280x1024x24", nullptr};
        const int result = posix_spawnp(&pid, "Xvfb", &actions, nullptr, const_cast<char* const*>(argv), environ);
        posix_spawn_file_actions_destroy(&actions);
        close(fds[1]);
        if (result != 0) {
            pid = -1;
            close(fds[0]);
            return;
        }
        std::string number;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kStartTimeoutMs);
        while (std::chrono::steady_clock::now() < deadline) {
            pollfd p{fds[0], POLLIN, 0};
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now());
            if (poll(&p, 1, static_cast<int>(left.count()) + 1) <= 0) continue;
            char c = 0;
            const ssize_t got = read(fds[0], &c, 1);
            if (got <= 0 || c == '\n') break;
            number += c;
        }
        close(fds[0]);
        if (!number.empty()) display = ":" + number;
    }
    ~XvfbServer()
    {
        if (pid <= 0) return;
        kill(pid, SIGTERM);
        while (waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
        }
    }
    XvfbServer(const XvfbServer&) = delete;
    XvfbServer& operator=(const XvfbServer&) = delete;

    bool Started() const { return !display.empty(); }
    // ":<n>", empty when not started.
    const std::string& Display() const { return display; }

    static constexpr int kStartTimeoutMs = 10000;

private:
    pid_t pid = -1;
    std::string display;
};
