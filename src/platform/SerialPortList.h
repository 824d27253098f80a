#pragma once
#include <string>

// The system's list of installed serial ports, read as (name, data) values one by one, where data
// is the port's name such as "COM3".
class SerialPortList {
public:
    virtual ~SerialPortList() = default;
    // Opens the list for reading; false when the system has no list at all.
    virtual bool Open() = 0;
    // Reads value number index. Returns 0 on success; nonzero at the end of the list and when the
    // name needs more than nameCapacity characters (terminator included) or the data more than
    // dataCapacity bytes (terminator included).
    virtual int ReadValue(int index, std::string& name, std::string& data, size_t nameCapacity,
                          size_t dataCapacity) = 0;
    virtual void Close() = 0;
    // What a person needs to tell port n apart from others (device path, USB product and serial
    // number where known); empty when port n is unknown.
    virtual std::string Describe(int port) = 0;
    // The device path behind port n where the list maps numbers to paths; empty where the system
    // names its ports itself (COMn on Windows) or port n is unknown.
    virtual std::string DevicePath(int port)
    {
        (void)port;
        return {};
    }
    // Why the last Open could not record what it found (new port numbers written back to the
    // list); empty when it worked or nothing had to be written. The list still opened.
    virtual std::string WriteProblem() const = 0;
    // Why the last Open found no list although the system has one (a file of it that cannot be
    // read, naming the file); empty otherwise.
    virtual std::string ReadProblem() const { return {}; }
};
