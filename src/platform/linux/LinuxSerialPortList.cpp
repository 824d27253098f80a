/*
 * Numbers the system's serial ports as COM1 to COM100 by merging the user's and system-wide list
 * files with the ports libserialport enumerates. Open() rebuilds all state: it reads and merges
 * the files, enumerates, gives each port no entry names the lowest free number, appends those new
 * entries to the user's file, and keeps the entries whose path exists as the installed list.
 * ReadValue and Describe only read what the last Open() left; Close() keeps it. DevicePath uses
 * the last Open()'s entries, or reads the files itself before any Open().
 */
#include "platform/linux/LinuxSerialPortList.h"

#include "platform/TextCompare.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <libserialport.h>
#include <memory>
#include <set>
#include <sys/stat.h>
#include <utility>

namespace {
// Only 1 to 100 are handed out or counted as taken; NumberTakenBy gives -1 above kLastPort.
constexpr int kFirstPort = 1;
constexpr int kLastPort = 100;
constexpr const char* kByIdDirectory = "/dev/serial/by-id";
// What sysfs reports as the type of a ttyS line with no UART behind it (PORT_UNKNOWN).
constexpr const char* kUnknownUartType = "0";
// Set to 1, Open() writes nothing (the shell completion lists ports this way).
constexpr const char* kReadOnlyVariable = "PELLACORE_PORT_LIST_READ_ONLY";

// Only the exact text "1" counts: "true" or "01" still write.
bool ReadOnlyByEnvironment()
{
    const char* value = std::getenv(kReadOnlyVariable);
    return value != nullptr && std::string(value) == "1";
}


// The digits are compared as text, so "com4" answers port 4 but "COM04" does not.
bool IsKeyOfPort(const std::string& key, int port) { return EqualIgnoringCase(key, "COM" + std::to_string(port)); }

// The number a key takes from the automatic numbering: "COM<digits>" in any case, leading zeros
// included (a person who wrote COM007 meant that port); -1 for any other key.
int NumberTakenBy(const std::string& key)
{
    if (key.size() < 4 || !EqualIgnoringCase(key.substr(0, 3), "com")) return -1;
    long value = 0;
    for (size_t i = 3; i < key.size(); ++i) {
        if (key[i] < '0' || key[i] > '9') return -1;
        // Accumulation stops once past kLastPort so a long digit run cannot overflow, while every
        // character is still checked. "COM1234" builds 1, 12, 123, skips the 4, and gives -1.
        if (value <= kLastPort) value = value * 10 + (key[i] - '0');
    }
    return value <= kLastPort ? static_cast<int>(value) : -1;
}

bool PathExists(const std::string& path)
{
    struct stat info{};
    // stat follows links, so a link whose target is gone counts as missing.
    return !path.empty() && stat(path.c_str(), &info) == 0;
}

std::string Canonical(const std::string& path)
{
    // realpath allocates the result with malloc; unique_ptr frees it. An unresolvable path, such
    // as a missing one, gives an empty text.
    std::unique_ptr<char, decltype(&std::free)> resolved(realpath(path.c_str(), nullptr), &std::free);
    return resolved ? std::string(resolved.get()) : std::string();
}

std::string StablePath(const EnumeratedPort& port) { return port.byIdPath.empty() ? port.node : port.byIdPath; }

bool EntryNames(const PortEntry& entry, const EnumeratedPort& port)
{
    // Equal text is checked first. Otherwise both sides are resolved, so a different link to the
    // same node still matches. A missing entry path resolves to empty and never matches.
    if (entry.path == port.node || (!port.byIdPath.empty() && entry.path == port.byIdPath)) return true;
    const std::string target = Canonical(entry.path);
    return !target.empty() && target == Canonical(port.node);
}

std::string Text(const char* text) { return text != nullptr ? std::string(text) : std::string(); }

// A legacy ttyS line that the kernel creates whether or not a UART is there.
bool IsPhantomUart(const std::string& node, const std::string& description)
{
    // With no description, sysfs is not read. For "/dev/ttyS4" the type comes from
    // /sys/class/tty/ttyS4/type; a missing file keeps the port.
    if (description.empty()) return true;
    const std::string base = node.substr(node.rfind('/') + 1);
    std::ifstream typeFile("/sys/class/tty/" + base + "/type");
    std::string type;
    return typeFile >> type && type == kUnknownUartType;
}

std::string DescribeDevice(const std::string& device, const EnumeratedPort* port)
{
    if (port == nullptr) return device;
    std::string text = port->node;
    // For example "/dev/ttyUSB0 — Adapter, serial X1", or "/dev/ttyUSB0 — serial X1" when the
    // product is unknown.
    if (!port->product.empty()) text += " \u2014 " + port->product;
    if (!port->serial.empty()) text += (port->product.empty() ? " \u2014 serial " : ", serial ") + port->serial;
    return text;
}
}  // namespace

std::vector<EnumeratedPort> EnumerateSystemPorts()
{
    sp_port** list = nullptr;
    // A failed listing looks the same as a system with no ports.
    if (sp_list_ports(&list) != SP_OK || list == nullptr) return {};
    const std::unique_ptr<sp_port*, decltype(&sp_free_port_list)> freeList(list, &sp_free_port_list);

    std::vector<std::pair<std::string, std::string>> byIdLinks;   // target, link
    std::error_code error;
    // The error_code overload means a missing by-id directory gives no links instead of throwing.
    for (const auto& link : std::filesystem::directory_iterator(kByIdDirectory, error))
        byIdLinks.push_back({Canonical(link.path().string()), link.path().string()});
    // Sorting by target, then by link, makes a node with several by-id links always take the
    // lexically first.
    std::sort(byIdLinks.begin(), byIdLinks.end());

    std::vector<EnumeratedPort> ports;
    for (sp_port** each = list; *each != nullptr; ++each) {
        const std::string node = Text(sp_get_port_name(*each));
        if (node.empty()) continue;
        const sp_transport transport = sp_get_port_transport(*each);
        // Only native ports are checked for a missing UART; USB and other transports are always
        // kept.
        if (transport == SP_TRANSPORT_NATIVE && IsPhantomUart(node, Text(sp_get_port_description(*each))))
            continue;
        EnumeratedPort port;
        port.node = node;
        const std::string target = Canonical(node);
        for (const auto& [linkTarget, link] : byIdLinks) {
            // An unresolvable node gives an empty target, which must not match a link whose target
            // also failed to resolve.
            if (!target.empty() && linkTarget == target) {
                port.byIdPath = link;
                break;
            }
        }
        if (transport == SP_TRANSPORT_USB) {
            port.product = Text(sp_get_port_usb_product(*each));
            port.serial = Text(sp_get_port_usb_serial(*each));
        }
        ports.push_back(std::move(port));
    }
    return ports;
}

LinuxSerialPortList::LinuxSerialPortList(std::string userConfigDir, std::vector<std::string> systemConfigDirs,
                                         PortEnumerator enumerate)
    : userConfigDir(std::move(userConfigDir)),
      systemConfigDirs(std::move(systemConfigDirs)),
      enumerate(std::move(enumerate))
{
}

std::vector<PortEntry> LinuxSerialPortList::ReadFiles(std::string& problem) const
{
    // A list that cannot be read may hold any number for any device: none is known then, rather
    // than numbers the list gives to other devices.
    std::vector<PortEntry> merged = ReadPortEntries(userConfigDir + kFileName, &problem);
    if (!problem.empty()) return {};
    for (const auto& dir : systemConfigDirs) {
        std::vector<PortEntry> read = ReadPortEntries(dir + kFileName, &problem);
        if (!problem.empty()) return {};
        for (auto& entry : read) {
            // A system entry is dropped when an earlier entry has its key, ignoring case, or the
            // same path text. A system "com3" loses to a user "COM3".
            const bool shadowed = std::any_of(merged.begin(), merged.end(), [&](const PortEntry& known) {
                return EqualIgnoringCase(known.key, entry.key) || known.path == entry.path;
            });
            if (!shadowed) merged.push_back(std::move(entry));
        }
    }
    return merged;
}

bool LinuxSerialPortList::Open()
{
    entries = ReadFiles(readProblem);
    writeProblem.clear();
    installed.clear();
    // Set even on failure, so DevicePath then uses the empty entries and finds no path instead of
    // reading the files again.
    opened = true;
    if (!readProblem.empty()) {
        readProblem += " No port is numbered until it can be read: correct its owner or permissions, or "
                       "replace it with a file of at most 1 MiB.";
        enumerated.clear();
        isOpen = false;
        return false;
    }
    enumerated = enumerate ? enumerate() : std::vector<EnumeratedPort>{};
    // Sorting by stable path hands out numbers in a fixed order, whatever order the enumeration
    // gave. With free numbers 1 and 3, the smaller path gets 1 and the other gets 3.
    std::sort(enumerated.begin(), enumerated.end(),
              [](const EnumeratedPort& a, const EnumeratedPort& b) { return StablePath(a) < StablePath(b); });

    std::set<int> taken;
    // Keys that are not COM<digits> insert -1, which never blocks a number from 1 to 100.
    for (const auto& entry : entries) taken.insert(NumberTakenBy(entry.key));
    std::vector<PortEntry> added;
    for (const auto& port : enumerated) {
        const bool named = std::any_of(entries.begin(), entries.end(),
                                       [&](const PortEntry& entry) { return EntryNames(entry, port); });
        if (named) continue;
        int number = kFirstPort;
        while (number <= kLastPort && taken.count(number)) ++number;
        if (number > kLastPort) break;   // every number is taken: the rest stay unnumbered
        taken.insert(number);
        added.push_back({"COM" + std::to_string(number), StablePath(port)});
        entries.push_back(added.back());
    }
    // Only this run's new numbers are appended; the entries already in the files are left as they
    // are.
    if (!ReadOnlyByEnvironment()) AppendPortEntries(userConfigDir + kFileName, added, writeProblem);

    // A hand-written entry, such as a pseudo-terminal, is installed when its path exists even
    // though nothing enumerated it.
    for (const auto& entry : entries)
        if (PathExists(entry.path)) installed.push_back(entry);
    isOpen = !enumerated.empty() || !installed.empty();
    return isOpen;
}

int LinuxSerialPortList::ReadValue(int index, std::string& name, std::string& data, size_t nameCapacity,
                                   size_t dataCapacity)
{
    if (!isOpen) return kInvalidHandle;
    // Indexes follow the entry order: user file, system files, then the new numbers.
    if (index < 0 || static_cast<size_t>(index) >= installed.size()) return kNoMoreItems;
    const PortEntry& entry = installed[static_cast<size_t>(index)];
    // The +1 is for the terminator: "/dev/ttyUSB0" has 12 characters and needs a name capacity of
    // 13.
    if (entry.path.size() + 1 > nameCapacity || entry.key.size() + 1 > dataCapacity) return kMoreData;
    name = entry.path;
    data = entry.key;
    return 0;
}

// The entries and the enumeration are kept, so Describe and DevicePath still answer after Close().
void LinuxSerialPortList::Close() { isOpen = false; }

std::string LinuxSerialPortList::Describe(int port)
{
    for (const auto& entry : installed) {
        if (!IsKeyOfPort(entry.key, port)) continue;
        const auto found = std::find_if(enumerated.begin(), enumerated.end(),
                                        [&](const EnumeratedPort& each) { return EntryNames(entry, each); });
        // A port that was not enumerated, such as a pseudo-terminal, is described by its path
        // alone.
        return DescribeDevice(entry.path, found == enumerated.end() ? nullptr : &*found);
    }
    return {};
}

std::string LinuxSerialPortList::DevicePath(int port)
{
    std::string problem;
    // This copy lets DevicePath run before any Open() without filling the list's state.
    const std::vector<PortEntry> known = opened ? entries : ReadFiles(problem);
    for (const auto& entry : known)
        if (IsKeyOfPort(entry.key, port) && PathExists(entry.path)) return entry.path;
    return {};
}
