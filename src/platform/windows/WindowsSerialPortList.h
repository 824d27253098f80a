#pragma once
#include "platform/SerialPortList.h"

#include <map>
#include <string>

// The system's list of installed serial ports: the values of the key SERIALCOMM under
// HKEY_LOCAL_MACHINE\HARDWARE\DEVICEMAP, opened for querying values only. Each value's name is the port's device object
// (\Device\Serial0, \Device\VCP0...), its data the port's name (COM3).
class WindowsSerialPortList : public SerialPortList {
public:
    WindowsSerialPortList() = default;
    ~WindowsSerialPortList() override;
    WindowsSerialPortList(const WindowsSerialPortList&) = delete;
    WindowsSerialPortList& operator=(const WindowsSerialPortList&) = delete;

    bool Open() override;
    // RegEnumValueW with a name buffer of nameCapacity characters and a data buffer of dataCapacity
    // characters; its result code is returned unchanged (ERROR_MORE_DATA when either does not fit,
    // ERROR_NO_MORE_ITEMS at the end).
    int ReadValue(int index, std::string& name, std::string& data, size_t nameCapacity, size_t dataCapacity) override;
    void Close() override;
    // The device object of the value read last for port n, and the device's friendly name where the
    // system's Ports class has one ("\Device\VCP0 — USB Serial Port (COM5)").
    std::string Describe(int port) override;
    // The registry list is the system's: nothing is written back.
    std::string WriteProblem() const override { return {}; }

private:
    void* key = nullptr;                      // HKEY while open
    std::map<std::string, std::string> deviceObjects;   // upper-case port name -> value name
};
