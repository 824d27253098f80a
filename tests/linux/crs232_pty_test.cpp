// The serial channel over the Linux serial driver on real pseudo-terminals.
#include "platform/linux/LinuxSerialDriver.h"
#include "platform/linux/LinuxSerialSpeed.h"
#include "serial/CRS232.h"
#include "tests/linux/PtyPair.h"
#include "tests/linux/UpdaterRun.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <chrono>
#include <grp.h>
#include <map>
#include <optional>
#include <string>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kPort = 3;
constexpr int kOtherPort = 4;
constexpr int kMissingPort = 9;      // in the port list, but its device is gone
constexpr int kUnlistedPort = 12;    // not in the port list at all
constexpr uint32_t kArrivalTimeoutMs = 5000;
// A wait far longer than the test's time-out: a call that blocks instead of returning ends the test
// there, however busy the machine is.
constexpr uint32_t kLongerThanTheTestMs = 3600 * 1000;
constexpr uint32_t kHangUpWaitMs = 300;
constexpr uint32_t kQuietWaitMs = 100;
constexpr int64_t kWaitToleranceMs = 5;

int64_t MsSince(Clock::time_point start)
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
}

std::vector<uint8_t> AllByteValues()
{
    std::vector<uint8_t> bytes(256);
    for (int i = 0; i < 256; ++i) bytes[i] = static_cast<uint8_t>(i);
    return bytes;
}

// Waits on the channel until count bytes are waiting; false when they did not come in time.
bool AwaitWaiting(CRS232& channel, uint32_t count)
{
    const auto start = Clock::now();
    while (channel.BytesWaiting() < count) {
        if (MsSince(start) >= kArrivalTimeoutMs) return false;
        channel.WaitForInput(kArrivalTimeoutMs);
    }
    return true;
}

class SerialChannelOnPty : public ::testing::Test {
protected:
    std::string PathOf(int port) const
    {
        auto found = paths.find(port);
        return found == paths.end() ? std::string() : found->second;
    }

    TempDir temp;
    PtyPair pty;
    PtyPair otherPty;
    std::map<int, std::string> paths{{kPort, pty.SlavePath()},
                                     {kOtherPort, otherPty.SlavePath()},
                                     {kMissingPort, temp.File("ttyUSB-unplugged")}};
    LinuxSerialDriver driver{[this](int port) { return PathOf(port); }};
    CRS232 channel{driver};
};

TEST_F(SerialChannelOnPty, EveryByteValuePassesUnchangedBothWays)
{
    ASSERT_NE(channel.Open(kPort, 57600, 'N', 8, 1), 0) << channel.LastError().Details();
    const std::vector<uint8_t> all = AllByteValues();

    // Line to program: CR stays CR, XON/XOFF, ^C, ^D, DEL and NUL arrive as data.
    pty.WriteMaster(all);
    ASSERT_TRUE(AwaitWaiting(channel, 256));
    std::vector<uint8_t> received(300);
    ASSERT_EQ(channel.ReadAvailable(received.data(), 300), 256u);
    received.resize(256);
    EXPECT_EQ(received, all);

    // Program to line, in the reverse order: LF is not turned into CR LF. An echo of the bytes
    // above would reach the far end first and spoil the comparison.
    const std::vector<uint8_t> reversed(all.rbegin(), all.rend());
    channel.WriteBuffer(reversed.data(), static_cast<int>(reversed.size()));
    EXPECT_EQ(pty.ReadMaster(256), reversed);
}

TEST_F(SerialChannelOnPty, ReadTakesAtMostWhatIsAskedAndWaiting)
{
    ASSERT_NE(channel.Open(kPort, 57600, 'N', 8, 1), 0);
    uint8_t buffer[16] = {};

    EXPECT_EQ(channel.ReadAvailable(buffer, 10), 0u);   // nothing received: returns at once

    pty.WriteMaster({'a', 'b', 'c'});
    ASSERT_TRUE(AwaitWaiting(channel, 3));
    EXPECT_EQ(channel.ReadAvailable(buffer, 0), 0u);
    EXPECT_EQ(channel.BytesWaiting(), 3u);               // m = 0 consumed nothing

    EXPECT_EQ(channel.ReadAvailable(buffer, 1), 1u);
    EXPECT_EQ(buffer[0], 'a');
    EXPECT_EQ(channel.BytesWaiting(), 2u);

    pty.WriteMaster({'d'});
    ASSERT_TRUE(AwaitWaiting(channel, 3));
    EXPECT_EQ(channel.ReadAvailable(buffer, 10), 3u);
    EXPECT_EQ(std::string(buffer, buffer + 3), "bcd");
    EXPECT_EQ(channel.BytesWaiting(), 0u);
}

TEST_F(SerialChannelOnPty, PurgeDiscardsOnlyWhatHasArrived)
{
    ASSERT_NE(channel.Open(kPort, 57600, 'N', 8, 1), 0);
    pty.WriteMaster({1, 2, 3});
    ASSERT_TRUE(AwaitWaiting(channel, 3));
    channel.PurgeInput();
    EXPECT_EQ(channel.BytesWaiting(), 0u);

    pty.WriteMaster({'x'});
    ASSERT_TRUE(AwaitWaiting(channel, 1));
    uint8_t byte = 0;
    EXPECT_EQ(channel.ReadAvailable(&byte, 1), 1u);
    EXPECT_EQ(byte, 'x');
}

TEST_F(SerialChannelOnPty, EmptyAndNegativeWritesSendNothing)
{
    ASSERT_NE(channel.Open(kPort, 57600, 'N', 8, 1), 0);
    const uint8_t data[] = {'A', 'B'};
    channel.WriteString("");
    channel.WriteBuffer(data, -1);
    channel.WriteBuffer(data, 0);
    channel.WriteString("OK");
    channel.WriteByte('!');
    // Anything sent by the calls above would arrive before the marker.
    EXPECT_EQ(pty.ReadMaster(3), (std::vector<uint8_t>{'O', 'K', '!'}));
}

TEST_F(SerialChannelOnPty, ClosedChannelDoesNothing)
{
    uint8_t byte = 0;
    EXPECT_EQ(channel.PortNumber(), -1);
    channel.WriteByte('x');
    channel.WriteString("lost");
    channel.WaitForInput(kLongerThanTheTestMs);   // returns at once while closed
    EXPECT_EQ(channel.BytesWaiting(), 0u);
    EXPECT_EQ(channel.ReadAvailable(&byte, 1), 0u);

    ASSERT_NE(channel.Open(kPort, 57600, 'N', 8, 1), 0);
    EXPECT_EQ(channel.PortNumber(), kPort);
    channel.Close();
    channel.Close();   // the second does nothing
    EXPECT_EQ(channel.PortNumber(), -1);
    channel.WriteByte('y');
    EXPECT_EQ(channel.BytesWaiting(), 0u);

    // Released: another user gets the port, and nothing written while closed reached the line.
    SystemError error;
    auto other = driver.Open(kPort, error);
    ASSERT_NE(other, nullptr) << error.Details();
    const uint8_t marker = '!';
    other->Write(&marker, 1, error);
    EXPECT_EQ(pty.ReadMaster(1), (std::vector<uint8_t>{'!'}));
}

TEST_F(SerialChannelOnPty, OpenClosesThePortItHeldFirst)
{
    SystemError error;
    ASSERT_NE(channel.Open(kPort, 57600, 'N', 8, 1), 0);
    EXPECT_EQ(driver.Open(kPort, error), nullptr);   // held by the channel

    ASSERT_NE(channel.Open(kOtherPort, 57600, 'N', 8, 1), 0);
    EXPECT_EQ(channel.PortNumber(), kOtherPort);
    EXPECT_NE(driver.Open(kPort, error), nullptr) << "the first port was not released";

    // A failed open still closes the port the channel held.
    EXPECT_EQ(channel.Open(kMissingPort, 57600, 'N', 8, 1), 0);
    EXPECT_EQ(channel.PortNumber(), -1);
    EXPECT_FALSE(channel.IsOpen());
    EXPECT_NE(driver.Open(kOtherPort, error), nullptr) << "the second port was not released";
}

TEST_F(SerialChannelOnPty, MissingDeviceFailsWithTheReasonAndAHint)
{
    EXPECT_EQ(channel.Open(kMissingPort, 57600, 'N', 8, 1), 0);
    EXPECT_EQ(channel.PortNumber(), -1);
    const SystemError& gone = channel.LastError();
    EXPECT_EQ(gone.code, ENOENT);
    EXPECT_EQ(gone.reason, "No such file or directory (" + PathOf(kMissingPort) + ")");
    EXPECT_EQ(gone.fault, SystemFault::PortGone);

    EXPECT_EQ(channel.Open(kUnlistedPort, 57600, 'N', 8, 1), 0);
    EXPECT_EQ(channel.PortNumber(), -1);
    EXPECT_TRUE(channel.LastError().Failed());
    EXPECT_NE(channel.LastError().reason.find("COM12 is not in the port list"), std::string::npos)
        << channel.LastError().reason;
    EXPECT_EQ(channel.LastError().fault, SystemFault::PortNotListed);

    // A later success forgets the old failure.
    ASSERT_NE(channel.Open(kPort, 57600, 'N', 8, 1), 0);
    EXPECT_FALSE(channel.LastError().Failed());
}

TEST_F(SerialChannelOnPty, PortHeldByAnotherProcessCannotBeOpenedEvenByRoot)
{
    UpdaterRun holder(driver, kPort);
    ASSERT_TRUE(holder.holding);
    int exclusive = 0;
    ASSERT_EQ(ioctl(pty.SlaveFd(), TIOCGEXCL, &exclusive), 0);
    EXPECT_EQ(exclusive, 1);   // ordinary users are refused by the terminal itself

    EXPECT_EQ(channel.Open(kPort, 57600, 'N', 8, 1), 0);
    EXPECT_EQ(channel.PortNumber(), -1);
    const SystemError& busy = channel.LastError();
    EXPECT_TRUE(busy.code == EWOULDBLOCK || busy.code == EBUSY) << busy.code;
    EXPECT_NE(busy.reason.find(pty.SlavePath()), std::string::npos) << busy.reason;
    EXPECT_EQ(busy.fault, SystemFault::PortBusy);

    holder.Release();
    ASSERT_EQ(ioctl(pty.SlaveFd(), TIOCGEXCL, &exclusive), 0);
    EXPECT_EQ(exclusive, 0);
    EXPECT_NE(channel.Open(kPort, 57600, 'N', 8, 1), 0) << channel.LastError().Details();
}

TEST_F(SerialChannelOnPty, UserWithoutAccessIsToldAboutDialout)
{
    if (geteuid() != 0) GTEST_SKIP() << "needs root to become another user";
    // The pseudo-terminal belongs to root with mode 0620; nobody may not open it.
    const pid_t child = fork();
    if (child == 0) {
        if (setgroups(0, nullptr) != 0 || setgid(65534) != 0 || setuid(65534) != 0) _exit(3);
        SystemError error;
        auto device = driver.Open(kPort, error);
        if (device) _exit(4);
        if (error.code != EACCES) _exit(5);
        if (error.reason.find(pty.SlavePath()) == std::string::npos) _exit(6);
        if (error.fault != SystemFault::NoPermission) _exit(7);
        _exit(0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "3 setuid, 4 opened, 5 code, 6 reason, 7 hint";
}

TEST_F(SerialChannelOnPty, LineSettingsFollowTheRules)
{
    struct Case {
        int baud, parity, stopBits;
        int expectedBaud;
        Parity expectedParity;
        bool twoStopBits;
    };
    const Case cases[] = {
        {57600, 'N', 1, 57600, Parity::None, false},
        {115200, 'E', 2, 115200, Parity::Even, true},
        {14400, 'O', 1, 14400, Parity::Odd, false},   // no B constant: set by number
        {300, 'M', 0, 300, Parity::Mark, false},
        {19200, 'S', 3, 19200, Parity::Space, false},
        {250, 'n', 15, 9600, Parity::None, false},    // lower case is no parity
        {0, 'X', 2, 9600, Parity::None, true},
        {-57600, 'e', -2, 9600, Parity::None, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "baud " << c.baud << ", parity " << c.parity << ", stop "
                                        << c.stopBits);
        ASSERT_NE(channel.Open(kPort, c.baud, c.parity, 8, c.stopBits), 0);
        EXPECT_EQ(channel.Settings().baudRate, c.expectedBaud);
        EXPECT_EQ(channel.Settings().parity, c.expectedParity);
        EXPECT_EQ(channel.Settings().stopBits, c.twoStopBits ? StopBits::Two : StopBits::One);

        termios t{};
        ASSERT_EQ(tcgetattr(pty.SlaveFd(), &t), 0);
        EXPECT_EQ(LineSpeed(pty.SlaveFd()), c.expectedBaud);
        if (c.expectedBaud == 9600) {
            EXPECT_EQ(cfgetospeed(&t), static_cast<speed_t>(B9600));
        }
        if (c.expectedBaud == 57600) {
            EXPECT_EQ(cfgetospeed(&t), static_cast<speed_t>(B57600));
        }
        // A pseudo-terminal clears PARENB and forces CS8 whatever is asked; which parity was asked
        // still shows in PARODD and CMSPAR (even and none both have neither).
        const bool odd = (t.c_cflag & PARODD) != 0;
        const bool constant = (t.c_cflag & CMSPAR) != 0;
        EXPECT_EQ(odd, c.expectedParity == Parity::Odd || c.expectedParity == Parity::Mark);
        EXPECT_EQ(constant, c.expectedParity == Parity::Mark || c.expectedParity == Parity::Space);
        EXPECT_EQ((t.c_cflag & CSTOPB) != 0, c.twoStopBits);

        // Raw 8-bit line without flow control, reads that never wait.
        EXPECT_EQ(t.c_cflag & (CLOCAL | CREAD), static_cast<tcflag_t>(CLOCAL | CREAD));
        EXPECT_EQ(t.c_cflag & CRTSCTS, 0u);
        EXPECT_EQ(t.c_iflag & (IXON | IXOFF | ICRNL | INLCR | IGNCR | ISTRIP | INPCK), 0u);
        EXPECT_EQ(t.c_oflag & OPOST, 0u);
        EXPECT_EQ(t.c_lflag & (ECHO | ICANON | ISIG | IEXTEN), 0u);
        EXPECT_EQ(t.c_cc[VMIN], 0);
        EXPECT_EQ(t.c_cc[VTIME], 0);
    }
}

TEST_F(SerialChannelOnPty, WaitReturnsWhenAByteArrives)
{
    ASSERT_NE(channel.Open(kPort, 57600, 'N', 8, 1), 0);

    auto start = Clock::now();
    channel.WaitForInput(kQuietWaitMs);   // nothing comes: the whole time passes
    EXPECT_GE(MsSince(start), static_cast<int64_t>(kQuietWaitMs) - kWaitToleranceMs);

    // The byte is sent while the channel already waits.
    std::thread farEnd([this] {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        pty.WriteMaster({0xD0});
    });
    channel.WaitForInput(kLongerThanTheTestMs);   // returns when the byte arrives
    farEnd.join();
    EXPECT_EQ(channel.BytesWaiting(), 1u);
}

// The channel's operations keep their plain results on a hung-up line; the failure is recorded, so
// the waits above it can end at once and say why.
TEST_F(SerialChannelOnPty, HungUpLineIsRecordedAndTheNextOpenStartsClean)
{
    ASSERT_NE(channel.Open(kPort, 57600, 'N', 8, 1), 0);
    EXPECT_FALSE(channel.LineFailed());
    pty.CloseMaster();

    channel.WaitForInput(kHangUpWaitMs);
    EXPECT_EQ(channel.BytesWaiting(), 0u);
    uint8_t byte = 0;
    EXPECT_EQ(channel.ReadAvailable(&byte, 1), 0u);
    const std::vector<uint8_t> page(4096, 0x55);
    channel.WriteBuffer(page.data(), static_cast<int>(page.size()));

    ASSERT_TRUE(channel.LineFailed());
    EXPECT_NE(channel.LastIoError().reason.find(pty.SlavePath()), std::string::npos) << channel.LastIoError().reason;
    EXPECT_EQ(channel.LastIoError().fault, SystemFault::LineHungUp);
    channel.Close();
    EXPECT_EQ(channel.PortNumber(), -1);
    EXPECT_TRUE(channel.LineFailed());   // still readable after the close, for the message

    // A port that works starts without the old failure.
    ASSERT_NE(channel.Open(kOtherPort, 57600, 'N', 8, 1), 0);
    EXPECT_FALSE(channel.LineFailed());
    channel.WriteByte('k');
    EXPECT_FALSE(channel.LineFailed());
    EXPECT_EQ(otherPty.ReadMaster(1), (std::vector<uint8_t>{'k'}));
}

}  // namespace
