#pragma once
// The companion stand-in (build/bin/pellacore-companion) run from a test: started on a given display,
// waited for until its window is mapped, killed when destroyed. Its log is a file the test reads.
#include "tests/support/AnnouncingChild.h"

#include <chrono>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#ifndef PELLACORE_BIN_DIR
#error "PELLACORE_BIN_DIR names the folder of pellacore-companion"
#endif

class CompanionProcess {
public:
    // Starts the stand-in with this title, holding device as port n, logging to logPath, on display.
    // Waits at most kReadyTimeoutMs for its "ready"; Ready() tells whether it came.
    CompanionProcess(const std::string& display, const std::string& title, const std::string& device, int port,
                     const std::string& logPath)
        : logPath(logPath),
          companion({std::string(PELLACORE_BIN_DIR) + "/pellacore-companion", "--title", title, "--device", device,
                     "--port", std::to_string(port), "--log", logPath},
                    1, kReadyTimeoutMs, false, {"DISPLAY=" + display})
    {
    }
    CompanionProcess(const CompanionProcess&) = delete;
    CompanionProcess& operator=(const CompanionProcess&) = delete;

    bool Ready() const { return companion.Announcement() == "ready"; }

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
    AnnouncingChild companion;
};
