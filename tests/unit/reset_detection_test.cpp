// The armed reset wait: the blinking prompt, the poll byte on every armed tick, the boot loader's
// 0xD0 among other bytes, and the posted notice that starts the transfer.
#include "tests/support/ExpectedTexts.h"
#include "tests/support/UpdateFixture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

class ResetDetection : public UpdateFixture {};

const std::string kPrompt = Expected::kResetPrompt;

// Ticks every 500 ms, the first firstTickMs after arming, and notes when the prompt appears and
// disappears (milliseconds after arming).
struct Blink {
    std::vector<uint32_t> shownAt, blankedAt;
};

TEST_F(ResetDetection, PromptBlinksTwoSecondsShownHalfASecondBlankFirstShownAfterTwoToTwoAndAHalf)
{
    loader.answerPoll = 0;   // the device never answers
    struct Case {
        uint32_t firstTickMs;
        uint32_t firstShownMs;
    };
    // The first phase is a blank one: arming sets the prompt visible while the line is still empty.
    // (The blink's times for other first ticks are the reset wait's, in its own table.)
    const Case cases[] = {{500, 2500}};
    for (const Case& c : cases) {
        SCOPED_TRACE("first tick " + std::to_string(c.firstTickMs) + " ms after arming");
        host = RecordingHost{};
        OpenWindow();
        dlg.OnBeginUpdate();
        ASSERT_TRUE(dlg.State().updateArmed);
        const uint32_t armedAt = world.clock.Now();
        const size_t writtenBefore = device.written.size();

        Blink blink;
        std::string line = host.Text(ControlId::kResultLine);
        EXPECT_EQ(line, "");
        world.clock.Advance(c.firstTickMs);
        for (int tick = 0; tick < 20; ++tick) {
            if (tick > 0) world.clock.Advance(kTickMs);
            dlg.OnTimer(kPollTimerId);
            const std::string now = host.Text(ControlId::kResultLine);
            if (now != line) (now == kPrompt ? blink.shownAt : blink.blankedAt).push_back(world.clock.Now() - armedAt);
            EXPECT_TRUE(now == kPrompt || now.empty()) << now;
            line = now;
        }
        ASSERT_GE(blink.shownAt.size(), 3u);
        EXPECT_EQ(blink.shownAt[0], c.firstShownMs);
        for (size_t i = 0; i + 1 < blink.shownAt.size(); ++i) {
            ASSERT_LT(i, blink.blankedAt.size());
            EXPECT_EQ(blink.blankedAt[i] - blink.shownAt[i], 2000u);     // shown
            EXPECT_EQ(blink.shownAt[i + 1] - blink.blankedAt[i], 500u);   // blank
        }
        // One poll per armed tick, and nothing else.
        EXPECT_EQ(std::vector<uint8_t>(device.written.begin() + static_cast<long>(writtenBefore), device.written.end()),
                  std::vector<uint8_t>(20, 0xC0));
        EXPECT_TRUE(host.posted.empty());
        dlg.OnBeginUpdate();   // cancel for the next case
    }
}

TEST_F(ResetDetection, BlinkSurvivesTheTickCounterWrap)
{
    loader.answerPoll = 0;
    world.clock.now = 0xFFFFFFFFu - 1200;
    OpenWindow();
    dlg.OnBeginUpdate();
    for (int tick = 0; tick < 4; ++tick) Tick();   // the counter wraps between the 2nd and 3rd tick
    EXPECT_EQ(host.Text(ControlId::kResultLine), "");
    Tick();
    EXPECT_EQ(host.Text(ControlId::kResultLine), kPrompt);
}

TEST_F(ResetDetection, IdleTicksDoNothing)
{
    OpenWindow();
    for (int tick = 0; tick < 6; ++tick) Tick();
    EXPECT_TRUE(device.written.empty());
    EXPECT_TRUE(host.posted.empty());
    EXPECT_EQ(host.Text(ControlId::kResultLine), "");
}

TEST_F(ResetDetection, OnlyD0EndsTheWaitAndBytesAfterItAreLeftForThePurge)
{
    loader.answerPoll = 2;
    loader.beforeResetAnswer = {0x00, 0xFF, 0xC0, 0x21};
    loader.afterResetAnswer = {0x5A, 0xD0};
    OpenWindow();
    dlg.OnBeginUpdate();

    Tick();   // poll 1
    Tick();   // poll 2: the device queues noise, 0xD0 and two bytes more
    EXPECT_FALSE(dlg.State().resetDetected);
    EXPECT_EQ(device.Arrivals(), 7u);
    Tick();   // reads the noise and 0xD0, polls once more
    EXPECT_TRUE(dlg.State().resetDetected);
    EXPECT_EQ(device.Arrivals(), 2u);
    ASSERT_EQ(host.posted.size(), 1u);
    EXPECT_EQ(host.posted.front(), PrivateMessage::WM_RESET_DETECTED);
    EXPECT_EQ(device.written, std::vector<uint8_t>(3, 0xC0));

    // Reset seen: later ticks neither read nor poll.
    Tick();
    Tick();
    EXPECT_EQ(device.written, std::vector<uint8_t>(3, 0xC0));
    EXPECT_EQ(device.Arrivals(), 2u);
    EXPECT_EQ(host.posted.size(), 1u);

    // The transfer discards what was left, so the version reply is read clean.
    const int purgesBefore = device.purges;
    host.DeliverPosted(dlg);
    EXPECT_GT(device.purges, purgesBefore);
    ASSERT_EQ(host.boxes.size(), 1u);
    EXPECT_EQ(host.boxes[0].title, Expected::kCompleteTitle);
    ExpectIdleWindow();
}

TEST_F(ResetDetection, TransferRunsWithTheWindowLockedAndTicksMeanwhileDoNothing)
{
    OpenWindow();
    dlg.OnBeginUpdate();
    host.onMessageBox = [&](const MessageBoxRequest&) {
        for (int id : {ControlId::kBeginUpdate, ControlId::kDone, ControlId::kRefreshSerialPorts,
                       ControlId::kContactInformation})
            EXPECT_FALSE(host.Enabled(id)) << id;
        EXPECT_FALSE(host.MenuEnabled(SystemCommand::kClose));
        EXPECT_FALSE(dlg.State().updateArmed);
        const size_t written = device.written.size();
        Tick();   // a modal box delivers timer ticks
        EXPECT_EQ(device.written.size(), written);
    };
    RunUntilTransferEnds();
    ASSERT_EQ(host.boxes.size(), 1u);
    ExpectIdleWindow();
}

// A reset notice that arrives after the update was cancelled has no port and nothing to send.
TEST_F(ResetDetection, ResetNoticeAfterCancelIsIgnored)
{
    OpenWindow();
    dlg.OnBeginUpdate();
    Tick();
    Tick();
    ASSERT_EQ(host.posted.size(), 1u);
    dlg.OnBeginUpdate();   // Cancel Update before the notice is handled
    const size_t written = device.written.size();
    host.DeliverPosted(dlg);
    EXPECT_EQ(device.written.size(), written);
    EXPECT_TRUE(host.boxes.empty());
    ExpectIdleWindow();
}

}  // namespace

namespace {

// The device is unplugged while its reset is awaited: the next tick ends the update at once, as a
// failed exchange that says why, instead of polling a dead line for ever.
TEST_F(ResetDetection, AHungUpLineEndsTheWaitWithTheFailureBoxAndItsReason)
{
    loader.answerPoll = 0;
    CompanionHolds(3);
    OpenWindow();
    dlg.OnBeginUpdate();
    Tick();
    device.HangUp({5, "The line hung up (/dev/ttyUSB0)", "The device was unplugged or switched off."});
    const uint32_t hungUpAt = world.clock.Now();
    host.onMessageBox = [&](const MessageBoxRequest&) {
        // Shown while the window is still locked, as after a transfer.
        EXPECT_FALSE(host.Enabled(ControlId::kBeginUpdate));
        EXPECT_FALSE(host.Enabled(ControlId::kDone));
    };
    Tick();

    ASSERT_EQ(host.boxes.size(), 1u);
    EXPECT_EQ(host.boxes[0].text.rfind("No response from the Pellacore AT Keyboard Wedge.\n\nFirmware update terminated.\n", 0),
              0u);
    EXPECT_EQ(host.boxes[0].title, Expected::kErrorTitle);
    EXPECT_EQ(host.boxes[0].icon, MessageIcon::Exclamation);
    EXPECT_EQ(host.boxes[0].details,
              "The line hung up (/dev/ttyUSB0)\n\nThe device was unplugged or switched off.");
    EXPECT_EQ(world.clock.Now() - hungUpAt, kTickMs) << "the tick after the hang-up, not a time-out later";
    EXPECT_EQ(host.Text(ControlId::kResultLine), Expected::kUpdateFailedLine);
    EXPECT_EQ(CompanionNotices(), (std::vector<std::pair<uint64_t, int64_t>>{{1001, 3}, {1002, 3}}));
    EXPECT_EQ(dlg.State().lastOutcome->end, UpdateEnd::DeviceFailed);
    EXPECT_TRUE(host.posted.empty());
    ExpectIdleWindow();

    // Ticks afterwards find nothing to do.
    Tick();
    EXPECT_EQ(host.boxes.size(), 1u);
}

}  // namespace
