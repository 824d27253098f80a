#pragma once
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

// The device path the port list gives COM<n> (SerialPortList::DevicePath): "" where the system
// names its ports itself (Windows); an empty function is the same as "" for every port.
using DevicePathOfPort = std::function<std::string(int port)>;

// The offered port whose device is the one at path, or -1 when none is. Where the port list gives
// a port's device path, the two are compared once every link is resolved, so /dev/serial/by-id/...
// is the COM<n> listed as /dev/ttyUSB0 and the other way round. Where it gives none, "COM5" and
// "\\.\COM5" (any letter case) are COM5 when COM5 is offered.
int OfferedPortOfDevice(const std::string& path, const std::vector<int>& offered,
                        const DevicePathOfPort& devicePathOf);

// Who the device at path is once every link is followed: the device number of a device node, so that
// two names of one device (a link, a second node) are one device; the file's own identity for
// anything else. Nothing when the path cannot be looked at, as a name the system gives its ports
// itself ("COM5") cannot.
struct DeviceIdentity {
    bool node = false;     // a device node: number is its device number
    uint64_t number = 0;   // the device number, or the file system's for a file
    uint64_t inode = 0;    // 0 for a device node
    bool operator==(const DeviceIdentity&) const = default;
};
std::optional<DeviceIdentity> IdentityOfDevice(const std::string& path);
