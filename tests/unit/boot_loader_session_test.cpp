// The exchange with the boot loader on its own: a scripted device in fake time, a page image on
// disk, no window and no host. Every end of the exchange is one row of the table.
#include "tests/support/SystemFileSystem.h"
#include "protocol/BootLoader.h"
#include "protocol/BootLoaderSession.h"
#include "tests/support/FakeClock.h"
#include "tests/support/FakeSerial.h"
#include "tests/support/RecordingObserver.h"
#include "tests/support/ScriptedBootLoader.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace {

constexpr int kPort = 3;
constexpr uint32_t kPages = 3;
constexpr int kSilence = ScriptedBootLoader::kSilence;
const std::string kVersion = "PLZK-AT-1.10\r";
const SystemError kUnplugged{5, "The line hung up (/dev/ttyUSB0)", "The device was unplugged or switched off."};

class RecordingSession : public SessionObserver {
public:
    std::vector<std::string> versions;
    std::vector<uint32_t> pagesStarted;
    std::vector<std::string> trace;   // TraceSummary of each event
    std::function<bool()> stop;
    void OnBootLoaderVersion(const std::string& reply) override { versions.push_back(reply); }
    void OnPageStarted(uint32_t page, uint32_t pageCount) override
    {
        EXPECT_EQ(pageCount, kPages);
        pagesStarted.push_back(page);
    }
    bool StopRequested() override { return stop && stop(); }
    void OnTrace(const TraceEvent& event) override { trace.push_back(TraceSummary(event)); }
};

struct SessionCase {
    const char* name;
    std::string versionReply;
    std::optional<uint8_t> ready;
    std::vector<int> frameAnswers;
    std::optional<size_t> hangUpAtFrame;   // the line hangs up in this frame (0-based; 3 is the end marker)
    TransferOutcome outcome;
    uint32_t pagesSent;
    uint32_t msAfterUnlock;                // when the session returned, from the unlock text
    std::vector<std::string> traceEnd;     // the last events traced (TraceSummary), the end in the last
    bool lineError = false;                // the result carries the line's failure
    uint32_t msAfterHangUp = 0;            // with lineError: the pauses that still ran after it
    // With hangUpAtFrame: the byte of the frame that the driver takes as the line hangs up; the
    // device sees none from it on.
    size_t hangUpAtByte = 0;
};

void PrintTo(const SessionCase& c, std::ostream* os)
{
    *os << c.name;
}

const std::string kUnlockTraced = "UnlockSent '~^%-PLZK-QX-207-3.45'";
const std::string kVersionTraced = "VersionReceived 'PLZK-AT-1.10\r'";
const std::string kEndMarkerTraced = "EndMarkerSent '\xFF\xFF\xFF\xFF'";

// Frames begin 20 ms after the unlock and take 50 ms each (20 + 10 + 20 of pauses); an answer is
// awaited 3000 ms from the end of its frame.
const SessionCase kCases[] = {
    {"AllPagesAccepted", kVersion, '!', {}, std::nullopt, TransferOutcome::Completed, 3, 20 + 3 * 50 + 20,
     {"PageSent p3/3 #1", "PageAccepted p3/3 #1 '!'", kEndMarkerTraced}},
    {"Version11Characters", "PLZK-AT-1.1\r", '!', {}, std::nullopt, TransferOutcome::InvalidVersion, 0, 20,
     {kUnlockTraced, "VersionRejected Version 'PLZK-AT-1.1\r'"}},
    {"Version12CharactersOneWrong", "PLZK-AT-1.1O\r", '!', {}, std::nullopt, TransferOutcome::InvalidVersion, 0, 20,
     {kUnlockTraced, "VersionRejected Version 'PLZK-AT-1.1O\r'"}},
    {"Version13Characters", "PLZK-AT-1.10X\r", '!', {}, std::nullopt, TransferOutcome::InvalidVersion, 0, 20,
     {kUnlockTraced, "VersionRejected Version 'PLZK-AT-1.10X\r'"}},
    {"VersionWithoutCarriageReturn", "PLZK-AT-1.10", '!', {}, std::nullopt, TransferOutcome::NoResponse, 0, 20 + 3000,
     // The ready byte came after it, as part of the reply.
     {kUnlockTraced, "TimedOut Version 3000ms 'PLZK-AT-1.10!'"}},
    {"Silence", "", std::nullopt, {}, std::nullopt, TransferOutcome::NoResponse, 0, 20 + 3000,
     {kUnlockTraced, "TimedOut Version 3000ms"}},
    {"NoReadyByte", kVersion, std::nullopt, {}, std::nullopt, TransferOutcome::NoReadyResponse, 0, 20 + 2000,
     {kUnlockTraced, kVersionTraced, "TimedOut Ready 2000ms"}},
    {"WrongReadyByte", kVersion, 'x', {}, std::nullopt, TransferOutcome::InvalidReadyResponse, 0, 20,
     {kVersionTraced, "UnexpectedByte Ready 'x'"}},
    {"FiveResendRequests", kVersion, '!', {0x40, 0x40, 0x40, 0x40, 0x40}, std::nullopt,
     TransferOutcome::InvalidReadyResponse, 0, 20 + 5 * 50,
     {"PageSent p1/3 #5", "ResendRequested p1/3 #5 '@'", "TooManyResends PageAnswer p1/3 #5"}},
    {"FourResendsThenAccepted", kVersion, '!', {0x40, 0x40, 0x40, 0x40, '!'}, std::nullopt, TransferOutcome::Completed,
     3, 20 + 7 * 50 + 20, {"PageSent p3/3 #1", "PageAccepted p3/3 #1 '!'", kEndMarkerTraced}},
    {"QuestionMark", kVersion, '!', {'!', '?'}, std::nullopt, TransferOutcome::InvalidReadyResponse, 1, 20 + 2 * 50,
     {"PageAccepted p1/3 #1 '!'", "PageSent p2/3 #1", "UnexpectedByte PageAnswer p2/3 #1 '?'"}},
    {"PageSilence", kVersion, '!', {'!', kSilence}, std::nullopt, TransferOutcome::NoResponse, 1, 20 + 2 * 50 + 3000,
     {"PageSent p2/3 #1", "TimedOut PageAnswer p2/3 #1 3000ms"}},
    // The second frame goes into a dead line: its pauses run, then the wait ends at once, with why.
    {"HangUpMidPage", kVersion, '!', {}, 1, TransferOutcome::NoResponse, 1, 20 + 2 * 50,
     {"PageSent p2/3 #1", "LineFailed PageAnswer p2/3 #1"}, true, 50},
    // Every page was accepted, but the end marker went into a dead line: no success.
    {"HangUpInTheEndMarker", kVersion, '!', {}, 3, TransferOutcome::NoResponse, 3, 20 + 3 * 50 + 20,
     {"PageAccepted p3/3 #1 '!'", kEndMarkerTraced, "LineFailed EndMarker"}, true, 20},
    // The driver took the whole end marker before the line hung up, so no write failed: the line is
    // looked at after the marker's pause, and the device that never saw the marker is no success.
    {"HangUpAsTheEndMarkerGoesOut", kVersion, '!', {}, 3, TransferOutcome::NoResponse, 3, 20 + 3 * 50 + 20,
     {"PageAccepted p3/3 #1 '!'", kEndMarkerTraced, "LineFailed EndMarker"}, true, 20, 3},
};

// A scripted boot loader on an open fake line, and a page image of kPages pages.
struct SessionRig {
    SessionRig()
    {
        std::string image(kPages * 512, '\0');
        for (size_t i = 0; i < image.size(); ++i) image[i] = static_cast<char>(i * 13 + i / 512);
        dir.Write("Hex.tmp", image);
        channel.Open(kPort, 57600, 'N', 8, 1);
    }

    PageImageOpener OpenImage()
    {
        return [this](SystemError& error) { return files.OpenExclusive(dir.File("Hex.tmp"), FileMode::ReadWrite, error); };
    }

    FakeClock clock;
    FakeSerialDriver driver{clock};
    FakeSerialDevice& device = driver.Attach(kPort);
    ScriptedBootLoader loader{device};
    CRS232 channel{driver};
    SystemFileSystem files;
    TempDir dir;
    RecordingSession observer;
};

class Session : public ::testing::TestWithParam<SessionCase>, public SessionRig {};

TEST_P(Session, EndsAsTheDeviceAnswers)
{
    const SessionCase& c = GetParam();
    loader.versionReply = c.versionReply;
    loader.readyByte = c.ready;
    loader.frameAnswers = c.frameAnswers;
    if (c.hangUpAtFrame) {
        auto play = device.onWrite;
        device.onWrite = [&, play](FakeSerialDevice& d, const std::vector<uint8_t>& bytes) {
            if (loader.unlocked && loader.frames.size() == *c.hangUpAtFrame &&
                loader.trailing.size() == c.hangUpAtByte && !d.hungUp)
                d.HangUp(kUnplugged);
            if (!d.hungUp) play(d, bytes);
        };
    }

    uint32_t unlockAt = 0;
    auto script = device.onWrite;
    device.onWrite = [&, script](FakeSerialDevice& d, const std::vector<uint8_t>& bytes) {
        if (!loader.unlocked && bytes.size() == ScriptedBootLoader::kUnlock.size()) unlockAt = clock.Now();
        script(d, bytes);
    };

    const TransferResult result = RunBootLoaderSession(channel, clock, OpenImage(), observer);

    EXPECT_EQ(static_cast<int>(result.outcome), static_cast<int>(c.outcome));
    EXPECT_EQ(result.pagesSent, c.pagesSent);
    EXPECT_EQ(clock.Now() - unlockAt, c.msAfterUnlock);
    const bool versionAccepted = c.versionReply == kVersion;
    EXPECT_EQ(result.bootLoaderVersion, versionAccepted ? "PLZK-AT-1.10" : "");
    EXPECT_EQ(observer.versions.size(), versionAccepted ? 1u : 0u);
    EXPECT_EQ(result.pageCount, versionAccepted && c.ready == '!' ? kPages : 0u);
    // Every page is told once, resends are not.
    std::vector<uint32_t> told;
    for (uint32_t page = 1; page <= std::min(c.pagesSent + 1, result.pageCount); ++page) told.push_back(page);
    EXPECT_EQ(observer.pagesStarted, told);
    if (c.lineError) {
        EXPECT_EQ(result.error.reason, kUnplugged.reason);
        EXPECT_EQ(result.error.hint, kUnplugged.hint);
        EXPECT_EQ(clock.Now() - device.hungUpAt, c.msAfterHangUp) << "only the pauses under way after the hang-up";
    } else {
        EXPECT_FALSE(result.error.Failed()) << result.error.Details();
    }
    // The end marker reached the device only after a completed exchange; the channel is the
    // caller's to close.
    EXPECT_EQ(loader.trailing == std::vector<uint8_t>(4, 0xFF), c.outcome == TransferOutcome::Completed);
    EXPECT_TRUE(channel.IsOpen());

    // The trace begins with the unlock text and ends with what ended the exchange.
    ASSERT_GE(observer.trace.size(), c.traceEnd.size());
    EXPECT_EQ(observer.trace.front(), kUnlockTraced);
    EXPECT_EQ(std::vector<std::string>(observer.trace.end() - static_cast<std::ptrdiff_t>(c.traceEnd.size()),
                                       observer.trace.end()),
              c.traceEnd);
}

INSTANTIATE_TEST_SUITE_P(Answers, Session, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The process stopped in the wait for an answer (SIGSTOP, SIGCONT later) wakes past the limit: what
// was queued by then is read, and a wake with nothing queued is a time-out at once, not a new wait.
TEST(SessionLateWake, ReadsWhatWasQueuedBeforeCallingItATimeOut)
{
    constexpr uint32_t kStoppedMs = 4000;
    struct Case {
        const char* name;
        uint32_t answerDelayMs;   // the answer to page 2, from the start of its wait
        TransferOutcome outcome;
        std::string traced;       // the last event
    };
    const Case cases[] = {
        {"answer queued while stopped", 100, TransferOutcome::Completed, kEndMarkerTraced},
        {"answer after the wake", kStoppedMs + 1000, TransferOutcome::NoResponse,
         "TimedOut PageAnswer p2/3 #1 " + std::to_string(kStoppedMs) + "ms"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SessionRig rig;
        rig.loader.frameAnswers = {'!', kSilence};
        auto script = rig.device.onWrite;
        bool stopped = false;
        rig.device.onWrite = [&, script](FakeSerialDevice& d, const std::vector<uint8_t>& bytes) {
            script(d, bytes);
            if (rig.loader.frames.size() == 2 && !stopped) {
                stopped = true;
                d.Deliver({'!'}, c.answerDelayMs + BootLoader::kAfterChecksumWaitMs);
                d.stopInNextWaitMs = kStoppedMs;
            }
        };

        const TransferResult result = RunBootLoaderSession(rig.channel, rig.clock, rig.OpenImage(), rig.observer);

        EXPECT_EQ(static_cast<int>(result.outcome), static_cast<int>(c.outcome));
        ASSERT_FALSE(rig.observer.trace.empty());
        EXPECT_EQ(rig.observer.trace.back(), c.traced);
        EXPECT_EQ(rig.device.stopInNextWaitMs, 0u) << "the answer was waited for";
    }
}

// Every step in the order of the line, a resend told as a second send of the same page, and a stop
// asked for between two frames naming the page that was not sent.
TEST(SessionTrace, TellsEveryStepInOrderUpToAStop)
{
    SessionRig rig;
    rig.loader.frameAnswers = {0x40, '!', '!'};
    rig.observer.stop = [&] { return rig.loader.frames.size() == 3; };

    const TransferResult result = RunBootLoaderSession(rig.channel, rig.clock, rig.OpenImage(), rig.observer);

    EXPECT_EQ(static_cast<int>(result.outcome), static_cast<int>(TransferOutcome::Interrupted));
    const std::vector<std::string> expected = {
        kUnlockTraced,
        kVersionTraced,
        "ReadyReceived '!'",
        "PageSent p1/3 #1",
        "ResendRequested p1/3 #1 '@'",
        "PageSent p1/3 #2",
        "PageAccepted p1/3 #2 '!'",
        "PageSent p2/3 #1",
        "PageAccepted p2/3 #1 '!'",
        "Stopped p3/3",
    };
    EXPECT_EQ(rig.observer.trace, expected);
}

TEST(SessionImage, AnImageThatCannotBeOpenedOrHoldsNoWholePageEndsBeforeAnyFrame)
{
    struct Case {
        const char* name;
        std::optional<size_t> imageBytes;   // nothing: no image at all
        TransferOutcome outcome;
    };
    const Case cases[] = {
        {"missing", std::nullopt, TransferOutcome::ImageUnopenable},
        {"empty", 0, TransferOutcome::NoWholePage},
        {"511 bytes", 511, TransferOutcome::NoWholePage},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeClock clock;
        FakeSerialDriver driver{clock};
        FakeSerialDevice& device = driver.Attach(kPort);
        ScriptedBootLoader loader{device};
        CRS232 channel{driver};
        channel.Open(kPort, 57600, 'N', 8, 1);
        SystemFileSystem files;
        TempDir dir;
        if (c.imageBytes) dir.Write("Hex.tmp", std::string(*c.imageBytes, 'x'));
        RecordingSession observer;

        const PageImageOpener openImage = [&](SystemError& error) {
            return files.OpenExclusive(dir.File("Hex.tmp"), FileMode::ReadWrite, error);
        };
        const TransferResult result = RunBootLoaderSession(channel, clock, openImage, observer);
        EXPECT_EQ(static_cast<int>(result.outcome), static_cast<int>(c.outcome));
        EXPECT_EQ(result.error.Failed(), !c.imageBytes) << "an unopenable image says why";
        EXPECT_TRUE(loader.frames.empty());
        EXPECT_TRUE(loader.trailing.empty());
    }
}

}  // namespace
