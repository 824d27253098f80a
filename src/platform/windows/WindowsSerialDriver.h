#pragma once
#include "platform/SerialDevice.h"

#include <string>

// Serial ports through the Win32 comm API: CreateFileW on \\.\COMn with no sharing, queues of
// 32768 bytes, reads that return at once ({MAXDWORD, 0, 0} time-outs), the line settings as a DCB.
class WindowsSerialDriver : public SerialDriver {
public:
    std::unique_ptr<SerialDevice> Open(int port, SystemError& error) override;
    // A bare "COMn" is opened as "\\.\COMn"; any other path as it is. A file that opens but has no
    // comm state (a disk file, a pipe) is closed again and refused.
    std::unique_ptr<SerialDevice> OpenPath(const std::string& path, SystemError& error) override;
};

// The device name of port n, "\\.\COMn" (the form that also reaches COM10 and above).
std::string SerialDeviceName(int port);
