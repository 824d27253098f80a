#pragma once
// What every serial driver promises for the devices it opens (platform/SerialDevice.h), as one set of
// tests that each driver's test instantiates with a line of its system:
//
//     INSTANTIATE_TYPED_TEST_SUITE_P(Pty, SerialDeviceContract, PtyLine);
//
// A line type Line provides
//     void Open()                 opens the device under test on a fresh line (fatal failures allowed)
//     SerialDevice& Device()      the device under test, raw at 57600 baud
//     void FarEndWrite(bytes)     the device's side of the cable sends
//     std::vector<uint8_t> FarEndRead(count)   what the device's side received, count bytes or fewer
//     void HangUp()               the far end goes away (an unplugged cable); returns once it has
//     std::string Name()          how the device's errors name it ("/dev/pts/3", "COM41")
//     static void ExpectHungUp(const SystemError&)   what the system adds to a hang-up's error
#include "platform/SerialDevice.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace serial_contract {

using Clock = std::chrono::steady_clock;

// Long enough that the far end's bytes come while the wait sleeps.
constexpr uint32_t kArrivalWaitMs = 5000;
constexpr uint32_t kQuietWaitMs = 300;
// The tick that times a wait may run up to one period behind the test's clock (Windows).
constexpr auto kTickSlack = std::chrono::milliseconds(20);
constexpr auto kFarEndDelay = std::chrono::milliseconds(200);
// Long enough that a wait which slept it out instead of reporting the hang-up could not pass.
constexpr uint32_t kHangUpWaitMs = 3000;
// Far more than the line buffers on its way, so the write has to wait for the far end.
constexpr size_t kOverfullWriteBytes = 1 << 20;
constexpr size_t kPageBytes = 4096;

// Reads until count bytes came or the line failed, sleeping in WaitReadable in between.
inline std::vector<uint8_t> ReadCount(SerialDevice& device, size_t count, SystemError& error)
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
inline bool AwaitWaiting(SerialDevice& device, uint32_t count, SystemError& error)
{
    while (device.BytesWaiting(error) < count && !error.Failed()) device.WaitReadable(kArrivalWaitMs, error);
    return !error.Failed();
}

}  // namespace serial_contract

template <class Line>
class SerialDeviceContract : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_NO_FATAL_FAILURE(line.Open()); }

    SerialDevice& Device() { return line.Device(); }

    // A hang-up fails with the device's name, told as a hung-up line (each host words the hint).
    void ExpectHungUp(const SystemError& error)
    {
        EXPECT_TRUE(error.Failed());
        EXPECT_NE(error.reason.find("(" + line.Name() + ")"), std::string::npos) << error.reason;
        EXPECT_EQ(error.fault, SystemFault::LineHungUp) << error.Details();
        Line::ExpectHungUp(error);
    }

    // The far end sends byte while the device sleeps in WaitReadable; false when the line failed.
    bool AwaitLateByte(uint8_t byte, SystemError& error)
    {
        std::thread farEnd([this, byte] {
            std::this_thread::sleep_for(serial_contract::kFarEndDelay);
            line.FarEndWrite({byte});
        });
        const bool arrived = serial_contract::AwaitWaiting(Device(), 1, error);
        farEnd.join();
        return arrived;
    }

    Line line;
};

TYPED_TEST_SUITE_P(SerialDeviceContract);

// An empty line reads 0 bytes just as a hung-up one may; it must not be taken for a hang-up.
TYPED_TEST_P(SerialDeviceContract, QuietLineReadsNothingAndIsNoError)
{
    SerialDevice& device = this->Device();
    SystemError error;
    uint8_t buffer[16] = {};
    EXPECT_EQ(device.Read(buffer, sizeof buffer, error), 0u);
    EXPECT_EQ(error.code, 0) << "read: " << error.Details();
    EXPECT_EQ(device.BytesWaiting(error), 0u);
    EXPECT_EQ(error.code, 0) << "bytes waiting: " << error.Details();
    device.WaitReadable(0, error);
    EXPECT_EQ(error.code, 0) << "wait without time: " << error.Details();
}

TYPED_TEST_P(SerialDeviceContract, EveryByteValueCrossesIntactBothWays)
{
    SerialDevice& device = this->Device();
    std::vector<uint8_t> values(256);
    for (size_t i = 0; i < values.size(); ++i) values[i] = static_cast<uint8_t>(i);

    SystemError error;
    EXPECT_EQ(device.Write(values.data(), values.size(), error), values.size());
    EXPECT_EQ(error.code, 0) << "write: " << error.Details();
    EXPECT_EQ(this->line.FarEndRead(values.size()), values);

    const std::vector<uint8_t> reversed(values.rbegin(), values.rend());
    this->line.FarEndWrite(reversed);
    EXPECT_EQ(serial_contract::ReadCount(device, reversed.size(), error), reversed);
    EXPECT_EQ(error.code, 0) << "read: " << error.Details();
    EXPECT_EQ(device.BytesWaiting(error), 0u);
}

TYPED_TEST_P(SerialDeviceContract, WaitOnAQuietLineSleepsItsTimeOut)
{
    SerialDevice& device = this->Device();
    SystemError error;
    const auto start = serial_contract::Clock::now();
    device.WaitReadable(serial_contract::kQuietWaitMs, error);
    EXPECT_GE(serial_contract::Clock::now() - start,
              std::chrono::milliseconds(serial_contract::kQuietWaitMs) - serial_contract::kTickSlack);
    EXPECT_EQ(error.code, 0) << error.Details();
    EXPECT_EQ(device.BytesWaiting(error), 0u);
}

// A byte the wait saw come (and may have taken from the line) is read first, before what arrives
// after it, and counted as waiting meanwhile.
TYPED_TEST_P(SerialDeviceContract, WaitEndsWithAnArrivingByteThatComesFirst)
{
    SerialDevice& device = this->Device();
    const auto start = serial_contract::Clock::now();
    SystemError error;
    ASSERT_TRUE(this->AwaitLateByte('a', error)) << error.Details();
    EXPECT_GE(serial_contract::Clock::now() - start, serial_contract::kFarEndDelay - serial_contract::kTickSlack);

    this->line.FarEndWrite({'b', 'c'});
    ASSERT_TRUE(serial_contract::AwaitWaiting(device, 3, error)) << error.Details();
    EXPECT_EQ(device.BytesWaiting(error), 3u);
    uint8_t buffer[16] = {};
    EXPECT_EQ(device.Read(buffer, 1, error), 1u);
    EXPECT_EQ(buffer[0], 'a');
    EXPECT_EQ(device.BytesWaiting(error), 2u);
    EXPECT_EQ(device.Read(buffer, sizeof buffer, error), 2u);
    EXPECT_EQ(std::string(buffer, buffer + 2), "bc");
    EXPECT_EQ(device.BytesWaiting(error), 0u);
    EXPECT_EQ(error.code, 0) << error.Details();
}

TYPED_TEST_P(SerialDeviceContract, PurgeInputDiscardsWhatWasReceived)
{
    SerialDevice& device = this->Device();
    // One byte came while the device waited (a driver may hold it), the others after.
    SystemError error;
    ASSERT_TRUE(this->AwaitLateByte('o', error)) << error.Details();
    this->line.FarEndWrite({'l', 'd'});
    ASSERT_TRUE(serial_contract::AwaitWaiting(device, 3, error)) << error.Details();

    device.PurgeInput();
    EXPECT_EQ(device.BytesWaiting(error), 0u);
    uint8_t buffer[16] = {};
    EXPECT_EQ(device.Read(buffer, sizeof buffer, error), 0u);

    // The line still works: what comes next is read, and nothing of the old bytes with it.
    this->line.FarEndWrite({'n'});
    EXPECT_EQ(serial_contract::ReadCount(device, 1, error), std::vector<uint8_t>{'n'});
    EXPECT_EQ(device.BytesWaiting(error), 0u);
    EXPECT_EQ(error.code, 0) << error.Details();
}

// A hung-up line fails every call that touches it, at once: the wait does not sleep out its time.
TYPED_TEST_P(SerialDeviceContract, HungUpLineFailsEveryCall)
{
    uint8_t buffer[16] = {};
    const std::vector<uint8_t> page(serial_contract::kPageBytes, 0x55);
    struct Call {
        const char* name;
        std::function<size_t(SerialDevice&, SystemError&)> run;   // what the call returned
    };
    const Call calls[] = {
        {"WaitReadable",
         [](SerialDevice& d, SystemError& e) {
             d.WaitReadable(serial_contract::kHangUpWaitMs, e);
             return size_t{0};
         }},
        {"WaitReadable without time",
         [](SerialDevice& d, SystemError& e) {
             d.WaitReadable(0, e);
             return size_t{0};
         }},
        {"BytesWaiting", [](SerialDevice& d, SystemError& e) { return size_t{d.BytesWaiting(e)}; }},
        {"Read", [&buffer](SerialDevice& d, SystemError& e) { return d.Read(buffer, sizeof buffer, e); }},
        {"Write", [&page](SerialDevice& d, SystemError& e) { return d.Write(page.data(), page.size(), e); }},
    };

    ASSERT_NO_FATAL_FAILURE(this->line.HangUp());
    // The hang-up lasts: a second round fails the same way, the wait included.
    for (int round = 1; round <= 2; ++round) {
        for (const Call& call : calls) {
            SCOPED_TRACE(testing::Message() << call.name << ", round " << round);
            SystemError error;
            EXPECT_EQ(call.run(this->Device(), error), 0u);
            this->ExpectHungUp(error);
        }
    }
}

TYPED_TEST_P(SerialDeviceContract, HangUpDuringTheWaitEndsIt)
{
    std::atomic<bool> hungUp{false};
    std::thread farEnd([this, &hungUp] {
        std::this_thread::sleep_for(serial_contract::kFarEndDelay);
        this->line.HangUp();
        hungUp = true;
    });
    // A wait that began before the hang-up may sleep out its time (wine's ReadFile is not woken by
    // it) and is tried again, as the channel does; a wait that began after it must report it.
    SystemError error;
    for (;;) {
        const bool begunAfterHangUp = hungUp;
        this->Device().WaitReadable(serial_contract::kHangUpWaitMs, error);
        if (error.Failed() || begunAfterHangUp) break;
    }
    farEnd.join();
    this->ExpectHungUp(error);
}

TYPED_TEST_P(SerialDeviceContract, HangUpEndsAWriteThatWaitsForTheLine)
{
    // Nobody reads the far end, so the write fills the buffers on the way and waits until the
    // hang-up ends it.
    std::thread farEnd([this] {
        std::this_thread::sleep_for(serial_contract::kFarEndDelay);
        this->line.HangUp();
    });
    const std::vector<uint8_t> data(serial_contract::kOverfullWriteBytes, 0xA5);
    SystemError error;
    const size_t taken = this->Device().Write(data.data(), data.size(), error);
    farEnd.join();
    EXPECT_LT(taken, data.size());
    this->ExpectHungUp(error);
}

REGISTER_TYPED_TEST_SUITE_P(SerialDeviceContract, QuietLineReadsNothingAndIsNoError,
                            EveryByteValueCrossesIntactBothWays, WaitOnAQuietLineSleepsItsTimeOut,
                            WaitEndsWithAnArrivingByteThatComesFirst, PurgeInputDiscardsWhatWasReceived,
                            HungUpLineFailsEveryCall, HangUpDuringTheWaitEndsIt,
                            HangUpEndsAWriteThatWaitsForTheLine);
