#pragma once
#include "platform/SystemError.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

enum class Parity { None, Odd, Even, Mark, Space };
enum class StopBits { One, Two };

// The line settings the channel keeps and applies to an opened device. Flow control is always off
// and the transfer is raw 8-bit; DTR and RTS are raised while the device is open.
struct LineSettings {
    int baudRate = 9600;
    int dataBits = 8;
    Parity parity = Parity::None;
    StopBits stopBits = StopBits::One;
    bool hardwareFlowControl = false;
    bool softwareFlowControl = false;
    bool dtrOn = true;
    bool rtsOn = true;

    bool operator==(const LineSettings&) const = default;
};

// One opened serial device, used exclusively by this process. Closed when destroyed.
// No call waits for the line except WaitReadable and Write (which returns once the driver has taken
// every byte, or at the first error).
//
// Errors after the open: every call that touches the line fills error when it fails (code 0 when it
// worked), with the system's reason and the kind of fault (for the host's hint). A line that has hung up (an
// adapter unplugged, the far end of a pseudo-terminal closed, the device switched off) fails every
// later call the same way, so a caller that checks the error ends its wait at once instead of
// running into its time-out.
class SerialDevice {
public:
    virtual ~SerialDevice() = default;
    // Applies the settings; failures are ignored, as the channel does not report them.
    virtual void Apply(const LineSettings& settings) = 0;
    // Raises or drops DTR and RTS; failures (a pseudo-terminal has no modem lines) are ignored.
    virtual void SetModemLines(bool dtr, bool rts) = 0;
    // Writes all count bytes; returns how many were taken before an error stopped it (error then
    // tells why).
    virtual size_t Write(const uint8_t* data, size_t count, SystemError& error) = 0;
    // Bytes received and not yet read; 0 with error filled when the line failed.
    virtual uint32_t BytesWaiting(SystemError& error) = 0;
    // Discards every byte received and not yet read.
    virtual void PurgeInput() = 0;
    // Reads at most count bytes that have already arrived; never waits. Returns the count read; 0
    // with error filled when the line failed.
    virtual size_t Read(uint8_t* buffer, size_t count, SystemError& error) = 0;
    // Sleeps until a byte is waiting or timeoutMs has passed, whichever comes first. May return
    // early (the caller re-checks its own deadline) but never spins. A line that has failed or hung
    // up with nothing left to read returns at once with error filled.
    virtual void WaitReadable(uint32_t timeoutMs, SystemError& error) = 0;
};

// Opens the device behind port number n (the n of COMn that a person sees), or one named by its
// path.
class SerialDriver {
public:
    virtual ~SerialDriver() = default;
    // Opens port n for exclusive use. On failure returns null and fills error with the system's
    // reason and the kind of fault (permission, busy, unplugged).
    virtual std::unique_ptr<SerialDevice> Open(int port, SystemError& error) = 0;
    // Opens the device at path for exclusive use, the same way as a port: a device node or a link to
    // one, or on Windows "COM5" or "\\.\COM5". A path that does not exist or is no serial device
    // fails with a reason that names it.
    virtual std::unique_ptr<SerialDevice> OpenPath(const std::string& path, SystemError& error) = 0;
};
