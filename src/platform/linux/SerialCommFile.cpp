#include "platform/linux/SerialCommFile.h"

#include "platform/TextCompare.h"
#include "platform/linux/SmallFile.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <optional>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

namespace {
constexpr const char* kPortsSection = "Ports";
// A new file; a replaced one keeps the permissions it had.
constexpr mode_t kNewFileMode = 0644;
// Far more than any list of ports a person writes; anything larger is not a port list.
constexpr size_t kMaxFileBytes = 1024 * 1024;
// Links followed from the file's own name before giving up, as the kernel does (MAXSYMLINKS).
constexpr int kMaxLinkHops = 40;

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

std::vector<std::string> LinesOf(const std::string& text)
{
    std::istringstream in(text);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// The path a write of filePath must replace: where the links named by its last component lead, so
// that renaming onto it keeps the links. Only the last component matters, as rename() follows the
// links of the directories above it. Empty, with problem set, when the links go round in a loop.
std::string WriteTargetOf(const std::string& filePath, std::string& problem)
{
    std::filesystem::path target(filePath);
    for (int hop = 0; hop < kMaxLinkHops; ++hop) {
        struct stat info{};
        if (lstat(target.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) return target.string();
        char link[PATH_MAX];
        const ssize_t length = readlink(target.c_str(), link, sizeof link - 1);
        if (length < 0) {
            problem = "Cannot follow the link " + target.string() + ": " + std::strerror(errno) + ".";
            return {};
        }
        const std::filesystem::path next(std::string(link, static_cast<size_t>(length)));
        target = next.is_absolute() ? next : target.parent_path() / next;
    }
    problem = "Cannot follow the links of " + filePath + ": there are too many, or they go round in a loop.";
    return {};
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
    bool Finish(mode_t mode)
    {
        const bool ok = fchmod(fd, mode) == 0 && fsync(fd) == 0;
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

std::vector<PortEntry> ReadPortEntries(const std::string& filePath, std::string* problem)
{
    const SmallFile file = ReadSmallFile(filePath, kMaxFileBytes);
    if (problem) problem->clear();
    if (problem && file.state == SmallFileState::Refused)
        *problem = "The port list " + filePath + " cannot be read (" + file.reason + ").";
    std::vector<PortEntry> entries;
    bool inPorts = false;
    for (const std::string& line : LinesOf(file.text)) {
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

    // A file that cannot be read whole would be replaced by one holding only the new entries, and
    // whatever the person wrote in it would be lost.
    const SmallFile present = ReadSmallFile(filePath, kMaxFileBytes);
    if (present.state == SmallFileState::Refused) {
        problem = "Could not read " + filePath + " (" + present.reason + "), so it was left as it is.";
        return false;
    }
    const std::string writeTarget = WriteTargetOf(filePath, problem);
    if (writeTarget.empty()) return false;
    std::vector<std::string> lines = LinesOf(present.text);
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

    // Beside the target, so that the rename stays on one file system and replaces the target, not
    // the link that leads to it.
    const std::filesystem::path writePath(writeTarget);
    TemporaryFile temporary((writePath.parent_path() / ("." + writePath.filename().string() + ".XXXXXX")).string());
    if (!temporary.Opened()) {
        problem = "Cannot create a temporary file beside " + writeTarget + ": " + std::strerror(errno);
        return false;
    }
    const mode_t mode = present.state == SmallFileState::Read ? present.permissions : kNewFileMode;
    if (!temporary.WriteAll(text.str()) || !temporary.Finish(mode)) {
        problem = "Cannot write " + temporary.Path() + ": " + std::strerror(errno);
        return false;
    }
    if (!temporary.RenameTo(writeTarget)) {
        problem = "Cannot replace " + writeTarget + ": " + std::strerror(errno);
        return false;
    }
    return true;
}
