// The Windows serial driver on two COM ports of the wine prefix that tests/windows/with-linked-ports.sh
// joins through a pair of pseudo-terminals: what one port writes, the other reads. The script names
// the ports in PELLACORE_LINKED_PORTS and hangs the line up on request (PELLACORE_HANGUP_REQUEST).
#include "platform/windows/WindowsSerialDriver.h"
#include "platform/windows/WindowsText.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// Long enough that the remote end's byte comes while the wait sleeps.
constexpr uint32_t kArrivalWaitMs = 5000;
constexpr uint32_t kQuietWaitMs = 300;
// The system's tick, which times the driver's wait, may run up to one period behind the test's clock.
constexpr auto kTickSlack = std::chrono::milliseconds(20);
constexpr auto kRemoteEndDelay = std::chrono::milliseconds(200);
constexpr uint32_t kHangUpWaitMs = 3000;
// Far more than the pseudo-terminals and socat buffer, so the write has to wait for the remote end.
constexpr size_t kOverfullWriteBytes = 1 << 20;
// No link of the prefix leads to this port, nor does the device wine falls back on (/dev/ttyS249).
constexpr int kAbsentPort = 250;

bool UnderWine()
{
    const HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
    return ntdll && GetProcAddress(ntdll, "wine_get_version");
}

// Asks with-linked-ports.sh to stop socat, so that both ports lose their remote end. Returns once socat
// has gone and a fresh pair is linked under the ports' names (the request file is removed then).
void HangUpTheLine()
{
    const char* request = std::getenv("PELLACORE_HANGUP_REQUEST");
    ASSERT_NE(request, nullptr) << "run through tests/windows/with-linked-ports.sh";
    const std::wstring path = WideFromUtf8(request);
    const HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE) << SystemMessage(GetLastError()) << " (" << request << ")";
    CloseHandle(file);
    while (GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES) Sleep(20);
}

void ExpectHungUp(const SystemError& error, int port)
{
    EXPECT_TRUE(error.Failed());
    EXPECT_NE(error.reason.find("(COM" + std::to_string(port) + ")"), std::string::npos) << error.reason;
    EXPECT_EQ(error.fault, SystemFault::LineHungUp);
}

// Port localPort is the device under test; remotePort plays the device at the other end of the cable.
class LinkedPorts : public ::testing::Test {
protected:
    void SetUp() override
    {
        const char* ports = std::getenv("PELLACORE_LINKED_PORTS");
        ASSERT_NE(ports, nullptr) << "run through tests/windows/with-linked-ports.sh";
        std::istringstream numbers(ports);
        ASSERT_TRUE(numbers >> localPort >> remotePort) << ports;
        local = OpenPort(localPort);
        remote = OpenPort(remotePort);
        ASSERT_TRUE(local && remote);
    }

    std::unique_ptr<SerialDevice> OpenPort(int port)
    {
        SystemError error;
        std::unique_ptr<SerialDevice> device = driver.Open(port, error);
        EXPECT_NE(device, nullptr) << error.Details();
        if (!device) return nullptr;
        EXPECT_EQ(error.code, 0) << error.Details();
        LineSettings settings;
        settings.baudRate = 57600;
        device->Apply(settings);
        device->SetModemLines(true, true);
        return device;
    }

    // Reads until count bytes came or the line failed, sleeping in WaitReadable in between.
    static std::vector<uint8_t> ReadCount(SerialDevice& device, size_t count, SystemError& error)
    {
        std::vector<uint8_t> got;
        uint8_t buffer[512];
        while (got.size() < count) {
            const size_t n = device.Read(buffer, std::min(sizeof buffer, count - got.size()), error);
            if (error.Failed()) break;
            got.insert(got.end(), buffer, buffer + n);
            if (got.size() < count) device.WaitReadable(kArrivalWaitMs, error);
            if (error.Failed()) break;
        }
        return got;
    }

    // Sleeps in WaitReadable until count bytes are waiting; false when the line failed.
    static bool AwaitWaiting(SerialDevice& device, uint32_t count, SystemError& error)
    {
        while (device.BytesWaiting(error) < count && !error.Failed()) device.WaitReadable(kArrivalWaitMs, error);
        return !error.Failed();
    }

    // The remote port sends the byte while the local one sleeps in WaitReadable, so that the wait takes
    // it from the line and the driver holds it; false when the line failed.
    bool AwaitLateByte(uint8_t byte, SystemError& error)
    {
        std::thread remoteEnd([this, byte] {
            std::this_thread::sleep_for(kRemoteEndDelay);
            SystemError ignored;
            remote->Write(&byte, 1, ignored);
        });
        const bool arrived = AwaitWaiting(*local, 1, error);
        remoteEnd.join();
        return arrived;
    }

    WindowsSerialDriver driver;
    int localPort = 0;
    int remotePort = 0;
    std::unique_ptr<SerialDevice> local;
    std::unique_ptr<SerialDevice> remote;
};

TEST_F(LinkedPorts, EveryByteValueCrossesIntactBothWays)
{
    std::vector<uint8_t> values(256);
    for (size_t i = 0; i < values.size(); ++i) values[i] = static_cast<uint8_t>(i);
    struct Direction {
        const char* what;
        SerialDevice& from;
        SerialDevice& to;
        std::vector<uint8_t> bytes;
    };
    const Direction directions[] = {
        {"local to remote", *local, *remote, values},
        {"remote to local", *remote, *local, std::vector<uint8_t>(values.rbegin(), values.rend())},
    };
    for (const Direction& d : directions) {
        SCOPED_TRACE(d.what);
        SystemError error;
        EXPECT_EQ(d.from.Write(d.bytes.data(), d.bytes.size(), error), d.bytes.size());
        EXPECT_EQ(error.code, 0) << "write: " << error.Details();
        EXPECT_EQ(ReadCount(d.to, d.bytes.size(), error), d.bytes);
        EXPECT_EQ(error.code, 0) << "read: " << error.Details();
        EXPECT_EQ(d.to.BytesWaiting(error), 0u);
    }
}

TEST_F(LinkedPorts, QuietLineReadsNothingAndIsNoError)
{
    SystemError error;
    uint8_t buffer[16] = {};
    EXPECT_EQ(local->Read(buffer, sizeof buffer, error), 0u);
    EXPECT_EQ(error.code, 0) << "read: " << error.Details();
    EXPECT_EQ(local->BytesWaiting(error), 0u);
    EXPECT_EQ(error.code, 0) << "bytes waiting: " << error.Details();
    local->WaitReadable(0, error);
    EXPECT_EQ(error.code, 0) << "wait without time: " << error.Details();
}

TEST_F(LinkedPorts, WaitOnAQuietLineSleepsItsTimeOut)
{
    SystemError error;
    const auto start = Clock::now();
    local->WaitReadable(kQuietWaitMs, error);
    EXPECT_GE(Clock::now() - start, std::chrono::milliseconds(kQuietWaitMs) - kTickSlack);
    EXPECT_EQ(error.code, 0) << error.Details();
    EXPECT_EQ(local->BytesWaiting(error), 0u);
}

TEST_F(LinkedPorts, WaitEndsWithAnArrivingByteAndKeepsItForTheNextRead)
{
    const auto start = Clock::now();
    SystemError error;
    ASSERT_TRUE(AwaitLateByte('a', error)) << error.Details();
    EXPECT_GE(Clock::now() - start, kRemoteEndDelay - kTickSlack);

    // The byte the wait took from the line comes first, before what arrives after it.
    const std::vector<uint8_t> rest{'b', 'c'};
    remote->Write(rest.data(), rest.size(), error);
    ASSERT_TRUE(AwaitWaiting(*local, 3, error)) << error.Details();
    EXPECT_EQ(local->BytesWaiting(error), 3u);
    uint8_t buffer[16] = {};
    EXPECT_EQ(local->Read(buffer, 1, error), 1u);
    EXPECT_EQ(buffer[0], 'a');
    EXPECT_EQ(local->BytesWaiting(error), 2u);
    EXPECT_EQ(local->Read(buffer, sizeof buffer, error), 2u);
    EXPECT_EQ(std::string(buffer, buffer + 2), "bc");
    EXPECT_EQ(local->BytesWaiting(error), 0u);
    EXPECT_EQ(error.code, 0) << error.Details();
}

TEST_F(LinkedPorts, PurgeInputDiscardsWhatWasReceived)
{
    // One byte is held by the driver, the others are in the system's queue.
    SystemError error;
    ASSERT_TRUE(AwaitLateByte('o', error)) << error.Details();
    const std::vector<uint8_t> stale{'l', 'd'};
    remote->Write(stale.data(), stale.size(), error);
    ASSERT_TRUE(AwaitWaiting(*local, 3, error)) << error.Details();

    local->PurgeInput();
    EXPECT_EQ(local->BytesWaiting(error), 0u);
    uint8_t buffer[16] = {};
    EXPECT_EQ(local->Read(buffer, sizeof buffer, error), 0u);

    // The line still works: what comes next is read, and nothing of the old bytes with it.
    const uint8_t fresh = 'n';
    remote->Write(&fresh, 1, error);
    EXPECT_EQ(ReadCount(*local, 1, error), std::vector<uint8_t>{'n'});
    EXPECT_EQ(local->BytesWaiting(error), 0u);
    EXPECT_EQ(error.code, 0) << error.Details();
}

TEST_F(LinkedPorts, PortInUseIsRefusedAsBusy)
{
    if (UnderWine())
        GTEST_SKIP() << "wine does not open a COM port exclusively: a second CreateFileW of an open port "
                        "succeeds there";
    SystemError error;
    EXPECT_EQ(driver.Open(localPort, error), nullptr);
    EXPECT_EQ(error.code, ERROR_ACCESS_DENIED) << error.Details();
    EXPECT_NE(error.reason.find("(COM" + std::to_string(localPort) + ")"), std::string::npos) << error.reason;
    EXPECT_EQ(error.fault, SystemFault::PortBusy);
}

TEST(SerialDriver, AbsentPortIsRefusedAsGone)
{
    WindowsSerialDriver driver;
    SystemError error;
    EXPECT_EQ(driver.Open(kAbsentPort, error), nullptr);
    EXPECT_TRUE(error.code == ERROR_FILE_NOT_FOUND || error.code == ERROR_PATH_NOT_FOUND) << error.code;
    EXPECT_EQ(error.reason, SystemMessage(error.code) + " (COM" + std::to_string(kAbsentPort) + ")");
    EXPECT_EQ(error.fault, SystemFault::PortGone);
}

// Under wine a hung-up pseudo-terminal fails ClearCommError and WriteFile with ERROR_NOT_READY, while
// ReadFile still succeeds with no byte (at once, or after its whole time-out when one is set). A wait
// that slept in ReadFile would therefore come back without an error: one that comes back with the
// error took the driver's check before sleeping.
TEST_F(LinkedPorts, HungUpLineFailsEveryCallThatChecksTheLine)
{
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
        {"Write", [&page](SerialDevice& d, SystemError& e) { return d.Write(page.data(), page.size(), e); }},
    };

    ASSERT_NO_FATAL_FAILURE(HangUpTheLine());
    // The hang-up lasts: a second round fails the same way, the wait included.
    for (int round = 1; round <= 2; ++round) {
        for (const Call& call : calls) {
            SCOPED_TRACE(testing::Message() << call.name << ", round " << round);
            SystemError error;
            EXPECT_EQ(call.run(*local, error), 0u);
            ExpectHungUp(error, localPort);
        }
    }
}

TEST_F(LinkedPorts, HungUpLineFailsRead)
{
    ASSERT_NO_FATAL_FAILURE(HangUpTheLine());
    SystemError error;
    uint8_t buffer[16] = {};
    // wine's ReadFile on a pseudo-terminal whose remote end has closed succeeds with no byte; the
    // hang-up shows in ClearCommError (ERROR_NOT_READY), which Read asks after an empty read.
    EXPECT_EQ(local->Read(buffer, sizeof buffer, error), 0u);
    ExpectHungUp(error, localPort);
}

TEST_F(LinkedPorts, HangUpDuringTheWaitEndsIt)
{
    std::atomic<bool> hungUp{false};
    std::thread remoteEnd([&hungUp] {
        std::this_thread::sleep_for(kRemoteEndDelay);
        HangUpTheLine();
        hungUp = true;
    });
    // A wait that began before the hang-up may sleep out its time (wine's ReadFile is not woken by
    // it) and is tried again, as the channel does; a wait that began after it must report it.
    SystemError error;
    for (;;) {
        const bool begunAfterHangUp = hungUp;
        local->WaitReadable(kHangUpWaitMs, error);
        if (error.Failed() || begunAfterHangUp) break;
    }
    remoteEnd.join();
    ExpectHungUp(error, localPort);
}

TEST_F(LinkedPorts, HangUpEndsAWriteThatWaitsForTheLine)
{
    // Nobody reads the remote port, so the write fills the buffers on the way and waits until the
    // hang-up ends it.
    std::thread remoteEnd([] {
        std::this_thread::sleep_for(kRemoteEndDelay);
        HangUpTheLine();
    });
    const std::vector<uint8_t> data(kOverfullWriteBytes, 0xA5);
    SystemError error;
    const size_t taken = local->Write(data.data(), data.size(), error);
    remoteEnd.join();
    EXPECT_LT(taken, data.size());
    ExpectHungUp(error, localPort);
}

}  // namespace
