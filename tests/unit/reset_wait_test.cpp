// The reset wait on its own, driven tick by tick in fake time: one table of what it does unarmed,
// the blink of the prompt, the boot loader's answer among other bytes, and a line that hangs up
// while the answer is awaited. (The window's side of each is in reset_detection_test.cpp.)
#include "protocol/ResetWait.h"
#include "tests/support/FakeClock.h"
#include "tests/support/FakeSerial.h"
#include "tests/support/ExpectedTexts.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace {

constexpr int kPort = 3;
constexpr uint32_t kTickMs = Expected::kTickMs;
constexpr uint8_t kPoll = Expected::kResetPoll;

struct WaitCase {
    const char* name;
    bool armed;
    uint32_t firstTickMs;            // after arming; the others follow every 500 ms
    int ticks;
    std::vector<uint8_t> waiting;    // bytes the device sent before the first tick
    int hangUpBeforeTick;            // -1: the line stays up
    // Every change a tick reports, as "<ms after arming> <what>": shown, blank, reset seen, line failed.
    std::vector<std::string> changes;
    size_t polls;                    // 0xC0 bytes written
    uint32_t leftWaiting;            // received bytes still unread afterwards
};

void PrintTo(const WaitCase& c, std::ostream* os) { *os << c.name; }

class ResetWaitCases : public ::testing::TestWithParam<WaitCase> {
protected:
    ResetWaitCases() { channel.Open(kPort, 57600, 'N', 8, 1); }

    FakeClock clock;
    FakeSerialDriver driver{clock};
    FakeSerialDevice& device = driver.Attach(kPort);
    CRS232 channel{driver};
    ResetWait wait{channel, clock};
};

TEST_P(ResetWaitCases, ReportTheirChangesPollAndLeaveWhatFollows)
{
    const WaitCase& c = GetParam();
    const uint32_t armedAt = clock.Now();
    if (c.armed) wait.Arm();
    if (!c.waiting.empty()) device.Deliver(c.waiting);

    std::vector<std::string> changes;
    for (int tick = 0; tick < c.ticks; ++tick) {
        clock.Advance(tick == 0 ? c.firstTickMs : kTickMs);
        if (tick == c.hangUpBeforeTick)
            device.HangUp({5, "The line hung up (/dev/ttyACM0)", "The device was unplugged or switched off."});
        const ResetWait::Tick result = wait.OnTick();
        const std::string at = std::to_string(clock.Now() - armedAt) + " ";
        if (result.prompt) changes.push_back(at + (*result.prompt ? "shown" : "blank"));
        if (result.event == ResetWait::Event::ResetSeen) changes.push_back(at + "reset seen");
        if (result.event == ResetWait::Event::LineFailed) changes.push_back(at + "line failed");
    }

    EXPECT_EQ(changes, c.changes);
    EXPECT_EQ(device.written, std::vector<uint8_t>(c.polls, kPoll));
    EXPECT_EQ(device.Arrivals(), c.leftWaiting);
    if (c.hangUpBeforeTick >= 0) {
        EXPECT_FALSE(wait.Armed());
        EXPECT_EQ(channel.LastIoError().reason, "The line hung up (/dev/ttyACM0)");
    }
}

// The prompt counts as shown from the arming, so its first phase is blank: hidden on the first tick
// more than 1500 ms after its last change, shown again on the first tick more than 250 ms after.
INSTANTIATE_TEST_SUITE_P(
    Table, ResetWaitCases,
    ::testing::Values(
        WaitCase{"UnarmedTicksNeitherReadNorPoll", false, 500, 3, {0xD0}, -1, {}, 0, 1},
        WaitCase{"BlinkWithTicksOnTheHalfSecond", true, 500, 11, {}, -1,
                 {"2000 blank", "2500 shown", "4500 blank", "5000 shown"}, 11, 0},
        WaitCase{"BlinkWithTheFirstTickAMillisecondAfterArming", true, 1, 8, {}, -1,
                 {"1501 blank", "2001 shown"}, 8, 0},
        WaitCase{"BlinkWithTheFirstTick250MsAfterArming", true, 250, 8, {}, -1, {"1750 blank", "2250 shown"}, 8, 0},
        WaitCase{"BlinkWithTheFirstTick499MsAfterArming", true, 499, 8, {}, -1, {"1999 blank", "2499 shown"}, 8, 0},
        WaitCase{"BlinkWithTheFirstTickAtTheArming", true, 0, 8, {}, -1, {"2000 blank", "2500 shown"}, 8, 0},
        // Noise, a poll echoed and other bytes before it; the two bytes after it stay for the purge.
        WaitCase{"OnlyD0EndsTheWaitAndWhatFollowsItStaysQueued", true, 500, 4,
                 {0x00, 0xFF, 0xC0, 0x21, 0xD0, 0x5A, 0xD0}, -1, {"500 reset seen"}, 1, 2},
        WaitCase{"AHungUpLineEndsTheWaitOnTheNextTickWithItsReason", true, 500, 3, {}, 1, {"1000 line failed"}, 1,
                 0}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
