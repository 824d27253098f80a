#pragma once
#include <functional>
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
