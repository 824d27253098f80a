#include "platform/linux/LinuxSerialDriver.h"

#include "platform/linux/LinuxSerialSpeed.h"
#include "platform/linux/UniqueFd.h"

#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <optional>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <thread>
#include <unistd.h>
#include <utility>

namespace {

using SteadyClock = std::chrono::steady_clock;

constexpr int kWaitForeverMs = -1;

const char* const kPermissionHint =
    "Your user account may not use serial devices. Join the dialout group with\n"
    "    sudo usermod -aG dialout $USER\n"
    "then log out and log in again.";
const char* const kBusyHint =
    "Another program holds the port: close any terminal program that has it open. ModemManager or "
    "brltty may also have taken it; stop them or tell them to leave this device alone.";
const char* const kGoneHint =
    "The device was unplugged or its path changed. Plug it in again, then choose its port anew.";
const char* const kNotSerialHint =
    "The path in the port list is not a serial device; correct the port list or plug the device in again.";

SystemError ErrorOf(int code, const std::string& path)
{
    SystemError error;
    error.code = code;
    error.reason = std::string(std::strerror(code)) + " (" + path + ")";
    switch (code) {
    case EACCES:
    case EPERM: error.hint = kPermissionHint; break;
    case EBUSY:
    case EWOULDBLOCK: error.hint = kBusyHint; break;
    case ENOENT:
    case ENODEV:
    case ENXIO: error.hint = kGoneHint; break;
    case ENOTTY: error.hint = kNotSerialHint; break;
    default: break;
    }
    return error;
}


void SleepUntil(SteadyClock::time_point deadline) { std::this_thread::sleep_until(deadline); }

class LinuxSerialDevice : public SerialDevice {
public:
    explicit LinuxSerialDevice(int fd) : fd(fd) {}

    ~LinuxSerialDevice() override
    {
        // The exclusive flag belongs to the terminal, not to this descriptor: clear it, or the
        // port stays refused to ordinary users while any other descriptor of it is open.
        ioctl(fd, TIOCNXCL);
        close(fd);
    }

    LinuxSerialDevice(const LinuxSerialDevice&) = delete;
    LinuxSerialDevice& operator=(const LinuxSerialDevice&) = delete;

    void Apply(const LineSettings& settings) override
    {
        termios t{};
        if (tcgetattr(fd, &t) != 0) return;
        const bool standardSpeed = FillTermios(settings, t);
        tcsetattr(fd, TCSANOW, &t);
        if (!standardSpeed) SetLineSpeed(fd, settings.baudRate);
    }

    void SetModemLines(bool dtr, bool rts) override
    {
        // One line at a time, DTR first. A pseudo-terminal has no modem lines and refuses both.
        int line = TIOCM_DTR;
        ioctl(fd, dtr ? TIOCMBIS : TIOCMBIC, &line);
        line = TIOCM_RTS;
        ioctl(fd, rts ? TIOCMBIS : TIOCMBIC, &line);
    }

    size_t Write(const uint8_t* data, size_t count) override
    {
        size_t done = 0;
        bool lineFailed = false;
        while (done < count) {
            const ssize_t n = write(fd, data + done, count - done);
            if (n > 0) {
                done += static_cast<size_t>(n);
                lineFailed = false;
                continue;
            }
            if (n < 0 && errno == EINTR) continue;
            if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK) && !lineFailed) {
                // The output buffer is full: sleep until the line drains. A hang-up wakes the poll
                // and the next write fails with EIO; a line that reports an error and still takes
                // nothing is given up rather than polled in a loop.
                pollfd p{fd, POLLOUT, 0};
                const int ready = poll(&p, 1, kWaitForeverMs);
                if (ready < 0 && errno != EINTR) break;
                if (ready > 0 && (p.revents & POLLNVAL) != 0) break;
                if (ready > 0 && (p.revents & (POLLHUP | POLLERR)) != 0) lineFailed = true;
                continue;
            }
            break;
        }
        return done;
    }

    uint32_t BytesWaiting() override
    {
        int count = 0;
        if (ioctl(fd, FIONREAD, &count) != 0 || count < 0) return 0;
        return static_cast<uint32_t>(count);
    }

    void PurgeInput() override { tcflush(fd, TCIFLUSH); }

    size_t Read(uint8_t* buffer, size_t count) override
    {
        for (;;) {
            const ssize_t n = read(fd, buffer, count);
            if (n >= 0) return static_cast<size_t>(n);
            if (errno != EINTR) return 0;
        }
    }

    void WaitReadable(uint32_t timeoutMs) override
    {
        const auto deadline = SteadyClock::now() + std::chrono::milliseconds(timeoutMs);
        for (;;) {
            const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - SteadyClock::now());
            if (left.count() <= 0) return;
            pollfd p{fd, POLLIN, 0};
            const int ready = poll(&p, 1, static_cast<int>(left.count()));
            if (ready == 0) return;
            if (ready < 0) {
                if (errno == EINTR) continue;
                SleepUntil(deadline);
                return;
            }
            // A hung-up terminal (adapter unplugged, far end of a pseudo-terminal closed) reports
            // itself readable at once for ever; with no byte waiting, sleep out the time instead of
            // letting the caller's loop spin.
            if ((p.revents & (POLLHUP | POLLERR | POLLNVAL)) != 0 && BytesWaiting() == 0) {
                SleepUntil(deadline);
                return;
            }
            return;
        }
    }

private:
    int fd;
};

std::optional<speed_t> StandardSpeed(int baud)
{
    switch (baud) {
    case 50: return B50;
    case 75: return B75;
    case 110: return B110;
    case 134: return B134;
    case 150: return B150;
    case 200: return B200;
    case 300: return B300;
    case 600: return B600;
    case 1200: return B1200;
    case 1800: return B1800;
    case 2400: return B2400;
    case 4800: return B4800;
    case 9600: return B9600;
    case 19200: return B19200;
    case 38400: return B38400;
    case 57600: return B57600;
    case 115200: return B115200;
    case 230400: return B230400;
    case 460800: return B460800;
    case 921600: return B921600;
    default: return std::nullopt;
    }
}

}  // namespace

bool FillTermios(const LineSettings& settings, termios& t)
{
    // Raw input: every byte as received, none stripped, mapped, replaced or taken as XON/XOFF.
    // INPCK stays off so a byte with a parity error arrives as it came, not replaced by zero.
    t.c_iflag &= ~static_cast<tcflag_t>(IGNBRK | BRKINT | IGNPAR | PARMRK | INPCK | ISTRIP | INLCR |
                                        IGNCR | ICRNL | IUCLC | IXON | IXOFF | IXANY | IMAXBEL);
    t.c_oflag &= ~static_cast<tcflag_t>(OPOST);
    t.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHOE | ECHOK | ECHONL | ECHOCTL | ECHOPRT | ECHOKE |
                                        ICANON | ISIG | IEXTEN);

    t.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB | PARODD | CMSPAR | CSTOPB | CRTSCTS);
    // HUPCL drops the modem lines at the last close even if the program dies first.
    t.c_cflag |= CLOCAL | CREAD | HUPCL;
    switch (settings.dataBits) {
    case 5: t.c_cflag |= CS5; break;
    case 6: t.c_cflag |= CS6; break;
    case 7: t.c_cflag |= CS7; break;
    default: t.c_cflag |= CS8; break;
    }
    switch (settings.parity) {
    case Parity::None: break;
    case Parity::Even: t.c_cflag |= PARENB; break;
    case Parity::Odd: t.c_cflag |= PARENB | PARODD; break;
    // With CMSPAR the parity bit is constant: PARODD makes it 1 (mark), without it is 0 (space).
    case Parity::Mark: t.c_cflag |= PARENB | CMSPAR | PARODD; break;
    case Parity::Space: t.c_cflag |= PARENB | CMSPAR; break;
    }
    if (settings.stopBits == StopBits::Two) t.c_cflag |= CSTOPB;
    if (settings.hardwareFlowControl) t.c_cflag |= CRTSCTS;
    if (settings.softwareFlowControl) t.c_iflag |= IXON | IXOFF;

    t.c_cc[VMIN] = 0;
    t.c_cc[VTIME] = 0;

    const auto speed = StandardSpeed(settings.baudRate);
    if (!speed) return false;
    cfsetispeed(&t, *speed);
    cfsetospeed(&t, *speed);
    return true;
}

LinuxSerialDriver::LinuxSerialDriver(std::function<std::string(int port)> devicePathOf)
    : devicePathOf(std::move(devicePathOf))
{
}

std::unique_ptr<SerialDevice> LinuxSerialDriver::Open(int port, SystemError& error)
{
    const std::string path = devicePathOf ? devicePathOf(port) : std::string();
    if (path.empty()) {
        error.code = ENOENT;
        error.reason = "COM" + std::to_string(port) + " is not in the port list";
        error.hint = kGoneHint;
        return nullptr;
    }

    UniqueFd fd(open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC));
    if (fd.Get() < 0) {
        error = ErrorOf(errno, path);
        return nullptr;
    }
    termios present{};
    if (tcgetattr(fd.Get(), &present) != 0) {
        error = ErrorOf(errno, path);
        return nullptr;
    }
    if (flock(fd.Get(), LOCK_EX | LOCK_NB) != 0) {
        const int code = errno;
        error = ErrorOf(code, path);
        if (code == EWOULDBLOCK) error.reason = "The port is locked by another process (" + path + ")";
        return nullptr;
    }
    // Refuses later opens by ordinary users; failure leaves the lock above as the only guard.
    ioctl(fd.Get(), TIOCEXCL);
    return std::make_unique<LinuxSerialDevice>(fd.Release());
}
