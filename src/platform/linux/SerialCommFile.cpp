#include "platform/linux/SerialCommFile.h"

#include "platform/TextCompare.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

namespace {
constexpr const char* kPortsSection = "Ports";
constexpr mode_t kFileMode = 0644;

std::string Trim(const std::string& text)
{
    const char* blanks = " \t\r\n";
    const size_t first = text.find_first_not_of(blanks);
    if (first == std::string::npos) return {};
    return text.substr(first, text.find_last_not_of(blanks) - first + 1);
}


// The section a line opens, or nothing when it opens none.
std::optional<std::string> SectionOf(const std::string& trimmed)
{
    if (trimmed.size() < 2 || trimmed.front() != '[' || trimmed.back() != ']') return std::nullopt;
    return Trim(trimmed.substr(1, trimmed.size() - 2));
}

bool IsComment(const std::string& trimmed) { return trimmed.empty() || trimmed[0] == ';' || trimmed[0] == '#'; }

std::vector<std::string> ReadLines(const std::string& filePath, bool& readable)
{
    std::ifstream in(filePath, std::ios::binary);
    readable = static_cast<bool>(in);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// Closes a descriptor on every way out, and removes the temporary file unless it was renamed.
class TemporaryFile {
public:
    explicit TemporaryFile(std::string pattern) : path(std::move(pattern))
    {
        fd = mkstemp(path.data());
    }
    ~TemporaryFile()
    {
        if (fd >= 0) close(fd);
        if (fd >= 0 || closed) {
            if (!renamed) unlink(path.c_str());
        }
    }
    TemporaryFile(const TemporaryFile&) = delete;
    TemporaryFile& operator=(const TemporaryFile&) = delete;

    bool Opened() const { return fd >= 0; }
    bool WriteAll(const std::string& text)
    {
        size_t done = 0;
        while (done < text.size()) {
            const ssize_t n = write(fd, text.data() + done, text.size() - done);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) return false;
            done += static_cast<size_t>(n);
        }
        return true;
    }
    bool Finish()
    {
        const bool ok = fchmod(fd, kFileMode) == 0 && fsync(fd) == 0;
        const int result = close(fd);
        fd = -1;
        closed = true;
        return ok && result == 0;
    }
    bool RenameTo(const std::string& target)
    {
        renamed = rename(path.c_str(), target.c_str()) == 0;
        return renamed;
    }
    const std::string& Path() const { return path; }

private:
    std::string path;
    int fd = -1;
    bool closed = false;
    bool renamed = false;
};
}  // namespace

std::vector<PortEntry> ReadPortEntries(const std::string& filePath)
{
    bool readable = false;
    std::vector<PortEntry> entries;
    bool inPorts = false;
    for (const std::string& line : ReadLines(filePath, readable)) {
        const std::string trimmed = Trim(line);
        if (const auto section = SectionOf(trimmed)) {
            inPorts = EqualIgnoringCase(*section, kPortsSection);
            continue;
        }
        if (!inPorts || IsComment(trimmed)) continue;
        const size_t equals = trimmed.find('=');
        if (equals == std::string::npos) continue;
        PortEntry entry{Trim(trimmed.substr(0, equals)), Trim(trimmed.substr(equals + 1))};
        if (entry.path.size() >= 2 && entry.path.front() == '"' && entry.path.back() == '"')
            entry.path = entry.path.substr(1, entry.path.size() - 2);
        if (!entry.key.empty()) entries.push_back(std::move(entry));
    }
    return entries;
}

bool AppendPortEntries(const std::string& filePath, const std::vector<PortEntry>& added, std::string& problem)
{
    problem.clear();
    if (added.empty()) return true;
    const std::filesystem::path target(filePath);
    std::error_code error;
    std::filesystem::create_directories(target.parent_path(), error);
    if (error) {
        problem = "Cannot create " + target.parent_path().string() + ": " + error.message();
        return false;
    }

    bool readable = false;
    std::vector<std::string> lines = ReadLines(filePath, readable);
    // Insert after the last entry or comment of the Ports section, before the blank lines that
    // separate it from the next section.
    std::optional<size_t> insertAt;
    bool inPorts = false;
    for (size_t i = 0; i < lines.size(); ++i) {
        const std::string trimmed = Trim(lines[i]);
        if (const auto section = SectionOf(trimmed)) {
            inPorts = EqualIgnoringCase(*section, kPortsSection);
            if (inPorts) insertAt = i + 1;
            continue;
        }
        if (inPorts && !trimmed.empty()) insertAt = i + 1;
    }
    std::vector<std::string> newLines;
    for (const auto& entry : added) newLines.push_back(entry.key + "=" + entry.path);
    if (!insertAt) {
        if (!lines.empty() && !Trim(lines.back()).empty()) lines.push_back("");
        lines.push_back(std::string("[") + kPortsSection + "]");
        insertAt = lines.size();
    }
    lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(*insertAt), newLines.begin(), newLines.end());

    std::ostringstream text;
    for (const auto& line : lines) text << line << '\n';

    TemporaryFile temporary((target.parent_path() / ("." + target.filename().string() + ".XXXXXX")).string());
    if (!temporary.Opened()) {
        problem = "Cannot create a temporary file beside " + filePath + ": " + std::strerror(errno);
        return false;
    }
    if (!temporary.WriteAll(text.str()) || !temporary.Finish()) {
        problem = "Cannot write " + temporary.Path() + ": " + std::strerror(errno);
        return false;
    }
    if (!temporary.RenameTo(filePath)) {
        problem = "Cannot replace " + filePath + ": " + std::strerror(errno);
        return false;
    }
    return true;
}
