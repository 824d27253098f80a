/*
 * Wraps one serial device opened through a driver. Open and OpenPath share OpenWith, which closes
 * any open device, builds the line settings from the arguments, and then opens and configures the
 * device. While closed, every read, write and wait returns at once. A device failure during them
 * is recorded in ioError instead of being returned, and lastError keeps only why an open failed.
 * Close drops both modem lines before releasing the device, and the destructor closes.
 */
#include "serial/CRS232.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace {

// Any baud not in kKnownBauds becomes this one: Open with 12345 runs the line at 9600.
constexpr int kFallbackBaud = 9600;
constexpr std::array<int, 11> kKnownBauds = {300,  600,   1200,  2400,  4800,  9600,
                                             14400, 19200, 38400, 57600, 115200};

}  // namespace

CRS232::CRS232(SerialDriver& driver) : driver(driver) {}

CRS232::~CRS232() { Close(); }

int CRS232::Open(int port, int baud, int parity, int dataBits, int stopBits)
{
    // The port is captured by value, and the lambda runs only inside OpenWith.
    return OpenWith(port, baud, parity, dataBits, stopBits,
                    [this, port](SystemError& error) { return driver.Open(port, error); });
}

int CRS232::OpenPath(const std::string& path, int port, int baud, int parity, int dataBits, int stopBits)
{
    // path is captured by reference; that holds because OpenWith calls the lambda before this call
    // returns.
    return OpenWith(port, baud, parity, dataBits, stopBits,
                    [this, &path](SystemError& error) { return driver.OpenPath(path, error); });
}

int CRS232::OpenWith(int port, int baud, int parity, int dataBits, int stopBits,
                     const std::function<std::unique_ptr<SerialDevice>(SystemError&)>& openDevice)
{
    // An open channel is released first, even when the new open fails.
    Close();
    // Set even when the open then fails; PortNumber still reports -1 then, because m_isOpen stays
    // 0.
    m_port = port;

    m_dcb = LineSettings{};
    m_dcb.baudRate = BaudRule(baud);
    m_dcb.dataBits = dataBits;
    m_dcb.parity = ParityRule(parity);
    m_dcb.stopBits = StopBitsRule(stopBits);
    m_dcb.hardwareFlowControl = false;
    m_dcb.softwareFlowControl = false;
    m_dcb.dtrOn = true;
    m_dcb.rtsOn = true;

    // Both errors are cleared before each attempt, so LastError describes only this open and
    // LineFailed starts false for the new device.
    lastError = SystemError{};
    ioError = SystemError{};
    m_handle = openDevice(lastError);
    // A failed open leaves m_isOpen 0 and m_handle empty, while m_dcb keeps the settings that were
    // built for Settings().
    if (!m_handle) return 0;

    m_isOpen = 1;
    // Once the device is open the channel reports success; the device ignores what it cannot set.
    m_handle->Apply(m_dcb);
    m_handle->SetModemLines(m_dcb.dtrOn, m_dcb.rtsOn);
    return 1;
}

void CRS232::Close()
{
    if (m_isOpen == 0) return;
    // The device drops DTR before RTS.
    m_handle->SetModemLines(false, false);
    m_handle.reset();
    m_isOpen = 0;
}

void CRS232::Record(const SystemError& error)
{
    if (error.Failed()) ioError = error;
}

void CRS232::WriteByte(uint8_t byte)
{
    if (m_isOpen == 0) return;
    SystemError error;
    m_handle->Write(&byte, 1, error);
    Record(error);
}

void CRS232::WriteBuffer(const uint8_t* data, int count)
{
    if (m_isOpen == 0 || data == nullptr || count <= 0) return;
    SystemError error;
    m_handle->Write(data, static_cast<size_t>(count), error);
    Record(error);
}

void CRS232::WriteString(const char* text)
{
    if (m_isOpen == 0 || text == nullptr) return;
    const size_t length = std::strlen(text);
    if (length == 0) return;
    SystemError error;
    m_handle->Write(reinterpret_cast<const uint8_t*>(text), length, error);
    Record(error);
}

uint32_t CRS232::BytesWaiting()
{
    if (m_isOpen == 0) return 0;
    SystemError error;
    const uint32_t waiting = m_handle->BytesWaiting(error);
    Record(error);
    return waiting;
}

void CRS232::PurgeInput()
{
    if (m_isOpen == 0) return;
    m_handle->PurgeInput();
}

uint32_t CRS232::ReadAvailable(uint8_t* buffer, uint32_t maxCount)
{
    if (maxCount == 0) return 0;
    // BytesWaiting gives 0 while closed, so m_handle is never used here on a closed channel.
    const uint32_t waiting = BytesWaiting();
    if (waiting == 0) return 0;
    // Asks only for bytes already counted as waiting: with 10 waiting and maxCount 64, 10 are
    // requested.
    const uint32_t count = maxCount < waiting ? maxCount : waiting;
    SystemError error;
    const size_t read = m_handle->Read(buffer, count, error);
    Record(error);
    return static_cast<uint32_t>(read);
}

int CRS232::PortNumber() const { return m_isOpen != 0 ? m_port : -1; }

void CRS232::WaitForInput(uint32_t timeoutMs)
{
    if (m_isOpen == 0) return;
    SystemError error;
    m_handle->WaitReadable(timeoutMs, error);
    Record(error);
}

int CRS232::BaudRule(int baud)
{
    return std::find(kKnownBauds.begin(), kKnownBauds.end(), baud) != kKnownBauds.end() ? baud
                                                                                      : kFallbackBaud;
}

Parity CRS232::ParityRule(int letter)
{
    switch (letter) {
    case 'E': return Parity::Even;
    case 'O': return Parity::Odd;
    case 'M': return Parity::Mark;
    case 'S': return Parity::Space;
    // Any other letter, lowercase ones included, means no parity: 'e' gives None.
    default: return Parity::None;
    }
}

// Only 2 gives two stop bits; 0, 1 or any other count gives one.
StopBits CRS232::StopBitsRule(int stopBits) { return stopBits == 2 ? StopBits::Two : StopBits::One; }
