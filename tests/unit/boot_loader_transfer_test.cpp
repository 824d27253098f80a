// The boot loader transfer against a scripted boot loader in fake time: the bytes on the line, the
// pauses and time-outs, the resend rule, the texts, the remembered port and the window afterwards.
#include "tests/support/ExpectedTexts.h"
#include "tests/support/UpdateFixture.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace {

const std::string kDevice = "Pellacore AT Keyboard Wedge";
const std::string kNoResponse = "No response from the Pellacore AT Keyboard Wedge.";
const std::string kInvalidVersion = "Invalid version response from the Pellacore AT Keyboard Wedge.     ";
const std::string kNoReady = "No ready response from the Pellacore AT Keyboard Wedge.     ";
const std::string kInvalidReady = "Invalid ready response from the Pellacore AT Keyboard Wedge.     ";
const std::string kFailureBody =
    "\n\nFirmware update terminated.\n\n"
    "If some of the hex file was transferred, the firmware in the Pellacore AT Keyboard Wedge may be corrupt.     \n\n"
    "You should retry the firmware update procedure.\n\n"
    "If you continue to have problems, contact Tolvenmark Systems for support.\n"
    "     Hours: Mon - Fri, 8:00 AM - 5:00 PM PT\n"
    "     Phone: (503) 555-0147\n"
    "     Email: support@tolvenmark.com\n"
    "     Web: www.tolvenmark.com\n"
    "\n";

class Transfer : public UpdateFixture {
protected:
    Transfer()
    {
        world.settings.values["Settings/ComPort"] = 3;   // COM3 is chosen either way
        host.onMessageBox = [this](const MessageBoxRequest&) { boxAt.push_back(world.clock.Now()); };
    }

    // What the updater wrote after the reset polls, and the tick of its first byte.
    std::vector<uint8_t> AfterPolls() const
    {
        size_t i = 0;
        while (i < device.written.size() && device.written[i] == 0xC0) ++i;
        return {device.written.begin() + static_cast<long>(i), device.written.end()};
    }
    uint32_t UnlockTick() const
    {
        size_t i = 0;
        while (i < device.written.size() && device.written[i] == 0xC0) ++i;
        return i < device.writtenAt.size() ? device.writtenAt[i] : 0;
    }
    static std::vector<uint8_t> Frame(const std::string& image, uint32_t k)
    {
        const uint32_t address = k * 512;
        std::vector<uint8_t> frame = {static_cast<uint8_t>(address >> 24), static_cast<uint8_t>(address >> 16),
                                      static_cast<uint8_t>(address >> 8), static_cast<uint8_t>(address)};
        unsigned sum = 0;
        for (size_t i = 0; i < 512; ++i) {
            const auto b = static_cast<uint8_t>(image[k * 512 + i]);
            frame.push_back(b);
            sum += b;
        }
        frame.push_back(static_cast<uint8_t>(sum % 256));
        return frame;
    }
    void ExpectFailureBox(const std::string& firstLine)
    {
        ASSERT_EQ(host.boxes.size(), 1u);
        EXPECT_EQ(host.boxes[0].text, firstLine + kFailureBody);
        EXPECT_EQ(host.boxes[0].title, Expected::kErrorTitle);
        EXPECT_EQ(host.boxes[0].icon, MessageIcon::Exclamation);
        EXPECT_EQ(host.Text(ControlId::kResultLine), Expected::kUpdateFailedLine);
        EXPECT_FALSE(Updated(dlg));
        EXPECT_TRUE(world.settings.writes.empty());
        EXPECT_EQ(world.settings.values["Settings/ComPort"], 3);
    }
    int ProgressTextsFor(int page, int pageCount) const
    {
        const std::string text = "text 1010 Sending firmware page  " + std::to_string(page) + "  of  " +
                                 std::to_string(pageCount);
        int n = 0;
        for (const auto& e : host.events) n += e == text;
        return n;
    }

    std::vector<uint32_t> boxAt;
};

TEST_F(Transfer, ThreePagesByteForByteWithThePausesAndTheResult)
{
    const std::string firmware = Firmware(3 * 512);
    UpdateOnCom3();

    std::vector<uint8_t> expected(ScriptedBootLoader::kUnlock.begin(), ScriptedBootLoader::kUnlock.end());
    for (uint32_t k = 0; k < 3; ++k) {
        const auto frame = Frame(firmware, k);
        EXPECT_EQ(frame[2], k * 2);
        expected.insert(expected.end(), frame.begin(), frame.end());
    }
    expected.insert(expected.end(), {0xFF, 0xFF, 0xFF, 0xFF});
    EXPECT_EQ(device.written.size(), 2 + expected.size());   // the answered poll and the one after
    EXPECT_EQ(AfterPolls(), expected);

    // Pauses: 20 ms after the unlock, then per page 20 after the address, 10 after the data,
    // 20 after the checksum (the answer is already waiting).
    const uint32_t t0 = UnlockTick();
    EXPECT_EQ(t0 - device.writtenAt[0], 500u + 100u);   // poll 2 on the next tick, then the settle wait
    const size_t unlockEnd = 2 + 20;
    for (uint32_t k = 0; k < 3; ++k) {
        const size_t at = unlockEnd + k * 517;
        EXPECT_EQ(device.writtenAt[at] - t0, 20 + 50 * k) << "address of page " << k;
        EXPECT_EQ(device.writtenAt[at + 3] - t0, 20 + 50 * k);
        EXPECT_EQ(device.writtenAt[at + 4] - t0, 40 + 50 * k) << "data of page " << k;
        EXPECT_EQ(device.writtenAt[at + 516] - t0, 50 + 50 * k) << "checksum of page " << k;
    }
    EXPECT_EQ(device.writtenAt[unlockEnd + 3 * 517] - t0, 170u);   // end marker
    ASSERT_EQ(boxAt.size(), 1u);
    EXPECT_EQ(boxAt[0] - t0, 190u);

    EXPECT_EQ(host.Text(ControlId::kBootLoaderVersionLine), "Boot loader version  =  PLZK-AT-1.10");
    EXPECT_EQ(host.Text(ControlId::kProgressLine), "Sending firmware page  3  of  3");
    for (int page = 1; page <= 3; ++page) EXPECT_EQ(ProgressTextsFor(page, 3), 1);
    EXPECT_EQ(host.progress, (std::vector<std::pair<int, int>>{{1, 3}, {2, 3}, {3, 3}}));
    EXPECT_EQ(host.pumps, 3);
    EXPECT_EQ(host.repaints, 1);
    EXPECT_EQ(world.settings.writes, std::vector<std::string>{"Settings/ComPort=3"});
    EXPECT_EQ(host.Text(ControlId::kResultLine), "Pellacore AT Keyboard Wedge firmware successfully updated");
    ASSERT_EQ(host.boxes.size(), 1u);
    EXPECT_EQ(host.boxes[0].text, "The Pellacore AT Keyboard Wedge firmware has been successfully updated.     ");
    EXPECT_EQ(host.boxes[0].title, Expected::kCompleteTitle);
    EXPECT_EQ(host.boxes[0].icon, MessageIcon::Information);
    EXPECT_TRUE(Updated(dlg));
    EXPECT_EQ(loader.frames.size(), 3u);
    ExpectIdleWindow();
}

TEST_F(Transfer, RemembersThePortTheUpdateUsed)
{
    world.settings.values.erase("Settings/ComPort");
    FakeSerialDevice& com7 = world.serial.Attach(7);
    ScriptedBootLoader loader7(com7);
    OpenWindow();
    ChoosePort(7);
    dlg.OnBeginUpdate();
    RunUntilTransferEnds();
    EXPECT_EQ(world.settings.writes, std::vector<std::string>{"Settings/ComPort=7"});
    EXPECT_EQ(loader7.frames.size(), 3u);
    EXPECT_TRUE(device.written.empty());
}

TEST_F(Transfer, WholeWindowRepaintedForEveryFourthPageOnly)
{
    WriteFirmware(Firmware(9 * 512));
    UpdateOnCom3();
    EXPECT_EQ(host.pumps, 9);
    EXPECT_EQ(host.repaintedPages, (std::vector<int>{1, 5, 9}));
    EXPECT_EQ(host.Text(ControlId::kProgressLine), "Sending firmware page  9  of  9");
    EXPECT_EQ(host.boxes.at(0).title, Expected::kCompleteTitle);
}

TEST_F(Transfer, FourResendsThenAcceptedSendsThePageFiveTimesWithoutRewritingProgress)
{
    const std::string firmware = Firmware(3 * 512);
    loader.frameAnswers = {'!', 0x40, 0x40, 0x40, 0x40, '!'};
    UpdateOnCom3();

    ASSERT_EQ(loader.frames.size(), 3u + 4u);
    for (size_t send = 1; send <= 5; ++send) EXPECT_EQ(loader.frames[send], Frame(firmware, 1)) << send;
    EXPECT_EQ(loader.frames[6], Frame(firmware, 2));
    EXPECT_EQ(ProgressTextsFor(2, 3), 1);
    EXPECT_EQ(host.progress.size(), 3u);
    EXPECT_EQ(host.pumps, 3);
    EXPECT_EQ(host.boxes.at(0).title, Expected::kCompleteTitle);
    EXPECT_EQ(world.settings.writes, std::vector<std::string>{"Settings/ComPort=3"});
    ExpectIdleWindow();
}

TEST_F(Transfer, ImageOf1600BytesSendsThreePagesAndNotItsTail)
{
    const std::string image = Firmware(1600);
    OpenWindow();
    dlg.OnBeginUpdate();
    std::ofstream(ImagePath(), std::ios::binary) << image;   // the same file, other bytes
    RunUntilTransferEnds();

    ASSERT_EQ(loader.frames.size(), 3u);
    for (uint32_t k = 0; k < 3; ++k) EXPECT_EQ(loader.frames[k], Frame(image, k));
    EXPECT_EQ(loader.trailing, (std::vector<uint8_t>{0xFF, 0xFF, 0xFF, 0xFF}));
    EXPECT_EQ(host.Text(ControlId::kProgressLine), "Sending firmware page  3  of  3");
    EXPECT_EQ(host.boxes.at(0).title, Expected::kCompleteTitle);
    ExpectIdleWindow();
}

// ---- Failures of the exchange, one script each ----

struct FailureCase {
    const char* name;
    std::string versionReply;
    std::optional<uint8_t> ready;
    std::vector<int> frameAnswers;
    std::string firstLine;
    uint32_t boxAfterUnlockMs;   // when the failure box shows, counted from the first unlock byte
    size_t frames;               // frames the device received
};

void PrintTo(const FailureCase& c, std::ostream* os)
{
    *os << c.name;
}

class TransferFailure : public Transfer, public ::testing::WithParamInterface<FailureCase> {};

constexpr int kSilence = ScriptedBootLoader::kSilence;
const std::string kVersion = "PLZK-AT-1.10\r";

// What the window does with a failed exchange: the box with the failure's first line, the version
// line only for an accepted reply, the progress line once a page was begun, the window idle again.
// The exchange's own failure paths and their limits are the session's (its own tests); the rows here
// are one per first line and per state of the status lines.
const FailureCase kFailures[] = {
    {"VersionRejected", "PLZK-AT-1.10X\r", '!', {}, kInvalidVersion, 20, 0},
    {"VersionEmpty", "\r", '!', {}, kInvalidVersion, 20, 0},
    // 3000 ms counted from the end of the 20 ms pause after the unlock text.
    {"NoVersionAtAll", "", std::nullopt, {}, kNoResponse, 20 + 3000, 0},
    {"NoReadyByte", kVersion, std::nullopt, {}, kNoReady, 20 + 2000, 0},
    {"WrongReadyByte", kVersion, 'x', {}, kInvalidReady, 20, 0},
    // The checksum goes out 50 ms after the unlock ends plus 20; the answer is awaited 3000 ms more.
    {"SecondPageSilence", kVersion, '!', {'!', kSilence}, kNoResponse, 120 + 3000, 2},
    {"ResendsCountPerPage", kVersion, '!', {0x40, 0x40, 0x40, 0x40, '!', 0x40, '?'}, kInvalidReady, 70 + 6 * 50, 7},
};

TEST_P(TransferFailure, EndsWithTheFailureBoxAtTheLimitAndTheWindowRestored)
{
    const FailureCase& c = GetParam();
    loader.versionReply = c.versionReply;
    loader.readyByte = c.ready;
    loader.frameAnswers = c.frameAnswers;
    UpdateOnCom3();

    ExpectFailureBox(c.firstLine);
    ASSERT_EQ(boxAt.size(), 1u);
    EXPECT_EQ(boxAt[0] - UnlockTick(), c.boxAfterUnlockMs);
    EXPECT_EQ(loader.frames.size(), c.frames);
    EXPECT_TRUE(loader.trailing.empty());   // no end marker
    // Time-outs are slept through, not polled: one wait per silence.
    EXPECT_LE(device.waits, 2);
    // The version line shows an accepted reply only; the progress line the last page begun.
    EXPECT_EQ(host.Text(ControlId::kBootLoaderVersionLine),
              c.versionReply == kVersion ? "Boot loader version  =  PLZK-AT-1.10" : "");
    EXPECT_EQ(host.Text(ControlId::kProgressLine).empty(), c.frames == 0);
    ExpectIdleWindow();
}

INSTANTIATE_TEST_SUITE_P(Scripts, TransferFailure, ::testing::ValuesIn(kFailures),
                         [](const auto& info) { return std::string(info.param.name); });

// A limit is reached when the elapsed time is at least the limit: a byte that arrives then is late.
// The version reply is accepted 20 ms after the unlock text, so the ready limit ends at 2020 ms.
class ReadyLimit : public Transfer, public ::testing::WithParamInterface<uint32_t> {};

TEST_P(ReadyLimit, ByteBeforeTheLimitCountsAndAtTheLimitIsLate)
{
    const uint32_t readyAfterUnlockMs = GetParam();
    const bool inTime = readyAfterUnlockMs < 20 + 2000;
    loader.readyDelayMs = readyAfterUnlockMs;
    UpdateOnCom3();

    ASSERT_EQ(host.boxes.size(), 1u);
    if (inTime) {
        EXPECT_EQ(host.boxes[0].title, Expected::kCompleteTitle);
    } else {
        ExpectFailureBox(kNoReady);
        EXPECT_EQ(boxAt.at(0) - UnlockTick(), 20u + 2000u);
    }
}

INSTANTIATE_TEST_SUITE_P(Arrivals, ReadyLimit, ::testing::Values(20u + 1999u, 20u + 2000u));

// ---- Ends the exchange leaves to us ----

class ShortImage : public Transfer, public ::testing::WithParamInterface<size_t> {};

TEST_P(ShortImage, FailsAfterTheReadyByteBeforeAnyPage)
{
    if (!kOthersCanChangeAnOpenFile) GTEST_SKIP() << kOpenFilesAreLocked;
    OpenWindow();
    dlg.OnBeginUpdate();
    ASSERT_TRUE(dlg.State().updateArmed);
    std::ofstream(ImagePath(), std::ios::binary) << Firmware(GetParam());
    RunUntilTransferEnds();

    EXPECT_EQ(AfterPolls(), std::vector<uint8_t>(ScriptedBootLoader::kUnlock.begin(), ScriptedBootLoader::kUnlock.end()));
    ExpectFailureBox("The firmware file holds no firmware page.");
    EXPECT_EQ(host.pumps, 0);
    EXPECT_EQ(host.Text(ControlId::kProgressLine), "");
    ExpectIdleWindow();
}

INSTANTIATE_TEST_SUITE_P(Lengths, ShortImage, ::testing::Values(size_t{0}, size_t{100}, size_t{511}));

// A firmware file emptied after the window opened never reaches the device: Begin Update refuses it
// before any port is opened. (When the window opens, it is refused as an unusable firmware file.)
TEST_F(Transfer, EmptyFirmwareFileIsRefusedBeforeAnyPortIsOpened)
{
    OpenWindow();
    ASSERT_TRUE(host.boxes.empty());
    WriteFirmware("");
    dlg.OnBeginUpdate();

    ASSERT_EQ(host.boxes.size(), 1u);
    EXPECT_EQ(host.boxes[0].text, std::string("Unable to open the firmware hex file:     \n     ") + kFirmwareName + "     ");
    EXPECT_EQ(host.boxes[0].details.rfind("The firmware file is empty", 0), 0u) << host.boxes[0].details;
    EXPECT_FALSE(host.Enabled(ControlId::kBeginUpdate));
    EXPECT_FALSE(dlg.State().updateArmed);
    EXPECT_TRUE(world.serial.opens.empty());
    EXPECT_TRUE(device.written.empty());
    EXPECT_EQ(dlg.State().lastOutcome->end, UpdateEnd::FirmwareUnusable);
}

TEST_F(Transfer, FirmwareGoneAtTransferStartClosesAndReturnsThePortSendingNothing)
{
    CompanionHolds(3);
    OpenWindow();
    dlg.OnBeginUpdate();
    ASSERT_TRUE(dlg.State().updateArmed);
    std::filesystem::remove(programDir.File(kFirmwareName));
    RunUntilTransferEnds();

    EXPECT_EQ(device.written, std::vector<uint8_t>(2, 0xC0));
    ASSERT_EQ(host.boxes.size(), 1u);
    EXPECT_EQ(host.boxes[0].text.rfind("Unable to open the firmware hex file:", 0), 0u);
    EXPECT_EQ(host.Text(ControlId::kResultLine), "");
    EXPECT_EQ(CompanionNotices(), (std::vector<std::pair<uint64_t, int64_t>>{{1001, 3}, {1002, 3}}));
    EXPECT_TRUE(world.settings.writes.empty());
    ExpectIdleWindow();
}

TEST_F(Transfer, PageImageThatCannotBeOpenedShowsItsOwnBoxOnly)
{
    if (!kOthersCanChangeAnOpenFile) GTEST_SKIP() << kOpenFilesAreLocked;
    OpenWindow();
    dlg.OnBeginUpdate();
    std::filesystem::remove(ImagePath());
    RunUntilTransferEnds();

    ASSERT_EQ(host.boxes.size(), 1u);
    EXPECT_EQ(host.boxes[0].text, "Unable to open the temporary firmware file.               ");
    EXPECT_EQ(host.boxes[0].title, Expected::kErrorTitle);
    EXPECT_EQ(host.boxes[0].icon, MessageIcon::None);
    EXPECT_FALSE(host.boxes[0].details.empty());
    EXPECT_EQ(host.Text(ControlId::kResultLine), "");
    EXPECT_TRUE(loader.frames.empty());
    EXPECT_TRUE(world.settings.writes.empty());
    ExpectIdleWindow();
}

TEST_F(Transfer, ImageThatShrinksDuringTheTransferFailsInsteadOfSendingAShortPage)
{
    if (!kOthersCanChangeAnOpenFile) GTEST_SKIP() << kOpenFilesAreLocked;
    OpenWindow();
    dlg.OnBeginUpdate();
    auto play = device.onWrite;
    device.onWrite = [&, play](FakeSerialDevice& d, const std::vector<uint8_t>& bytes) {
        play(d, bytes);
        if (loader.frames.size() == 1 && std::filesystem::file_size(ImagePath()) > 512)
            std::filesystem::resize_file(ImagePath(), 512 + 100);
    };
    RunUntilTransferEnds();

    EXPECT_EQ(loader.frames.size(), 1u);
    EXPECT_TRUE(loader.trailing.empty());
    ExpectFailureBox("Unable to read the temporary firmware file.");
    ExpectIdleWindow();
}

class BorrowedPort : public Transfer, public ::testing::WithParamInterface<bool> {};

TEST_P(BorrowedPort, GoesBackToTheCompanionAtTheEndOfTheTransfer)
{
    const bool succeed = GetParam();
    CompanionHolds(3);
    if (!succeed) loader.frameAnswers = {'?'};
    UpdateOnCom3();

    ASSERT_EQ(host.boxes.size(), 1u);
    EXPECT_EQ(host.boxes[0].title, succeed ? Expected::kCompleteTitle : Expected::kErrorTitle);
    EXPECT_EQ(CompanionNotices(), (std::vector<std::pair<uint64_t, int64_t>>{{1001, 3}, {1002, 3}}));
    EXPECT_EQ(dlg.State().releasedPort, -1);
    ExpectIdleWindow();
}

INSTANTIATE_TEST_SUITE_P(Outcomes, BorrowedPort, ::testing::Values(true, false),
                         [](const auto& info) { return std::string(info.param ? "Success" : "Failure"); });

TEST_F(Transfer, StopRequestedBeforeTheUnlockSendsNothing)
{
    // Asked once the polls went out, so the update has begun and the transfer is next.
    host.stopRequested = [this] { return !device.written.empty(); };
    UpdateOnCom3();
    EXPECT_EQ(device.written, std::vector<uint8_t>(2, 0xC0));
    ExpectFailureBox(Expected::kUpdateInterruptedLine);
    ExpectIdleWindow();
}

TEST_F(Transfer, StopRequestedDuringThePagesEndsAfterTheAnsweredPage)
{
    host.stopRequested = [this] { return loader.frames.size() >= 2; };
    UpdateOnCom3();
    EXPECT_EQ(loader.frames.size(), 2u);
    EXPECT_TRUE(loader.trailing.empty());
    ExpectFailureBox(Expected::kUpdateInterruptedLine);
    EXPECT_EQ(host.Text(ControlId::kProgressLine), "Sending firmware page  2  of  3");
    ExpectIdleWindow();
}

TEST_F(Transfer, StopAfterTheLastPageStillFinishes)
{
    host.stopRequested = [this] { return loader.frames.size() >= 3; };
    UpdateOnCom3();
    EXPECT_EQ(loader.trailing, (std::vector<uint8_t>{0xFF, 0xFF, 0xFF, 0xFF}));
    EXPECT_EQ(host.boxes.at(0).title, Expected::kCompleteTitle);
}

}  // namespace

namespace {

// Unplugged in the middle of the pages: the next frame's writes fail and the wait for its answer
// ends at once, with the reason in the box's details.
TEST_F(Transfer, AHangUpMidPageEndsAtOnceWithTheReasonInTheDetails)
{
    OpenWindow();
    dlg.OnBeginUpdate();
    auto play = device.onWrite;
    device.onWrite = [&, play](FakeSerialDevice& d, const std::vector<uint8_t>& bytes) {
        if (loader.frames.size() == 1 && loader.trailing.empty() && !d.hungUp)
            d.HangUp({5, "The line hung up (/dev/ttyUSB0)", "The device was unplugged or switched off."});
        if (!d.hungUp) play(d, bytes);
    };
    RunUntilTransferEnds();

    ExpectFailureBox(kNoResponse);
    EXPECT_EQ(host.boxes[0].details, "The line hung up (/dev/ttyUSB0)\n\nThe device was unplugged or switched off.");
    // The second frame's own pauses, then the box: no answer time-out.
    ASSERT_EQ(boxAt.size(), 1u);
    EXPECT_EQ(boxAt[0] - device.hungUpAt, 50u);
    EXPECT_EQ(host.Text(ControlId::kProgressLine), "Sending firmware page  2  of  3");
    ExpectIdleWindow();
}

}  // namespace
