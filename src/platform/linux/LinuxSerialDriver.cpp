#include "platform/linux/LinuxSerialDriver.h"

#include "platform/linux/LinuxSerialSpeed.h"
#include "platform/linux/PortHolders.h"
#include "platform/linux/UniqueFd.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/sysmacros.h>
#include <fcntl.h>
#include <optional>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace {

using SteadyClock = std::chrono::steady_clock;

constexpr int kWaitForeverMs = -1;
// How long a close waits for the last bytes written to leave, and how often it looks.
constexpr int kOutputSentLimitMs = 500;
constexpr int kOutputSentPollMs = 5;
// poll() takes an int of milliseconds; a longer wait returns early, which WaitReadable may.
constexpr int64_t kLongestPollMs = INT_MAX;

SystemError ErrorOf(int code, const std::string& path)
{
    SystemError error;
    error.code = code;
    error.reason = std::string(std::strerror(code)) + " (" + path + ")";
    switch (code) {
    case EACCES:
    case EPERM: error.fault = SystemFault::NoPermission; break;
    case EBUSY:
    case EWOULDBLOCK: error.fault = SystemFault::PortBusy; break;
    case ENOENT:
    case ENODEV:
    case ENXIO: error.fault = SystemFault::PortGone; break;
    case ENOTTY:
    case EISDIR: error.fault = SystemFault::NotSerial; break;
    default: break;
    }
    return error;
}

// Refused because other programs hold the port; they are named, so the person knows what to close.
SystemError HeldError(const std::vector<PortHolder>& holders, const std::string& path)
{
    SystemError error;
    error.code = EBUSY;
    error.reason = "The port is held by " + DescribeHolders(holders) + " (" + path + ")";
    error.fault = SystemFault::PortBusy;
    return error;
}

// A pseudo-terminal refused with EBUSY at open() while no program holds it: the exclusive mark
// (TIOCEXCL) of a run that was killed before it could clear it.
SystemError LeftMarkError(const std::string& path)
{
    SystemError error;
    error.code = EBUSY;
    error.reason = "The port is still marked for exclusive use, but no program you can see has it open (" +
                   path + ")";
    error.fault = SystemFault::PortLeftMarked;
    return error;
}

// A hung-up terminal answers every call with EIO or an empty read, which alone would not tell a
// person that the device went away.
SystemError HungUpError(const std::string& path)
{
    SystemError error;
    error.code = EIO;
    error.reason = "The line hung up (" + path + ")";
    error.fault = SystemFault::LineHungUp;
    return error;
}

// /dev/tty (the process's controlling terminal, whichever it is) and /dev/console.
const dev_t kControllingTerminalDevice = makedev(5, 0);
const dev_t kConsoleDevice = makedev(5, 1);
// The fields of /proc/self/stat before tty_nr, after the command name's closing parenthesis.
constexpr int kFieldsBeforeTtyNr = 4;
constexpr int kStandardDescriptors = 3;

// The controlling terminal of this process (tty_nr in /proc/self/stat), or 0 for none.
dev_t ControllingTerminal()
{
    const UniqueFd fd(open("/proc/self/stat", O_RDONLY | O_CLOEXEC));
    if (fd.Get() < 0) return 0;
    char buffer[1024];
    const ssize_t n = read(fd.Get(), buffer, sizeof buffer - 1);
    if (n <= 0) return 0;
    const std::string text(buffer, static_cast<size_t>(n));
    // The command name may hold blanks and parentheses: the fields start after the last ')'.
    const size_t end = text.rfind(')');
    if (end == std::string::npos) return 0;
    std::string rest = text.substr(end + 1);
    size_t at = 0;
    for (int field = 0; field < kFieldsBeforeTtyNr; ++field) {
        at = rest.find_first_not_of(' ', at);
        at = at == std::string::npos ? at : rest.find(' ', at);
        if (at == std::string::npos) return 0;
    }
    const long long number = std::strtoll(rest.c_str() + at, nullptr, 10);
    return number > 0 ? static_cast<dev_t>(number) : 0;
}

// Whether device is the terminal the person runs the program from: the controlling terminal (also
// as /dev/tty), the console, or the terminal of a standard stream. Bytes sent there would reach the
// person, and its settings would be left raw.
bool IsOperatorTerminal(dev_t device)
{
    if (device == kControllingTerminalDevice || device == kConsoleDevice) return true;
    if (const dev_t controlling = ControllingTerminal(); controlling != 0 && device == controlling) return true;
    for (int fd = 0; fd < kStandardDescriptors; ++fd) {
        struct stat info{};
        if (isatty(fd) == 1 && fstat(fd, &info) == 0 && S_ISCHR(info.st_mode) && info.st_rdev == device) return true;
    }
    return false;
}

SystemError OperatorTerminalError(const std::string& path)
{
    SystemError error;
    error.code = EBUSY;
    error.reason = "This is the terminal the program runs in, not a serial port (" + path + ")";
    error.hint = "Choose the serial port the device is connected to instead.";
    return error;
}

class LinuxSerialDevice : public SerialDevice {
public:
    LinuxSerialDevice(UniqueFd&& opened, std::string path, const termios& found)
        : fd(opened.Release()), path(std::move(path)), found(found)
    {
    }

    ~LinuxSerialDevice() override
    {
        // The settings belong to the terminal and outlive this descriptor: the next program to use
        // the port finds them as they were. Only the hang-up on the last close stays, so the
        // modem lines still drop then. The bytes written last go out at the speed they were
        // written for first.
        if (applied) {
            AwaitOutputSent();
            termios restored = found;
            restored.c_cflag |= HUPCL;
            tcsetattr(fd.Get(), TCSANOW, &restored);
        }
        // The exclusive flag belongs to the terminal, not to this descriptor: clear it, or the
        // port stays refused to ordinary users while any other descriptor of it is open.
        ioctl(fd.Get(), TIOCNXCL);
    }

    LinuxSerialDevice(const LinuxSerialDevice&) = delete;
    LinuxSerialDevice& operator=(const LinuxSerialDevice&) = delete;

    void Apply(const LineSettings& settings) override
    {
        termios t{};
        if (tcgetattr(fd.Get(), &t) != 0) return;
        const bool standardSpeed = FillTermios(settings, t);
        applied = true;
        tcsetattr(fd.Get(), TCSANOW, &t);
        if (!standardSpeed) SetLineSpeed(fd.Get(), settings.baudRate);
    }

    void SetModemLines(bool dtr, bool rts) override
    {
        // One line at a time, DTR first. A pseudo-terminal has no modem lines and refuses both.
        int line = TIOCM_DTR;
        ioctl(fd.Get(), dtr ? TIOCMBIS : TIOCMBIC, &line);
        line = TIOCM_RTS;
        ioctl(fd.Get(), rts ? TIOCMBIS : TIOCMBIC, &line);
    }

    size_t Write(const uint8_t* data, size_t count, SystemError& error) override
    {
        size_t done = 0;
        bool lineFailed = false;
        while (done < count) {
            const ssize_t n = write(fd.Get(), data + done, count - done);
            if (n > 0) {
                done += static_cast<size_t>(n);
                lineFailed = false;
                continue;
            }
            const int code = n < 0 ? errno : EIO;
            if (code == EINTR) continue;
            if (code == EAGAIN || code == EWOULDBLOCK) {
                if (lineFailed) {
                    // The poll below reported a hang-up or an error and the line still takes
                    // nothing: give up rather than poll in a loop. EAGAIN itself would read as a
                    // busy port, which it is not.
                    error = HasHungUp() ? HungUpError(path) : ErrorOf(EIO, path);
                    break;
                }
                // The output buffer is full: sleep until the line drains. A hang-up wakes the poll
                // and the next write fails with EIO.
                pollfd p{fd.Get(), POLLOUT, 0};
                const int ready = poll(&p, 1, kWaitForeverMs);
                if (ready < 0 && errno != EINTR) {
                    error = LineError(errno);
                    break;
                }
                if (ready > 0 && (p.revents & (POLLHUP | POLLERR | POLLNVAL)) != 0) lineFailed = true;
                continue;
            }
            error = LineError(code);
            break;
        }
        return done;
    }

    uint32_t BytesWaiting(SystemError& error) override
    {
        int count = 0;
        if (ioctl(fd.Get(), FIONREAD, &count) != 0) {
            error = LineError(errno);
            return 0;
        }
        return count > 0 ? static_cast<uint32_t>(count) : 0;
    }

    void PurgeInput() override { tcflush(fd.Get(), TCIFLUSH); }

    size_t Read(uint8_t* buffer, size_t count, SystemError& error) override
    {
        for (;;) {
            const ssize_t n = read(fd.Get(), buffer, count);
            if (n > 0) return static_cast<size_t>(n);
            // With VMIN = VTIME = 0 an empty line reads 0 bytes, and so does a hung-up one.
            if (n == 0) {
                if (HasHungUp()) error = HungUpError(path);
                return 0;
            }
            const int code = errno;
            if (code == EINTR) continue;
            if (code != EAGAIN && code != EWOULDBLOCK) error = LineError(code);
            return 0;
        }
    }

    void WaitReadable(uint32_t timeoutMs, SystemError& error) override
    {
        const auto deadline = SteadyClock::now() + std::chrono::milliseconds(timeoutMs);
        for (;;) {
            // Polled once even when no time is left, so that a hang-up is still reported.
            const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - SteadyClock::now());
            const auto pollMs = static_cast<int>(std::clamp<int64_t>(left.count(), 0, kLongestPollMs));
            pollfd p{fd.Get(), POLLIN, 0};
            const int ready = poll(&p, 1, pollMs);
            if (ready == 0) return;
            if (ready < 0) {
                if (errno == EINTR) continue;
                error = LineError(errno);
                return;
            }
            // A hung-up terminal reports itself readable at once for ever: bytes still waiting are
            // read first, after that the caller must learn of the hang-up now rather than spin or
            // wait out its time.
            if ((p.revents & (POLLHUP | POLLERR | POLLNVAL)) != 0) {
                SystemError waitingError;
                if (BytesWaiting(waitingError) > 0) return;
                error = waitingError.Failed() ? waitingError : HungUpError(path);
            }
            return;
        }
    }

private:
    // Waits, at most kOutputSentLimitMs, until the terminal has sent what was written: a line that
    // hung up or a far end that reads nothing does not hold the close up for longer.
    void AwaitOutputSent() const
    {
        const auto deadline = SteadyClock::now() + std::chrono::milliseconds(kOutputSentLimitMs);
        int queued = 0;
        while (ioctl(fd.Get(), TIOCOUTQ, &queued) == 0 && queued > 0 && !HasHungUp() &&
               SteadyClock::now() < deadline)
            poll(nullptr, 0, kOutputSentPollMs);
    }

    // Whether the terminal has hung up; a poll that does not wait.
    bool HasHungUp() const
    {
        pollfd p{fd.Get(), 0, 0};
        return poll(&p, 1, 0) > 0 && (p.revents & POLLHUP) != 0;
    }

    // The error of a call that failed with code, named a hang-up when the terminal has hung up
    // (its calls then fail with EIO, ENOTTY or the like, none of which says so).
    SystemError LineError(int code) const { return HasHungUp() ? HungUpError(path) : ErrorOf(code, path); }

    UniqueFd fd;
    std::string path;   // named in every reason
    termios found;      // the settings the terminal had when it was opened
    bool applied = false;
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

LinuxSerialDriver::LinuxSerialDriver(std::function<std::string(int port)> devicePathOf,
                                     std::vector<std::string> lockDirectories)
    : devicePathOf(std::move(devicePathOf)), lockDirectories(std::move(lockDirectories))
{
}

std::vector<PortHolder> LinuxSerialDriver::HoldersOf(const std::string& path, const struct stat& device) const
{
    std::vector<PortHolder> holders = FindProcessesHolding(device.st_rdev);
    // A process that holds the master as well is not counted above, as it may be the device's end;
    // one that also locks the port is another user of it all the same (a run forked from there).
    std::vector<PortHolder> more = FindLockingProcesses(device.st_dev, device.st_ino);
    for (auto& owner : FindUucpLockOwners(path, lockDirectories)) more.push_back(std::move(owner));
    for (auto& holder : more) {
        const bool known = std::any_of(holders.begin(), holders.end(),
                                       [&holder](const PortHolder& each) { return each.pid == holder.pid; });
        if (!known) holders.push_back(std::move(holder));
    }
    return holders;
}

SystemError LinuxSerialDriver::RefusedOpenError(const std::string& path) const
{
    struct stat info{};
    if (stat(path.c_str(), &info) != 0 || !S_ISCHR(info.st_mode)) return ErrorOf(EBUSY, path);
    const std::vector<PortHolder> holders = HoldersOf(path, info);
    if (!holders.empty()) return HeldError(holders, path);
    // A serial device loses the mark with its last close, so a holder this user cannot see (another
    // user's program that takes no lock, a system service) refused it; a pseudo-terminal keeps it
    // while its master is open, so with nobody to be seen the mark is most likely left behind.
    return IsPseudoTerminalSlave(info.st_rdev) ? LeftMarkError(path) : ErrorOf(EBUSY, path);
}

std::unique_ptr<SerialDevice> LinuxSerialDriver::Open(int port, SystemError& error)
{
    const std::string path = devicePathOf ? devicePathOf(port) : std::string();
    if (path.empty()) {
        error.code = ENOENT;
        error.reason = "COM" + std::to_string(port) + " is not in the port list";
        error.fault = SystemFault::PortNotListed;
        return nullptr;
    }
    return OpenPath(path, error);
}

std::unique_ptr<SerialDevice> LinuxSerialDriver::OpenPath(const std::string& path, SystemError& error)
{
    // Looked at before the open too: a terminal taken for the device would get raw bytes, and its
    // settings changed, the moment it is set up.
    struct stat named{};
    if (stat(path.c_str(), &named) == 0 && S_ISCHR(named.st_mode) && IsOperatorTerminal(named.st_rdev)) {
        error = OperatorTerminalError(path);
        return nullptr;
    }
    UniqueFd fd(open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC));
    if (fd.Get() < 0) {
        const int code = errno;
        error = code == EBUSY ? RefusedOpenError(path) : ErrorOf(code, path);
        return nullptr;
    }
    termios present{};
    struct stat info{};
    if (tcgetattr(fd.Get(), &present) != 0 || fstat(fd.Get(), &info) != 0) {
        error = ErrorOf(errno, path);
        return nullptr;
    }
    if (IsOperatorTerminal(info.st_rdev)) {
        error = OperatorTerminalError(path);
        return nullptr;
    }
    // Taken before the search below, so that a second updater starting now cannot slip in between.
    if (flock(fd.Get(), LOCK_EX | LOCK_NB) != 0) {
        const int code = errno;
        const std::vector<PortHolder> holders = HoldersOf(path, info);
        if (!holders.empty()) {
            error = HeldError(holders, path);
            return nullptr;
        }
        error = ErrorOf(code, path);
        if (code == EWOULDBLOCK) error.reason = "The port is locked by another process (" + path + ")";
        return nullptr;
    }
    // Neither the lock nor the mark stops a program that opened the port first without taking
    // either; it would read the device's answers.
    if (const std::vector<PortHolder> holders = HoldersOf(path, info); !holders.empty()) {
        error = HeldError(holders, path);
        return nullptr;
    }
    // The mark stays although a run killed before its destructor leaves it behind: it is the only
    // guard against a program that opens the port after this one and takes no lock (a terminal
    // program), which the lock and the search above cannot stop. The kernel keeps it per terminal,
    // not per descriptor: a serial device drops it with its last close, but a pseudo-terminal keeps
    // it, with no slave descriptor left, for as long as its master is open (the simulated device, a
    // socat), and every open by an ordinary user is then refused with EBUSY. RefusedOpenError tells
    // that case from a live holder and says what to do. Failure leaves the lock as the only guard.
    ioctl(fd.Get(), TIOCEXCL);
    return std::make_unique<LinuxSerialDevice>(std::move(fd), path, present);
}
