/*
 * Keeps one COM<n> entry in section [Ports] of the port list file for as long as a PortAttachment
 * exists. The constructor first strips any earlier entry with the same key and then appends the
 * new entry through AppendPortEntries. The destructor strips that entry again, but only while it
 * still names the same device. RemoveEntries reads the whole file and keeps every line except the
 * matches. It writes the kept lines to a temporary file named after this process and renames that
 * over the original.
 */
#include "sim/PortAttachment.h"

#include "platform/linux/SerialCommFile.h"

#include <cstdio>
#include <fstream>
#include <stdexcept>
#include <strings.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace {
constexpr const char* kPortListFileName = "serialcomm.conf";

std::string Trim(const std::string& text)
{
    const char* blanks = " \t\r\n";
    const size_t first = text.find_first_not_of(blanks);
    if (first == std::string::npos) return {};
    // The length is last non-blank index minus first plus one; e.g. "  COM3 = x \r" gives "COM3 =
    // x", and an all-blank text gives an empty string.
    return text.substr(first, text.find_last_not_of(blanks) - first + 1);
}

std::string Unquoted(const std::string& text)
{
    // Only a value quoted at both ends loses its quotes; a lone '"' (size 1) is kept as it is.
    if (text.size() >= 2 && text.front() == '"' && text.back() == '"') return text.substr(1, text.size() - 2);
    return text;
}

// Drops the lines of section [Ports] whose key is key (ignoring case) and, when path is not empty,
// whose device is path. Returns false when the file could not be rewritten; a missing file is left
// missing.
bool RemoveEntries(const std::string& filePath, const std::string& key, const std::string& path)
{
    std::ifstream in(filePath, std::ios::binary);
    // A file that cannot be opened has nothing to remove, so this counts as success.
    if (!in) return true;
    std::vector<std::string> kept;
    bool inPorts = false;
    bool dropped = false;
    for (std::string line; std::getline(in, line);) {
        const std::string trimmed = Trim(line);
        if (trimmed.size() >= 2 && trimmed.front() == '[' && trimmed.back() == ']') {
            // Every header resets inPorts, so lines of any other section are never dropped; a
            // header such as [ ports ] also matches.
            inPorts = strcasecmp(Trim(trimmed.substr(1, trimmed.size() - 2)).c_str(), "Ports") == 0;
        } else if (inPorts && !trimmed.empty() && trimmed[0] != ';' && trimmed[0] != '#') {
            const size_t equals = trimmed.find('=');
            // A line without '=' is kept. With an empty path any device matches; with a path only
            // the exact unquoted device does, so an entry repointed meanwhile survives.
            if (equals != std::string::npos && strcasecmp(Trim(trimmed.substr(0, equals)).c_str(), key.c_str()) == 0 &&
                (path.empty() || Unquoted(Trim(trimmed.substr(equals + 1))) == path)) {
                dropped = true;
                continue;
            }
        }
        // The line as read, not its trimmed form, is kept, so untouched lines are written back as
        // they were, each ended by '\n'.
        kept.push_back(line);
    }
    in.close();
    // When nothing was dropped, the file is not rewritten at all.
    if (!dropped) return true;

    const std::string temporary = filePath + ".bootsim-" + std::to_string(getpid());
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        for (const auto& line : kept) out << line << '\n';
        // A failed write removes the partial temporary file and leaves the original in place.
        if (!out.flush()) {
            std::remove(temporary.c_str());
            return false;
        }
    }
    if (std::rename(temporary.c_str(), filePath.c_str()) != 0) {
        std::remove(temporary.c_str());
        return false;
    }
    return true;
}
}  // namespace

PortAttachment::PortAttachment(const std::string& configDir, int port, std::string devicePath)
    : filePath(configDir + kPortListFileName), key("COM" + std::to_string(port)), devicePath(std::move(devicePath))
{
    // An empty path removes every COM<n> entry whatever its device, so the entry appended next is
    // the only one with this key.
    if (!RemoveEntries(filePath, key, {})) throw std::runtime_error("cannot rewrite " + filePath);
    std::string problem;
    if (!AppendPortEntries(filePath, {{key, this->devicePath}}, problem)) throw std::runtime_error(problem);
}

PortAttachment::~PortAttachment()
{
    RemoveEntries(filePath, key, devicePath);
}
