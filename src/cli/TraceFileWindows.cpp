// The log file on Windows: a regular file (or NUL) appended to through the C++ library.
#include "cli/TraceLog.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>

namespace {
constexpr const char* kNullDevice = "NUL";
}  // namespace

std::unique_ptr<std::ostream> OpenTraceFile(const std::string& path, std::string& error)
{
    // The path's bytes are read as UTF-8, so a non-ASCII name reaches the file it names.
    const std::filesystem::path name(std::u8string(path.begin(), path.end()));
    std::error_code ignored;
    const std::filesystem::file_status status = std::filesystem::status(name, ignored);
    const bool isNull = _stricmp(path.c_str(), kNullDevice) == 0;
    // A path whose status cannot be read, such as a missing one, passes here, so the open below
    // can make it.
    if (std::filesystem::exists(status) && !std::filesystem::is_regular_file(status) && !isNull) {
        error = "it is not a regular file";
        return nullptr;
    }
    // Cleared so that an open that fails without setting errno gives the general reason, not a
    // stale one.
    errno = 0;
    auto file = std::make_unique<std::ofstream>(name, std::ios::app);
    if (file->is_open()) return file;
    error = errno != 0 ? std::strerror(errno) : "it cannot be opened for writing";
    return nullptr;
}

std::string TraceFileFailure(const std::ostream&)
{
    return "the write failed";
}
