// serialcomm.conf read and written back with an entry added, on any file. Input: one byte for the
// new entry's port (COM1..COM100, spelled in one of a few ways) and one for its device, then the
// file's bytes.
//
// Properties: the reader takes any bytes; the writer adds the entry to this small regular file,
// keeping every line of the file in order and byte for byte (the last line may gain its line feed),
// and the replaced file keeps its permissions; afterwards the new entry is read back, every entry
// read before is still read in the same order, and no temporary file is left beside the file.
#include "platform/linux/SerialCommFile.h"
#include "tests/fuzz/FuzzCheck.h"
#include "tests/support/TempDir.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

namespace {

// The lines of a text as a line reader sees them: split at line feeds, the last one kept when it
// has bytes.
std::vector<std::string> LinesOf(const std::string& text)
{
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < text.size()) {
        const size_t feed = text.find('\n', start);
        if (feed == std::string::npos) {
            lines.push_back(text.substr(start));
            break;
        }
        lines.push_back(text.substr(start, feed - start));
        start = feed + 1;
    }
    return lines;
}

std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void WriteFile(const std::string& path, const std::string& bytes)
{
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

bool SameEntry(const PortEntry& a, const PortEntry& b) { return a.key == b.key && a.path == b.path; }

// Whether every element of part appears in whole in the same order.
template <class T, class Same>
bool IsSubsequence(const std::vector<T>& part, const std::vector<T>& whole, Same same)
{
    size_t at = 0;
    for (const T& item : whole)
        if (at < part.size() && same(part[at], item)) ++at;
    return at == part.size();
}

std::string Shown(const std::vector<PortEntry>& entries)
{
    std::string text;
    for (const auto& e : entries) text += " [" + Escaped(e.key) + "=" + Escaped(e.path) + "]";
    return text;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // One directory for the whole run; every input starts with it holding nothing but the file.
    static TempDir dir;
    if (size < 2) return 0;
    const std::string file = dir.File("serialcomm.conf");

    const int port = data[0] % 100 + 1;
    static const char* const kPrefixes[] = {"COM", "com", "Com", "COM0"};
    const PortEntry added{kPrefixes[(data[0] / 100) % 4] + std::to_string(port),
                          "/dev/ttyUSB" + std::to_string(data[1])};
    const std::string original(reinterpret_cast<const char*>(data + 2), size - 2);
    WriteFile(file, original);
    // Permissions a person might give the file; the replaced file keeps them.
    const auto perms = (data[1] & 1) ? std::filesystem::perms(0600) : std::filesystem::perms(0644);
    std::filesystem::permissions(file, perms);

    const std::vector<PortEntry> before = ReadPortEntries(file);
    std::string problem;
    const bool written = AppendPortEntries(file, {added}, problem);
    const std::string after = ReadFile(file);
    const std::string context = "file " + Escaped(original) + ", added " + added.key + "=" + added.path +
                                ", written " + Escaped(after);

    // A small regular file in a directory of our own can always be read whole and replaced.
    FUZZ_CHECK(written, "not written: " + problem + "; " + context);
    FUZZ_CHECK(problem.empty(), "a problem told on success: " + problem);
    const std::vector<std::string> oldLines = LinesOf(original);
    const std::vector<std::string> newLines = LinesOf(after);
    FUZZ_CHECK(IsSubsequence(oldLines, newLines, [](const std::string& a, const std::string& b) { return a == b; }),
               "a line of the file lost or changed: " + context);
    FUZZ_CHECK(!after.empty() && after.back() == '\n', "the written file does not end its last line: " + context);
    FUZZ_CHECK(std::filesystem::status(file).permissions() == perms, "the replaced file lost its permissions");

    const std::vector<PortEntry> read = ReadPortEntries(file);
    bool found = false;
    for (const auto& entry : read) found = found || SameEntry(entry, added);
    FUZZ_CHECK(found, "the added entry is not read back:" + Shown(read) + "; " + context);
    FUZZ_CHECK(IsSubsequence(before, read, SameEntry),
               "entries read before:" + Shown(before) + " are not all read after:" + Shown(read) + "; " + context);

    std::vector<std::string> left;
    for (const auto& entry : std::filesystem::directory_iterator(dir.path))
        if (entry.path().filename() != "serialcomm.conf") left.push_back(entry.path().filename().string());
    FUZZ_CHECK(left.empty(), "left beside the file: " + left.front());
    return 0;
}
