#pragma once
// The companion stand-in (build/bin/pellacore-companion) run from a test: started on a given display,
// waited for until its window is mapped, killed when destroyed. Its log is a file the test reads.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#ifndef PELLACORE_BIN_DIR
#error "PELLACORE_BIN_DIR names the folder of pellacore-companion"
#endif

extern char** environ;

class CompanionProcess {
public:
    // Starts the stand-in with this title, holding device as port n, logging to logPath, on display.
    // Waits at most kReadyTimeoutMs for its "ready"; Ready() tells whether it came.
    CompanionProcess(const std::string& display, const std::string& title, const std::string& device, int port,
                     const std::string& logPath)
        : logPath(logPath)
    {
        int fds[2];
        if (pipe2(fds, O_CLOEXEC) != 0) return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
        std::vector<std::string> env;
        for (char** e = environ; *e; ++e) {
            if (std::string(*e).rfind("DISPLAY=", 0) != 0) env.push_back(*e);
        }
        env.push_back("DISPLAY=" + display);
        std::vector<char*> envp;
        for (auto& e : env) envp.push_back(e.data());
        envp.push_back(nullptr);
        const std::string program = std::string(PELLACORE_BIN_DIR) + "/pellacore-companion";
        const std::string portText = std::to_string(port);
        const char* argv[] = {program.c_str(), "--title", title.c_str(), "--device", device.c_str(),
                              "--port", portText.c_str(), "--log", logPath.c_str(), nullptr};
        const int result = posix_spawn(&pid, program.c_str(), &actions, nullptr, const_cast<char* const*>(argv),
                                       envp.data());
        posix_spawn_file_actions_destroy(&actions);
        close(fds[1]);
        if (result != 0) {
            pid = -1;
            close(fds[0]);
            return;
        }
        std::string out;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kReadyTimeoutMs);
        while (out.find("ready\n") == std::string::npos && std::chrono::steady_clock::now() < deadline) {
            pollfd p{fds[0], POLLIN, 0};
            if (poll(&p, 1, 100) <= 0) continue;
            char buffer[64];
            const ssize_t got = read(fds[0], buffer, sizeof buffer);
            if (got <= 0) break;   // it ended before its window came up
            out.append(buffer, static_cast<size_t>(got));
        }
        close(fds[0]);
        ready = out.find("ready\n") != std::string::npos;
    }
    ~CompanionProcess()
    {
        if (pid <= 0) return;
        kill(pid, SIGTERM);
        while (waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
        }
    }
    CompanionProcess(const CompanionProcess&) = delete;
    CompanionProcess& operator=(const CompanionProcess&) = delete;

    bool Ready() const { return ready; }

    // The log's lines so far.
    std::vector<std::string> LogLines() const
    {
        std::vector<std::string> lines;
        std::ifstream in(logPath);
        for (std::string line; std::getline(in, line);) lines.push_back(line);
        return lines;
    }
    // Waits (polling every kPollMs, at most timeoutMs) until the log holds count lines; returns them.
    std::vector<std::string> WaitForLogLines(size_t count, int timeoutMs = kLogTimeoutMs) const
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        std::vector<std::string> lines = LogLines();
        while (lines.size() < count && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(kPollMs));
            lines = LogLines();
        }
        return lines;
    }

    static constexpr int kReadyTimeoutMs = 10000;
    static constexpr int kLogTimeoutMs = 5000;
    static constexpr int kPollMs = 10;

private:
    std::string logPath;
    pid_t pid = -1;
    bool ready = false;
};
