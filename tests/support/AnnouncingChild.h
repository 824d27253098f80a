#pragma once
// A child program that announces itself with one line on a descriptor once it is ready (Xvfb's
// display number, the companion's "ready"). Started with that descriptor on a pipe, waited for at
// most a given time, and ended (SIGTERM, reaped) when the object goes.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <optional>
#include <string>
#include <vector>

extern char** environ;

class AnnouncingChild {
public:
    // Starts argv[0] (looked up on PATH) with announceFd on a pipe, stdin from /dev/null and, when
    // quiet, stdout and stderr too (unless one of them is announceFd). extraEnvironment entries
    // ("NAME=value") replace those of this process. Waits at most timeoutMs for the first line.
    AnnouncingChild(const std::vector<std::string>& argv, int announceFd, int timeoutMs, bool quiet,
                    const std::vector<std::string>& extraEnvironment = {})
    {
        int fds[2];
        if (pipe2(fds, O_CLOEXEC) != 0) return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, fds[1], announceFd);
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
        for (int fd : {1, 2})
            if (quiet && fd != announceFd) posix_spawn_file_actions_addopen(&actions, fd, "/dev/null", O_WRONLY, 0);

        std::vector<std::string> environment = extraEnvironment;
        for (char** e = environ; *e; ++e) {
            const std::string entry = *e;
            bool replaced = false;
            for (const auto& extra : extraEnvironment)
                replaced = replaced || entry.rfind(extra.substr(0, extra.find('=') + 1), 0) == 0;
            if (!replaced) environment.push_back(entry);
        }
        std::vector<char*> envp, args;
        for (auto& e : environment) envp.push_back(e.data());
        envp.push_back(nullptr);
        std::vector<std::string> argCopies = argv;
        for (auto& a : argCopies) args.push_back(a.data());
        args.push_back(nullptr);

        const int result = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), envp.data());
        posix_spawn_file_actions_destroy(&actions);
        close(fds[1]);
        if (result != 0) {
            pid = -1;
            close(fds[0]);
            return;
        }
        std::string line;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        for (auto now = std::chrono::steady_clock::now(); now < deadline; now = std::chrono::steady_clock::now()) {
            pollfd p{fds[0], POLLIN, 0};
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now);
            if (poll(&p, 1, static_cast<int>(left.count()) + 1) <= 0) continue;
            char c = 0;
            if (read(fds[0], &c, 1) <= 0) break;   // it ended before announcing itself
            if (c == '\n') {
                announcement = line;
                break;
            }
            line += c;
        }
        close(fds[0]);
    }
    ~AnnouncingChild()
    {
        if (pid <= 0) return;
        kill(pid, SIGTERM);
        while (waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
        }
    }
    AnnouncingChild(const AnnouncingChild&) = delete;
    AnnouncingChild& operator=(const AnnouncingChild&) = delete;

    // The first line it wrote, without its line feed; nothing when it did not come in time.
    const std::optional<std::string>& Announcement() const { return announcement; }

private:
    pid_t pid = -1;
    std::optional<std::string> announcement;
};
