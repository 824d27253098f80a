// The reset wait on its own, driven tick by tick in fake time: the blink, the poll on every armed
// tick, the boot loader's answer among other bytes, and a line that hangs up while it is awaited.
#include "protocol/ResetWait.h"
#include "tests/support/FakeClock.h"
#include "tests/support/FakeSerial.h"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

namespace {

constexpr int kPort = 3;
constexpr uint32_t kTickMs = 500;   // the period the hosts tick the wait with

class ResetWaitTest : public ::testing::Test {
protected:
    ResetWaitTest() { channel.Open(kPort, 57600, 'N', 8, 1); }

    ResetWait::Tick Tick()
    {
        clock.Advance(kTickMs);
        return wait.OnTick();
    }

    FakeClock clock;
    FakeSerialDriver driver{clock};
    FakeSerialDevice& device = driver.Attach(kPort);
    CRS232 channel{driver};
    ResetWait wait{channel, clock};
};

TEST_F(ResetWaitTest, UnarmedTicksNeitherReadNorPoll)
{
    device.Deliver({0xD0});
    for (int i = 0; i < 3; ++i) EXPECT_EQ(Tick().event, ResetWait::Event::Waiting);
    EXPECT_TRUE(device.written.empty());
    EXPECT_EQ(device.Arrivals(), 1u);
}

TEST_F(ResetWaitTest, ThePromptStartsAsShownSoItsFirstPhaseIsBlankThenBlinksTwoSecondsOnHalfASecondOff)
{
    wait.Arm();
    EXPECT_EQ(wait.promptVisible, 1);
    EXPECT_EQ(wait.promptTick, clock.Now());

    std::vector<std::optional<bool>> changes;
    for (int i = 0; i < 11; ++i) changes.push_back(Tick().prompt);
    // Hidden on the 4th tick (2000 ms > 1500), shown on the next (500 ms > 250), hidden 4 ticks later.
    const std::vector<std::optional<bool>> expected = {std::nullopt, std::nullopt, std::nullopt, false, true,
                                                       std::nullopt, std::nullopt, std::nullopt, false, true,
                                                       std::nullopt};
    EXPECT_EQ(changes, expected);
    EXPECT_EQ(device.written, std::vector<uint8_t>(11, 0xC0));
}

TEST_F(ResetWaitTest, OnlyD0EndsTheWaitAndWhatFollowsItStaysQueued)
{
    wait.Arm();
    device.Deliver({0x00, 0xFF, 0xC0, 0x21, 0xD0, 0x5A, 0xD0});
    const ResetWait::Tick seen = Tick();
    EXPECT_EQ(seen.event, ResetWait::Event::ResetSeen);
    EXPECT_TRUE(wait.ResetSeen());
    EXPECT_EQ(device.Arrivals(), 2u);
    EXPECT_EQ(device.written, std::vector<uint8_t>{0xC0});   // the poll of the tick that saw it

    for (int i = 0; i < 3; ++i) EXPECT_EQ(Tick().event, ResetWait::Event::Waiting);
    EXPECT_EQ(device.written, std::vector<uint8_t>{0xC0});
    EXPECT_EQ(device.Arrivals(), 2u);
}

TEST_F(ResetWaitTest, AHungUpLineEndsTheWaitOnTheNextTickWithItsReason)
{
    wait.Arm();
    EXPECT_EQ(Tick().event, ResetWait::Event::Waiting);
    device.HangUp({5, "The line hung up (/dev/ttyACM0)", "The device was unplugged or switched off."});

    EXPECT_EQ(Tick().event, ResetWait::Event::LineFailed);
    EXPECT_FALSE(wait.Armed());
    EXPECT_EQ(channel.LastIoError().reason, "The line hung up (/dev/ttyACM0)");
    // Disarmed: later ticks do nothing more.
    EXPECT_EQ(Tick().event, ResetWait::Event::Waiting);
    EXPECT_EQ(device.written, std::vector<uint8_t>{0xC0});
}

}  // namespace
