#pragma once
#include "platform/SerialDevice.h"
#include "platform/SystemError.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

// The serial channel over one numbered port: opens it with given line settings, writes, tells how
// many received bytes wait, reads only what has arrived, purges, and closes with DTR and RTS dropped.
// No call waits for the line except WaitForInput; writes return once every byte was taken.
//
// The operations keep their plain results (a write reports nothing, a read only its count); a
// failure of the line after the open (an unplugged adapter, a hang-up) is recorded instead, and
// LineFailed() / LastIoError() tell the callers' waits why no answer can come.
class CRS232 {
public:
    explicit CRS232(SerialDriver& driver);
    virtual ~CRS232();
    CRS232(const CRS232&) = delete;
    CRS232& operator=(const CRS232&) = delete;

    // Closes first, then opens port n. Nonzero when the port is open; 0 otherwise, with
    // LastError() telling why. Baud, parity letter and stop bits follow the channel's rules.
    int Open(int port, int baud, int parity, int dataBits, int stopBits);
    // The same for the device at path, which port (-1 for none) names as a person knows it.
    int OpenPath(const std::string& path, int port, int baud, int parity, int dataBits, int stopBits);
    void Close();
    void WriteByte(uint8_t byte);
    // A negative count sends nothing.
    void WriteBuffer(const uint8_t* data, int count);
    // The bytes of text up to its terminating zero; an empty text sends nothing.
    void WriteString(const char* text);
    uint32_t BytesWaiting();
    void PurgeInput();
    // Reads at most maxCount bytes that have already arrived; 0 for maxCount 0 or nothing waiting.
    uint32_t ReadAvailable(uint8_t* buffer, uint32_t maxCount);
    // m_port while open, -1 while closed.
    int PortNumber() const;

    // Sleeps until a byte is waiting or timeoutMs has passed; returns at once while closed.
    void WaitForInput(uint32_t timeoutMs);
    // Why the last Open failed.
    const SystemError& LastError() const { return lastError; }
    // The last failure of a write, read or wait since the last Open; code 0 when there was none.
    const SystemError& LastIoError() const { return ioError; }
    bool LineFailed() const { return ioError.Failed(); }
    // The settings the last Open wrote (the device control record of the channel).
    const LineSettings& Settings() const { return m_dcb; }
    bool IsOpen() const { return m_isOpen != 0; }

    // The channel's rules for turning Open's arguments into line settings.
    static int BaudRule(int baud);
    static Parity ParityRule(int letter);
    static StopBits StopBitsRule(int stopBits);

private:
    int32_t m_port = 0;
    LineSettings m_dcb;
    int32_t m_isOpen = 0;
    std::unique_ptr<SerialDevice> m_handle;

    // Closes, keeps the settings and opens with openDevice.
    int OpenWith(int port, int baud, int parity, int dataBits, int stopBits,
                 const std::function<std::unique_ptr<SerialDevice>(SystemError&)>& openDevice);
    // Keeps a failure of a call; a call that worked leaves the last failure in place.
    void Record(const SystemError& error);

    SerialDriver& driver;
    SystemError lastError;
    SystemError ioError;
};
