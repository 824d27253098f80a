// The Linux serial driver on real pseudo-terminals: the device's calls on a working line and on a
// line whose far end has hung up, and the terminal flags it hands to the kernel.
#include "platform/linux/LinuxSerialDriver.h"
#include "tests/linux/PtyPair.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <termios.h>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kPort = 3;
constexpr uint32_t kArrivalTimeoutMs = 5000;
// Long enough that a wait which slept it out instead of reporting the hang-up could not pass.
constexpr uint32_t kHangUpWaitMs = 5000;
constexpr uint32_t kQuietWaitMs = 50;
constexpr auto kFarEndDelay = std::chrono::milliseconds(100);
// Far more than a pseudo-terminal buffers, so the write has to wait for the far end.
constexpr size_t kOverfullWriteBytes = 1 << 20;

void ExpectHungUp(const SystemError& error, const std::string& path)
{
    EXPECT_EQ(error.code, EIO);
    EXPECT_NE(error.reason.find("hung up"), std::string::npos) << error.reason;
    EXPECT_NE(error.reason.find(path), std::string::npos) << error.reason;
    EXPECT_EQ(error.fault, SystemFault::LineHungUp);
}

class SerialDeviceOnPty : public ::testing::Test {
protected:
    void SetUp() override
    {
        SystemError error;
        device = driver.Open(kPort, error);
        ASSERT_NE(device, nullptr) << error.Details();
        // A fresh pseudo-terminal is in line mode with echo; the channel makes it raw the same way.
        LineSettings settings;
        settings.baudRate = 57600;
        device->Apply(settings);
    }

    // Waits until count bytes are waiting; false when they did not come in time or the line failed.
    bool AwaitWaiting(uint32_t count, SystemError& error)
    {
        const auto deadline = Clock::now() + std::chrono::milliseconds(kArrivalTimeoutMs);
        while (device->BytesWaiting(error) < count && !error.Failed()) {
            if (Clock::now() >= deadline) return false;
            device->WaitReadable(kArrivalTimeoutMs, error);
        }
        return !error.Failed();
    }

    PtyPair pty;
    LinuxSerialDriver driver{[this](int port) { return port == kPort ? pty.SlavePath() : std::string(); }};
    std::unique_ptr<SerialDevice> device;
};

TEST_F(SerialDeviceOnPty, WorkingLineLeavesTheErrorUntouched)
{
    SystemError error;
    const std::vector<uint8_t> ping{'p', 'i', 'n', 'g'};
    EXPECT_EQ(device->Write(ping.data(), ping.size(), error), ping.size());
    EXPECT_EQ(pty.ReadMaster(ping.size()), ping);
    EXPECT_EQ(error.code, 0) << "write: " << error.Details();

    // An empty line reads 0 bytes just as a hung-up one does; it must not be taken for a hang-up.
    uint8_t buffer[16] = {};
    EXPECT_EQ(device->Read(buffer, sizeof buffer, error), 0u);
    EXPECT_EQ(device->BytesWaiting(error), 0u);
    device->WaitReadable(kQuietWaitMs, error);
    device->WaitReadable(0, error);
    EXPECT_EQ(error.code, 0) << "quiet line: " << error.Details();

    pty.WriteMaster({'o', 'k'});
    ASSERT_TRUE(AwaitWaiting(2, error)) << error.Details();
    EXPECT_EQ(device->Read(buffer, sizeof buffer, error), 2u);
    EXPECT_EQ(std::string(buffer, buffer + 2), "ok");
    EXPECT_EQ(error.code, 0) << "arrival: " << error.Details();
}

TEST_F(SerialDeviceOnPty, HungUpLineFailsEveryCallAtOnce)
{
    uint8_t buffer[16] = {};
    const std::vector<uint8_t> page(4096, 0x55);
    struct Call {
        const char* name;
        std::function<size_t(SerialDevice&, SystemError&)> run;   // what the call returned
    };
    const Call calls[] = {
        {"WaitReadable",
         [](SerialDevice& d, SystemError& e) {
             d.WaitReadable(kHangUpWaitMs, e);
             return size_t{0};
         }},
        {"WaitReadable without time",
         [](SerialDevice& d, SystemError& e) {
             d.WaitReadable(0, e);
             return size_t{0};
         }},
        {"BytesWaiting", [](SerialDevice& d, SystemError& e) { return size_t{d.BytesWaiting(e)}; }},
        {"Read", [&buffer](SerialDevice& d, SystemError& e) { return d.Read(buffer, sizeof buffer, e); }},
        {"Write",
         [&page](SerialDevice& d, SystemError& e) { return d.Write(page.data(), page.size(), e); }},
    };

    pty.CloseMaster();
    // The hang-up lasts: a second round fails the same way, the wait included.
    for (int round = 1; round <= 2; ++round) {
        for (const Call& call : calls) {
            SCOPED_TRACE(testing::Message() << call.name << ", round " << round);
            SystemError error;
            EXPECT_EQ(call.run(*device, error), 0u);
            ExpectHungUp(error, pty.SlavePath());
        }
    }
}

TEST_F(SerialDeviceOnPty, HangUpDuringTheWaitEndsIt)
{
    std::atomic<bool> hungUp{false};
    std::thread farEnd([this, &hungUp] {
        std::this_thread::sleep_for(kFarEndDelay);
        pty.CloseMaster();
        hungUp = true;
    });
    // A wait that began before the hang-up and ran out first (a slow machine) is tried again; a
    // wait that began after it must report it.
    SystemError error;
    for (;;) {
        const bool begunAfterHangUp = hungUp;
        device->WaitReadable(kHangUpWaitMs, error);
        if (error.Failed() || begunAfterHangUp) break;
    }
    farEnd.join();
    ExpectHungUp(error, pty.SlavePath());
}

TEST_F(SerialDeviceOnPty, HangUpEndsAWriteThatWaitsForTheLine)
{
    // Nobody reads the far end, so the write fills the terminal's buffer and sleeps until the
    // hang-up wakes it.
    std::thread farEnd([this] {
        std::this_thread::sleep_for(kFarEndDelay);
        pty.CloseMaster();
    });
    const std::vector<uint8_t> data(kOverfullWriteBytes, 0xA5);
    SystemError error;
    const size_t taken = device->Write(data.data(), data.size(), error);
    farEnd.join();
    EXPECT_LT(taken, data.size());
    ExpectHungUp(error, pty.SlavePath());
}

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
