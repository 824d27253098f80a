#include "platform/windows/WindowsSerialDriver.h"

#include "platform/windows/WindowsText.h"

#include <windows.h>

#include <algorithm>
#include <cstring>
#include <optional>

namespace {
constexpr DWORD kQueueSizeBytes = 32768;
// Reads return at once with what has arrived.
COMMTIMEOUTS NonBlockingReads()
{
    return {MAXDWORD, 0, 0, 0, 0};
}

SystemError OpenError(DWORD code, const std::string& device)
{
    SystemError error = SystemErrorOf(code, device);
    switch (code) {
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION: error.fault = SystemFault::PortBusy; break;
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND: error.fault = SystemFault::PortGone; break;
    default: break;
    }
    return error;
}

BYTE ParityCode(Parity parity)
{
    switch (parity) {
    case Parity::Odd: return ODDPARITY;
    case Parity::Even: return EVENPARITY;
    case Parity::Mark: return MARKPARITY;
    case Parity::Space: return SPACEPARITY;
    case Parity::None: break;
    }
    return NOPARITY;
}

class WindowsSerialDevice : public SerialDevice {
public:
    WindowsSerialDevice(HANDLE handle, std::string device) : handle(handle), device(std::move(device)) {}
    ~WindowsSerialDevice() override { CloseHandle(handle); }
    WindowsSerialDevice(const WindowsSerialDevice&) = delete;
    WindowsSerialDevice& operator=(const WindowsSerialDevice&) = delete;

    void Apply(const LineSettings& settings) override
    {
        DCB dcb{};
        dcb.DCBlength = sizeof dcb;
        dcb.BaudRate = static_cast<DWORD>(settings.baudRate);
        dcb.ByteSize = static_cast<BYTE>(settings.dataBits);
        dcb.Parity = ParityCode(settings.parity);
        dcb.StopBits = settings.stopBits == StopBits::Two ? TWOSTOPBITS : ONESTOPBIT;
        dcb.fBinary = TRUE;
        dcb.fParity = TRUE;
        dcb.fOutxCtsFlow = settings.hardwareFlowControl;
        dcb.fOutxDsrFlow = FALSE;
        dcb.fDtrControl = settings.dtrOn ? DTR_CONTROL_ENABLE : DTR_CONTROL_DISABLE;
        dcb.fDsrSensitivity = FALSE;
        dcb.fTXContinueOnXoff = TRUE;
        dcb.fOutX = settings.softwareFlowControl;
        dcb.fInX = settings.softwareFlowControl;
        dcb.fErrorChar = FALSE;
        dcb.fNull = FALSE;
        dcb.fRtsControl = settings.rtsOn ? RTS_CONTROL_ENABLE : RTS_CONTROL_DISABLE;
        dcb.fAbortOnError = FALSE;
        dcb.XonLim = 100;
        dcb.XoffLim = 100;
        dcb.XonChar = 0x11;
        dcb.XoffChar = 0x13;
        dcb.ErrorChar = static_cast<char>(0xFF);
        dcb.EofChar = 0x0D;
        dcb.EvtChar = static_cast<char>(0xFF);
        (void)SetCommState(handle, &dcb);
    }

    void SetModemLines(bool dtr, bool rts) override
    {
        // A line without modem lines (a pseudo-terminal under wine) refuses both: ignored.
        (void)EscapeCommFunction(handle, dtr ? SETDTR : CLRDTR);
        (void)EscapeCommFunction(handle, rts ? SETRTS : CLRRTS);
    }

    size_t Write(const uint8_t* data, size_t count, SystemError& error) override
    {
        error = {};
        size_t sent = 0;
        while (sent < count) {
            const DWORD chunk = static_cast<DWORD>(std::min<size_t>(count - sent, 1u << 20));
            DWORD written = 0;
            if (!WriteFile(handle, data + sent, chunk, &written, nullptr)) {
                error = LineError(GetLastError());
                break;
            }
            // No write time-out is set, so a write that took nothing has met a line that is gone.
            if (written == 0) {
                error = LineError(ERROR_WRITE_FAULT);
                break;
            }
            sent += written;
        }
        return sent;
    }

    uint32_t BytesWaiting(SystemError& error) override
    {
        error = {};
        const std::optional<DWORD> queued = Queued(error);
        return (pending ? 1u : 0u) + queued.value_or(0);
    }

    void PurgeInput() override
    {
        pending.reset();
        (void)PurgeComm(handle, PURGE_RXCLEAR);
    }

    size_t Read(uint8_t* buffer, size_t count, SystemError& error) override
    {
        error = {};
        size_t got = 0;
        if (count > 0 && pending) {
            buffer[got++] = *pending;
            pending.reset();
        }
        if (got == count) return got;
        DWORD read = 0;
        if (!ReadFile(handle, buffer + got, static_cast<DWORD>(count - got), &read, nullptr)) {
            const SystemError failed = LineError(GetLastError());
            if (got == 0) error = failed;
            return got;
        }
        // A line that has hung up still reads nothing without an error (wine); the queue's state
        // tells it apart from a quiet line.
        if (got == 0 && read == 0) (void)Queued(error);
        return got + read;
    }

    void WaitReadable(uint32_t timeoutMs, SystemError& error) override
    {
        error = {};
        if (pending) return;
        const std::optional<DWORD> queued = Queued(error);
        if (!queued || *queued > 0 || timeoutMs == 0) return;
        // A one-byte read with a total time-out sleeps in the driver until a byte comes (wine's
        // WaitCommEvent does not wake for a pseudo-terminal; this works on both). The byte is kept
        // for the next read.
        COMMTIMEOUTS waiting = {0, 0, std::min<DWORD>(timeoutMs, MAXDWORD - 1), 0, 0};
        SetCommTimeouts(handle, &waiting);
        uint8_t byte = 0;
        DWORD read = 0;
        const BOOL ok = ReadFile(handle, &byte, 1, &read, nullptr);
        const DWORD lastError = ok ? ERROR_SUCCESS : GetLastError();
        COMMTIMEOUTS nonBlocking = NonBlockingReads();
        SetCommTimeouts(handle, &nonBlocking);
        if (!ok)
            error = LineError(lastError);
        else if (read == 1)
            pending = byte;
    }

private:
    // The receive queue's count from ClearCommError, which also clears a pending line error.
    std::optional<DWORD> Queued(SystemError& error)
    {
        DWORD errors = 0;
        COMSTAT status{};
        if (!ClearCommError(handle, &errors, &status)) {
            error = LineError(GetLastError());
            return std::nullopt;
        }
        return status.cbInQue;
    }

    SystemError LineError(DWORD code) const
    {
        SystemError error = SystemErrorOf(code, device);
        error.fault = SystemFault::LineHungUp;
        return error;
    }

    HANDLE handle;
    std::string device;
    std::optional<uint8_t> pending;   // the byte a wait took from the line, for the next read
};
}  // namespace

std::string SerialDeviceName(int port)
{
    return "\\\\.\\COM" + std::to_string(port);
}

namespace {
// Opens device (the name CreateFileW takes); shown names it in every reason. checkCommState refuses
// a handle that is no serial line.
std::unique_ptr<SerialDevice> OpenDevice(const std::string& device, const std::string& shown, bool checkCommState,
                                         SystemError& error)
{
    const HANDLE handle = CreateFileW(WideFromUtf8(device).c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                                      OPEN_EXISTING, 0, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        error = OpenError(GetLastError(), shown);
        return nullptr;
    }
    DCB state{};
    state.DCBlength = sizeof state;
    if (checkCommState && !GetCommState(handle, &state)) {
        error = SystemErrorOf(GetLastError(), shown);
        error.reason = "Not a serial device (" + shown + ")";
        error.fault = SystemFault::NotSerial;
        CloseHandle(handle);
        return nullptr;
    }
    (void)SetupComm(handle, kQueueSizeBytes, kQueueSizeBytes);
    COMMTIMEOUTS nonBlocking = NonBlockingReads();
    (void)SetCommTimeouts(handle, &nonBlocking);
    return std::make_unique<WindowsSerialDevice>(handle, shown);
}

// "COM5" in any case, with 1 to 3 digits: the names that need "\\.\" in front to reach COM10 and up.
bool IsBareComName(const std::string& path)
{
    if (path.size() < 4 || path.size() > 6 || _strnicmp(path.c_str(), "COM", 3) != 0) return false;
    return std::all_of(path.begin() + 3, path.end(), [](char c) { return c >= '0' && c <= '9'; });
}
}  // namespace

std::unique_ptr<SerialDevice> WindowsSerialDriver::Open(int port, SystemError& error)
{
    return OpenDevice(SerialDeviceName(port), "COM" + std::to_string(port), false, error);
}

std::unique_ptr<SerialDevice> WindowsSerialDriver::OpenPath(const std::string& path, SystemError& error)
{
    return OpenDevice(IsBareComName(path) ? "\\\\.\\" + path : path, path, true, error);
}
