#pragma once
#include "platform/SerialPortList.h"
#include "platform/linux/SerialCommFile.h"

#include <functional>
#include <string>
#include <vector>

// A serial port the system enumerates.
struct EnumeratedPort {
    std::string node;       // device node, e.g. /dev/ttyUSB0
    std::string byIdPath;   // /dev/serial/by-id/... link resolving to node; empty when there is none
    std::string product;    // USB product text; empty when unknown
    std::string serial;     // USB serial number; empty when unknown
};
using PortEnumerator = std::function<std::vector<EnumeratedPort>()>;

// USB serial, ACM and real UARTs through libserialport. Legacy ttyS nodes with no UART behind them
// are left out. Reads sysfs and /dev only; opens no port.
std::vector<EnumeratedPort> EnumerateSystemPorts();

// The installed serial ports, numbered as COM<n> by "serialcomm.conf" files: the user's file in
// userConfigDir first, then the system-wide ones (an entry of the user's file wins over a system
// entry with the same key or path). An entry is an installed port while its path exists, so a
// pseudo-terminal or a socat link is attached by writing its entry by hand.
//
// Open() re-reads the files and enumerates the system's ports; a port that no entry names gets the
// lowest number 1..100 that no entry takes, keyed by its stable path (the by-id link where there
// is one, else the node), and is written back to the user's file, so it keeps its number across
// re-plugging and reboots. A file of the list that exists but cannot be read whole (no permission,
// not a regular file, larger than 1 MiB) is never written, and no port is numbered while it cannot
// be read: its entries are not known, and a number given now could be one it gives to another
// device. Open() then fails and ReadProblem() says why, naming the file. A failed write-back of new
// numbers leaves them for this run only (WriteProblem() says why). With the environment variable
// PELLACORE_PORT_LIST_READ_ONLY=1 nothing is written and the new numbers hold for this run only,
// without a problem: a listing that must not change the files (the shell completion's). A file that
// is a link is written through it. The values read one by one are the installed entries: name = device
// path, data = the entry's key exactly as written ("COM4", "com4", "COM007").
class LinuxSerialPortList : public SerialPortList {
public:
    static constexpr const char* kFileName = "serialcomm.conf";

    // Both directories end in "/". enumerate lists the system's ports (tests give their own).
    LinuxSerialPortList(std::string userConfigDir, std::vector<std::string> systemConfigDirs,
                        PortEnumerator enumerate = EnumerateSystemPorts);

    // False ("no list") when a file of the list cannot be read (ReadProblem), or when nothing is
    // enumerated and no file has an installed entry. A
    // failed write-back still opens the list (the new numbers then last for this run only); see
    // WriteProblem().
    bool Open() override;
    // 0 on success; kInvalidHandle when the list is not open; kNoMoreItems past the end; kMoreData when the name or the data
    // does not fit its capacity (terminator included).
    int ReadValue(int index, std::string& name, std::string& data, size_t nameCapacity,
                  size_t dataCapacity) override;
    void Close() override;
    // "<device> — <USB product>, serial <number>" where known, else the device path; empty when
    // COM<port> is not installed. Uses what the last Open() found.
    std::string Describe(int port) override;

    // The device path of COM<port> (its key compared ignoring case) while that path exists, else
    // empty. Uses the entries of the last Open(), or reads the files when Open() never ran.
    std::string DevicePath(int port) override;

    // Why the last write-back of new numbers failed; empty when it worked or was not needed.
    std::string WriteProblem() const override { return writeProblem; }
    // Why the last Open() found no list although there is one: a file of it cannot be read.
    std::string ReadProblem() const override { return readProblem; }

    static constexpr int kInvalidHandle = 6;
    static constexpr int kNoMoreItems = 259;
    static constexpr int kMoreData = 234;

private:
    // Every entry of the files, or none with problem set when one of them cannot be read.
    std::vector<PortEntry> ReadFiles(std::string& problem) const;

    std::string userConfigDir;
    std::vector<std::string> systemConfigDirs;
    PortEnumerator enumerate;
    bool opened = false;       // Open() ran at least once
    bool isOpen = false;       // between Open() and Close()
    std::vector<PortEntry> entries;         // every entry of the files, new numbers included
    std::vector<PortEntry> installed;       // the entries whose path exists, as read by ReadValue
    std::vector<EnumeratedPort> enumerated;
    std::string writeProblem;
    std::string readProblem;
};
