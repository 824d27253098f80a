// The Linux serial driver on real pseudo-terminals: what every driver promises (the contract in
// tests/support/SerialDeviceContract.h) with the master as the far end of the line, the open by path,
// and the terminal flags it hands to the kernel.
#include "platform/linux/LinuxSerialDriver.h"
#include "tests/linux/PtyPair.h"
#include "tests/support/SerialDeviceContract.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdint>
#include <memory>
#include <string>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <vector>

constexpr int kPort = 3;

// A device opened by port number on the slave of a fresh pseudo-terminal; the master is the far end.
class PtyLine {
public:
    void Open()
    {
        SystemError error;
        device = driver.Open(kPort, error);
        ASSERT_NE(device, nullptr) << error.Details();
        // A fresh pseudo-terminal is in line mode with echo; the channel makes it raw the same way.
        LineSettings settings;
        settings.baudRate = 57600;
        device->Apply(settings);
    }
    SerialDevice& Device() { return *device; }
    void FarEndWrite(const std::vector<uint8_t>& bytes) { pty.WriteMaster(bytes); }
    std::vector<uint8_t> FarEndRead(size_t count) { return pty.ReadMaster(count); }
    void HangUp() { pty.CloseMaster(); }
    std::string Name() const { return pty.SlavePath(); }
    // Every call of a hung-up terminal fails with EIO or reads nothing; the reason says what it means.
    static void ExpectHungUp(const SystemError& error)
    {
        EXPECT_EQ(error.code, EIO);
        EXPECT_NE(error.reason.find("hung up"), std::string::npos) << error.reason;
    }

private:
    PtyPair pty;
    LinuxSerialDriver driver{[this](int port) { return port == kPort ? pty.SlavePath() : std::string(); }};
    std::unique_ptr<SerialDevice> device;
};

INSTANTIATE_TYPED_TEST_SUITE_P(SerialDriverOnPty, SerialDeviceContract, PtyLine);

namespace {

// A device opened by its path, with no port list behind the driver: the same exclusive open as by
// number, and a path that is no serial device refused with a reason that names it.
TEST(SerialDriverByPath, OpensAPseudoTerminalAndRefusesWhatIsNoSerialDevice)
{
    PtyPair pty;
    TempDir dir;
    dir.Write("firmware.bin", "not a line");
    LinuxSerialDriver driver{[](int) { return std::string(); }};

    SystemError error;
    std::unique_ptr<SerialDevice> device = driver.OpenPath(pty.SlavePath(), error);
    ASSERT_NE(device, nullptr) << error.Details();
    LineSettings settings;
    settings.baudRate = 57600;
    device->Apply(settings);
    const std::vector<uint8_t> ping{0xC0};
    EXPECT_EQ(device->Write(ping.data(), ping.size(), error), 1u);
    EXPECT_EQ(pty.ReadMaster(1), ping);
    // Held for exclusive use, as a port opened by its number is.
    SystemError second;
    EXPECT_EQ(driver.OpenPath(pty.SlavePath(), second), nullptr);
    EXPECT_TRUE(second.Failed());
    device.reset();

    const struct {
        std::string path;
        int code;
    } refused[] = {
        {dir.File("no-such-tty"), ENOENT},
        {dir.File("firmware.bin"), ENOTTY},
        {dir.path.string(), EISDIR},
    };
    for (const auto& c : refused) {
        SCOPED_TRACE(c.path);
        SystemError why;
        EXPECT_EQ(driver.OpenPath(c.path, why), nullptr);
        EXPECT_EQ(why.code, c.code);
        EXPECT_NE(why.reason.find("(" + c.path + ")"), std::string::npos) << why.reason;
        EXPECT_NE(why.fault, SystemFault::None);
    }
}

// The settings a line had before the update are its own again once the device is closed: a
// terminal (cooked, echoing, 9600 baud) is not left raw at 57600 baud.
TEST(SerialDriverByPath, ClosingPutsBackTheSettingsTheLineHad)
{
    PtyPair pty;
    termios before{};
    ASSERT_EQ(tcgetattr(pty.SlaveFd(), &before), 0);
    before.c_lflag |= ICANON | ECHO | ISIG;
    before.c_iflag |= ICRNL;
    before.c_oflag |= OPOST;
    cfsetispeed(&before, B9600);
    cfsetospeed(&before, B9600);
    ASSERT_EQ(tcsetattr(pty.SlaveFd(), TCSANOW, &before), 0);
    ASSERT_EQ(tcgetattr(pty.SlaveFd(), &before), 0);

    LinuxSerialDriver driver{[](int) { return std::string(); }};
    SystemError error;
    std::unique_ptr<SerialDevice> device = driver.OpenPath(pty.SlavePath(), error);
    ASSERT_NE(device, nullptr) << error.Details();
    LineSettings settings;
    settings.baudRate = 57600;
    device->Apply(settings);
    termios during{};
    ASSERT_EQ(tcgetattr(pty.SlaveFd(), &during), 0);
    EXPECT_EQ(during.c_lflag & (ICANON | ECHO), 0u) << "raw while in use";
    const std::vector<uint8_t> ping{0xC0, 0xC0};
    EXPECT_EQ(device->Write(ping.data(), ping.size(), error), ping.size());
    EXPECT_EQ(pty.ReadMaster(ping.size()), ping);
    device.reset();

    termios after{};
    ASSERT_EQ(tcgetattr(pty.SlaveFd(), &after), 0);
    EXPECT_EQ(after.c_lflag, before.c_lflag);
    EXPECT_EQ(after.c_iflag, before.c_iflag);
    EXPECT_EQ(after.c_oflag, before.c_oflag);
    EXPECT_EQ(after.c_cflag & ~static_cast<tcflag_t>(HUPCL), before.c_cflag & ~static_cast<tcflag_t>(HUPCL));
    EXPECT_EQ(cfgetospeed(&after), cfgetospeed(&before));
    EXPECT_EQ(cfgetispeed(&after), cfgetispeed(&before));
}

// The terminal the program runs from is never taken for the device, whichever name leads to it:
// /dev/tty, its own path as the controlling terminal, the terminal of a standard stream. Each is
// tried in a child process of its own session, so that the pseudo-terminal can be its controlling
// terminal; the child's exit status tells what the open did.
TEST(SerialDriverByPath, TheOperatorsTerminalIsRefused)
{
    enum class Role { ControllingByPath, ControllingAsDevTty, StandardInputOnly };
    constexpr int kRefused = 0, kOpened = 1, kSetUpFailed = 2, kOtherError = 3;
    struct Case {
        const char* name;
        Role role;
    };
    const Case cases[] = {
        {"its controlling terminal by its path", Role::ControllingByPath},
        {"its controlling terminal as /dev/tty", Role::ControllingAsDevTty},
        {"a terminal that is only its standard input", Role::StandardInputOnly},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PtyPair pty;
        const pid_t child = fork();
        if (child == 0) {
            if (setsid() < 0) _exit(kSetUpFailed);
            if (c.role == Role::StandardInputOnly) {
                if (dup2(pty.SlaveFd(), STDIN_FILENO) != STDIN_FILENO) _exit(kSetUpFailed);
            } else if (ioctl(pty.SlaveFd(), TIOCSCTTY, 0) != 0) {
                _exit(kSetUpFailed);
            }
            LinuxSerialDriver driver{[](int) { return std::string(); }};
            SystemError error;
            const std::string path = c.role == Role::ControllingAsDevTty ? "/dev/tty" : pty.SlavePath();
            const std::unique_ptr<SerialDevice> device = driver.OpenPath(path, error);
            if (device) _exit(kOpened);
            const bool named = error.code == EBUSY && error.reason.find("terminal the program runs in") != std::string::npos &&
                               error.reason.find(path) != std::string::npos;
            _exit(named ? kRefused : kOtherError);
        }
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), kRefused) << "1: opened, 2: set-up failed, 3: refused for another reason";
        // Nothing reached the terminal's far end either.
        EXPECT_EQ(pty.ReadMaster(1, 100), std::vector<uint8_t>{});
    }
}

// What the pseudo-terminal cannot show (it drops PARENB and CSIZE): the flags handed to the kernel.
TEST(SerialTermios, ParityAndDataBitsAsAsked)
{
    struct Case {
        Parity parity;
        int dataBits;
        tcflag_t parityFlags;
        tcflag_t size;
    };
    const Case cases[] = {
        {Parity::None, 8, 0, CS8},
        {Parity::Even, 7, PARENB, CS7},
        {Parity::Odd, 6, PARENB | PARODD, CS6},
        {Parity::Mark, 5, PARENB | CMSPAR | PARODD, CS5},
        {Parity::Space, 8, PARENB | CMSPAR, CS8},
        {Parity::None, 9, 0, CS8},
        {Parity::None, 0, 0, CS8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "parity " << static_cast<int>(c.parity) << ", data bits "
                                        << c.dataBits);
        termios t{};
        // Start from the opposite of what is asked, as a port left behind by another program.
        t.c_cflag = PARENB | PARODD | CMSPAR | CS5 | CSTOPB | CRTSCTS;
        t.c_iflag = IXON | IXOFF | ICRNL;
        LineSettings settings;
        settings.parity = c.parity;
        settings.dataBits = c.dataBits;
        EXPECT_TRUE(FillTermios(settings, t));
        EXPECT_EQ(t.c_cflag & (PARENB | PARODD | CMSPAR), c.parityFlags);
        EXPECT_EQ(t.c_cflag & CSIZE, c.size);
        EXPECT_EQ(t.c_cflag & (CSTOPB | CRTSCTS), 0u);
        EXPECT_EQ(t.c_iflag & (IXON | IXOFF | ICRNL), 0u);
    }
}

}  // namespace
