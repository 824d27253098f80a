#pragma once
#include <cstdio>
#include <string>

// One line per event of the simulated device, flushed at once so that a reader sees it while the
// simulator runs. Goes to a file (created or truncated) or to stderr.
class EventLog {
public:
    // path empty = stderr. Throws std::system_error when the file cannot be made.
    explicit EventLog(const std::string& path);
    ~EventLog();
    EventLog(const EventLog&) = delete;
    EventLog& operator=(const EventLog&) = delete;

    void Write(const std::string& line);

private:
    FILE* file = nullptr;
    bool owned = false;
};
