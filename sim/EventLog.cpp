/*
 * Writes log lines to a file it opens close-on-exec (mode "we") and later closes, or to stderr,
 * which it never closes.
 */
#include "sim/EventLog.h"

#include <cerrno>
#include <system_error>

EventLog::EventLog(const std::string& path)
{
    if (path.empty()) {
        file = stderr;
        return;
    }
    file = std::fopen(path.c_str(), "we");
    if (!file) throw std::system_error(errno, std::generic_category(), "cannot write " + path);
    owned = true;
}

EventLog::~EventLog()
{
    if (owned) std::fclose(file);
}

void EventLog::Write(const std::string& line)
{
    std::fprintf(file, "%s\n", line.c_str());
    std::fflush(file);
}
