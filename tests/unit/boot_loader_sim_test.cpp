// The simulated boot loader without a line: its frame checks, its state machine and its fault
// options, byte by byte.
#include "sim/BootFrame.h"
#include "sim/BootLoaderModel.h"
#include "sim/SimOptions.h"
#include "tests/support/ExpectedTexts.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

// Copies the characters of a string into bytes one for one, with no terminator added, so the texts
// can be compared with what the model sent.
Bytes Text(const std::string& text) { return Bytes(text.begin(), text.end()); }

// Fills a page with a pattern that depends on the page number, so a page stored in the wrong slot
// shows up in Image(). For example, page 1 starts 14, 21, 28, since 0*7 + 13 + 1 = 14.
Bytes PageData(uint32_t page)
{
    Bytes data(BootFrame::kPageBytes);
    // The value is cut to its low 8 bits, so the pattern wraps rather than overflowing.
    for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<uint8_t>(i * 7 + page * 13 + 1);
    return data;
}

// A page of zeros but for one byte.
Bytes OnlyByte(size_t at, uint8_t value)
{
    // Used to check that the checksum counts the byte at each end of the page.
    Bytes data(512, 0x00);
    data[at] = value;
    return data;
}

// The address, the page and its checksum: the sum of all 512 data bytes, modulo 256.
Bytes FrameWithChecksum(uint32_t address, const Bytes& data, uint8_t checksum)
{
    // The address goes first, most significant byte first. For example, 0x600 becomes 00 00 06 00.
    // The frame is these 4 bytes, then the data, then 1 checksum byte.
    Bytes frame{static_cast<uint8_t>(address >> 24), static_cast<uint8_t>(address >> 16),
                static_cast<uint8_t>(address >> 8), static_cast<uint8_t>(address)};
    frame.insert(frame.end(), data.begin(), data.end());
    frame.push_back(checksum);
    return frame;
}

Bytes Frame(uint32_t address, const Bytes& data, int checksumOffset = 0)
{
    // The sum is kept in an unsigned int, so 512 bytes of 0xFF (130560) cannot overflow it. Only
    // the cast below cuts it to a byte.
    unsigned sum = 0;
    for (const uint8_t b : data) sum += b;
    // A negative offset turns into a large unsigned value, but after the cut to uint8_t it still
    // acts as a subtraction modulo 256. For example, a sum of 0x00 with an offset of -1 gives
    // 0xFF.
    return FrameWithChecksum(address, data, static_cast<uint8_t>(sum + static_cast<unsigned>(checksumOffset)));
}

// Each page sits 512 bytes past the last, so page 3 goes at 0x600 and page 2 at 0x400.
Bytes PageFrame(uint32_t page) { return Frame(page * 512, PageData(page)); }

const Bytes kUnlock = Text(Expected::kUnlockText);
// Four 0xFF bytes end the image instead of another frame's address.
const Bytes kEndMarker{0xFF, 0xFF, 0xFF, 0xFF};

TEST(BootFrameCheck, JudgesAddressAndChecksum)
{
    const Bytes zeros(512, 0x00);
    // 512 * 255 = 130560 = 0x1FE00, whose low byte is 0. This case would fail if the checksum were
    // not taken modulo 256.
    const Bytes ones(512, 0xFF);   // 512 * 255 wraps to a sum of 0
    struct Case {
        const char* name;
        Bytes frame;
        uint32_t expectedPage;
        BootFrame::Verdict verdict;
    } cases[] = {
        {"first page", PageFrame(0), 0, BootFrame::Verdict::Good},
        {"page 3 at 0x600", PageFrame(3), 3, BootFrame::Verdict::Good},
        {"page of 0xFF bytes, sum 0", Frame(0x200, ones), 1, BootFrame::Verdict::Good},
        {"page of zeros", Frame(0x400, zeros), 2, BootFrame::Verdict::Good},
        // Every data byte counts, the first and the last included.
        {"only the first byte set", FrameWithChecksum(0x200, OnlyByte(0, 0x37), 0x37), 1, BootFrame::Verdict::Good},
        {"only the last byte set", FrameWithChecksum(0x200, OnlyByte(511, 0x37), 0x37), 1, BootFrame::Verdict::Good},
        {"the first byte left out of the sum", FrameWithChecksum(0x200, OnlyByte(0, 0x37), 0x00), 1,
         BootFrame::Verdict::BadChecksum},
        {"the last byte left out of the sum", FrameWithChecksum(0x200, OnlyByte(511, 0x37), 0x00), 1,
         BootFrame::Verdict::BadChecksum},
        {"sum 0x1FE of two bytes kept to its low byte", FrameWithChecksum(0x200, [] {
             // Two 0xFF bytes add up to 0x1FE, and only the low byte 0xFE is expected as the
             // checksum.
             Bytes data = OnlyByte(0, 0xFF);
             data[1] = 0xFF;
             return data;
         }(), 0xFE), 1, BootFrame::Verdict::Good},
        {"address of the next page", PageFrame(3), 2, BootFrame::Verdict::WrongAddress},
        {"address of the last page again", PageFrame(1), 2, BootFrame::Verdict::WrongAddress},
        {"address inside a page", Frame(0x401, PageData(2)), 2, BootFrame::Verdict::WrongAddress},
        {"address byte order reversed", Frame(0x00040000, PageData(2)), 2, BootFrame::Verdict::WrongAddress},
        {"checksum one too high", Frame(0x200, PageData(1), 1), 1, BootFrame::Verdict::BadChecksum},
        {"checksum one too low", Frame(0x200, PageData(1), -1), 1, BootFrame::Verdict::BadChecksum},
    };
    for (const auto& c : cases) {
        // The size is checked first because CheckFrame gets only a pointer and reads a whole frame
        // from it.
        ASSERT_EQ(c.frame.size(), BootFrame::kFrameBytes) << c.name;
        EXPECT_EQ(BootFrame::CheckFrame(c.frame.data(), c.expectedPage), c.verdict) << c.name;
    }

    // 0x12345 * 512 = 0x2468A00 still fits in 32 bits, so all four address bytes are decoded, high
    // byte first.
    EXPECT_EQ(BootFrame::FrameAddress(PageFrame(0x12345).data()), 0x12345u * 512);
    EXPECT_TRUE(BootFrame::IsEndMarker(kEndMarker.data()));
    // Only the last byte differs, so every byte of the marker must be compared.
    const Bytes almost{0xFF, 0xFF, 0xFF, 0xFE};
    EXPECT_FALSE(BootFrame::IsEndMarker(almost.data()));
}

// A boot loader and everything it said and logged.
class BootLoader {
public:
    // Wraps the model so a test can feed it whole buffers and still see its output byte by byte.
    explicit BootLoader(DeviceBehaviour behaviour = {}) : model(std::move(behaviour)) {}

    // Feeds bytes; returns what the boot loader sent in answer.
    Bytes Feed(const Bytes& bytes)
    {
        Bytes sent;
        // A fresh ModelOutput is used for each byte, so what the model sends is added in the order
        // the bytes came in.
        for (uint8_t byte : bytes) {
            ModelOutput out;
            model.Receive(byte, out);
            Collect(out, sent);
        }
        return sent;
    }
    void PressReset()
    {
        ModelOutput out;
        model.PressReset(out);
        Bytes ignored;
        Collect(out, ignored);
    }
    // Polls until the reset answer, then unlocks; returns the reply to the unlock text.
    Bytes Unlock()
    {
        // Polls with 0xC0 until a "reset 0xD0" event has been counted, giving up after 100 polls.
        // The unlock text is sent either way, so a device that never answers a poll still gets it.
        for (int i = 0; i < 100 && state.resets == 0; ++i) Feed({0xC0});
        return Feed(kUnlock);
    }

    // State builds up over every Feed and PressReset. hangUp and imageComplete stay true once any
    // output has set them.
    struct State {
        int resets = 0;
        bool hangUp = false;
        bool imageComplete = false;
        std::vector<std::string> events;
    } state;
    BootLoaderModel model;

private:
    void Collect(const ModelOutput& out, Bytes& sent)
    {
        sent.insert(sent.end(), out.send.begin(), out.send.end());
        for (const auto& event : out.events) {
            state.events.push_back(event);
            // Resets are counted from the event text, and Unlock depends on this count.
            if (event == "reset 0xD0") ++state.resets;
        }
        state.hangUp |= out.hangUp;
        state.imageComplete |= out.imageComplete;
    }
};

TEST(BootLoaderModel, WholeUpdateStoresEveryPageAndEndsAtTheMarker)
{
    BootLoader device;
    EXPECT_EQ(device.Feed({0xC0}), Bytes{});
    // The stray byte is logged as its own event but does not restart the count, so the next poll
    // is still the third.
    EXPECT_EQ(device.Feed({0x00, 0xC0}), Bytes{});          // a stray byte is no poll
    EXPECT_EQ(device.Feed({0xC0}), Bytes{0xD0});             // the third poll
    // After the first answer, every further poll is answered too. The events log this as a second
    // reset.
    EXPECT_EQ(device.Feed({0xC0}), Bytes{0xD0});             // the poll sent in the same tick
    EXPECT_EQ(device.Feed(kUnlock), Text("PLZK-AT-1.10\r!"));
    EXPECT_EQ(device.Feed(PageFrame(0)), Bytes{'!'});
    EXPECT_EQ(device.Feed(PageFrame(1)), Bytes{'!'});
    EXPECT_FALSE(device.state.imageComplete);
    EXPECT_EQ(device.Feed(kEndMarker), Bytes{});
    EXPECT_TRUE(device.state.imageComplete);

    // Image() is expected to hold the accepted pages back to back, in page order.
    Bytes expected = PageData(0);
    const Bytes second = PageData(1);
    expected.insert(expected.end(), second.begin(), second.end());
    EXPECT_EQ(device.model.Image(), expected);
    EXPECT_EQ(device.state.events,
              (std::vector<std::string>{"poll", "stray 0x00", "poll", "poll", "reset 0xD0", "poll",
                                        "reset 0xD0", "unlock ok", "version sent: PLZK-AT-1.10",
                                        "ready sent: 0x21", "page 0 ok", "page 1 ok", "end marker"}));
}

TEST(BootLoaderModel, UnlockTextIsRecognisedAmongOtherBytes)
{
    BootLoader device;
    device.Feed({0xC0, 0xC0, 0xC0});
    Bytes noisy = Text("~^%-PLZK");
    noisy.insert(noisy.end(), kUnlock.begin(), kUnlock.end());
    // The unlock text without its last byte gets no reply. The noise on the next line must not
    // leave the model stuck halfway through a match.
    EXPECT_EQ(device.Feed(Bytes(kUnlock.begin(), kUnlock.end() - 1)), Bytes{});
    EXPECT_EQ(device.Feed(noisy), Text("PLZK-AT-1.10\r!"));
}

TEST(BootLoaderModel, ResetAndVersionFaultsChangeWhatIsSent)
{
    struct Case {
        const char* name;
        // A plain function pointer is enough, since each case uses a lambda that captures nothing.
        void (*change)(DeviceBehaviour&);
        Bytes resetAnswer;
        Bytes unlockReply;
    } cases[] = {
        {"healthy", [](DeviceBehaviour&) {}, {0xD0}, Text("PLZK-AT-1.10\r!")},
        {"noise before and bytes after 0xD0",
         [](DeviceBehaviour& d) { d.noiseBeforeReset = {0x00, 0xFF, 0xC0}; d.afterReset = {0x55, 0xAA}; },
         {0x00, 0xFF, 0xC0, 0xD0, 0x55, 0xAA}, Text("PLZK-AT-1.10\r!")},
        {"13-character version", [](DeviceBehaviour& d) { d.version = "PLZK-AT-1.10X"; }, {0xD0},
         Text("PLZK-AT-1.10X\r!")},
        {"no carriage return", [](DeviceBehaviour& d) { d.sendCarriageReturn = false; }, {0xD0},
         Text("PLZK-AT-1.10!")},
        {"no ready byte", [](DeviceBehaviour& d) { d.sendReady = false; }, {0xD0}, Text("PLZK-AT-1.10\r")},
        {"wrong ready byte", [](DeviceBehaviour& d) { d.readyByte = '?'; }, {0xD0}, Text("PLZK-AT-1.10\r?")},
    };
    for (const auto& c : cases) {
        DeviceBehaviour behaviour;
        // With one poll needed, the first 0xC0 of every case already shows the reset answer with
        // its noise.
        behaviour.pollsBeforeReset = 1;
        c.change(behaviour);
        BootLoader device(behaviour);
        EXPECT_EQ(device.Feed({0xC0}), c.resetAnswer) << c.name;
        EXPECT_EQ(device.Feed(kUnlock), c.unlockReply) << c.name;
    }
}

TEST(BootLoaderModel, WaitForResetAnswersOnlyThePollAfterTheButton)
{
    DeviceBehaviour behaviour;
    behaviour.waitForResetPress = true;
    BootLoader device(behaviour);
    // While the model waits for the button, ten polls get no answer at all.
    EXPECT_EQ(device.Feed(Bytes(10, 0xC0)), Bytes{});
    device.PressReset();
    EXPECT_EQ(device.Feed({0xC0}), Bytes{0xD0});
}

TEST(BootLoaderModel, BadFramesAndResendFaultsAskForTheSamePageAgain)
{
    DeviceBehaviour behaviour;
    // Page 1 is asked for twice more even when it arrives good.
    behaviour.resends[1] = 2;
    BootLoader device(behaviour);
    device.Unlock();

    EXPECT_EQ(device.Feed(Frame(0, PageData(0), 1)), Bytes{0x40});   // bad checksum
    // The address check comes before any page is stored. The event names the page that is due and
    // the address that came in.
    EXPECT_EQ(device.Feed(PageFrame(1)), Bytes{0x40});               // page 0 is due, not page 1
    EXPECT_EQ(device.Feed(PageFrame(0)), Bytes{'!'});
    EXPECT_EQ(device.Feed(PageFrame(1)), Bytes{0x40});               // asked resend 1 of 2
    EXPECT_EQ(device.Feed(PageFrame(1)), Bytes{0x40});               // asked resend 2 of 2
    EXPECT_EQ(device.Feed(PageFrame(1)), Bytes{'!'});
    device.Feed(kEndMarker);

    EXPECT_EQ(device.model.Image().size(), 2 * BootFrame::kPageBytes);
    // Only the copy accepted in the end is kept for page 1, not the copies that were refused.
    EXPECT_EQ(Bytes(device.model.Image().begin() + 512, device.model.Image().end()), PageData(1));
    EXPECT_NE(std::find(device.state.events.begin(), device.state.events.end(), "page 0 checksum bad: resend"),
              device.state.events.end());
    EXPECT_NE(std::find(device.state.events.begin(), device.state.events.end(),
                        "page 0 address 0x00000200 bad: resend"),
              device.state.events.end());
}

TEST(BootLoaderModel, WrongAnswerSilenceAndHangUpFaults)
{
    {
        DeviceBehaviour behaviour;
        // The wrong answer for page 1 also keeps that page out of the image.
        behaviour.answers[1] = '?';
        BootLoader device(behaviour);
        device.Unlock();
        EXPECT_EQ(device.Feed(PageFrame(0)), Bytes{'!'});
        EXPECT_EQ(device.Feed(PageFrame(1)), Bytes{'?'});
        EXPECT_EQ(device.model.Image().size(), 512u);   // a page answered wrongly is not stored
    }
    {
        DeviceBehaviour behaviour;
        // After page 0 has been answered the model says nothing more, not even to polls, until
        // PressReset.
        behaviour.silentAfter = 0;
        BootLoader device(behaviour);
        device.Unlock();
        EXPECT_EQ(device.Feed(PageFrame(0)), Bytes{'!'});
        EXPECT_EQ(device.Feed(PageFrame(1)), Bytes{});
        EXPECT_EQ(device.Feed(Bytes(3, 0xC0)), Bytes{});   // silent to polls too
        device.PressReset();                                // until the reset button
        EXPECT_EQ(device.Feed({0xC0}), Bytes{0xD0});
    }
    {
        DeviceBehaviour behaviour;
        // The hang-up is reported only with the next byte, after the answer to page 1 has gone
        // out.
        behaviour.hangUpAfter = 1;
        BootLoader device(behaviour);
        device.Unlock();
        device.Feed(PageFrame(0));
        EXPECT_EQ(device.Feed(PageFrame(1)), Bytes{'!'});
        EXPECT_FALSE(device.state.hangUp);                  // the answer is still on its way
        device.Feed({0x00});                                // the next frame starts: it was taken
        EXPECT_TRUE(device.state.hangUp);
        EXPECT_FALSE(device.state.imageComplete);
    }
}

TEST(BootLoaderModel, PollWhereAFrameWouldStartRestartsTheBootLoader)
{
    BootLoader device;
    device.Unlock();
    EXPECT_EQ(device.Feed(PageFrame(0)), Bytes{'!'});
    // Inside a frame 0xC0 is page data.
    Bytes withC0 = PageData(1);
    withC0[0] = 0xC0;
    // A 0xC0 inside a frame is taken as data, so this page is accepted.
    EXPECT_EQ(device.Feed(Frame(0x200, withC0)), Bytes{'!'});
    // At a frame boundary it is the poll of an updater that started again.
    EXPECT_EQ(device.Feed({0xC0}), Bytes{0xD0});
    EXPECT_EQ(device.Feed(kUnlock), Text("PLZK-AT-1.10\r!"));
    EXPECT_EQ(device.Feed(PageFrame(0)), Bytes{'!'});
    device.Feed(kEndMarker);
    // The restart drops the pages stored before it, so only the page sent afterwards is left.
    EXPECT_EQ(device.model.Image(), PageData(0));
}

TEST(BootLoaderOptions, ParsesFaultsAndRejectsMalformedValues)
{
    std::string error;
    // Values come in several forms: bare hex (3F), hex with 0x (0x3f), lists split by spaces or
    // commas, packed hex (55AA), and lower-case com7.
    const char* good[] = {"sim", "--polls", "5", "--resend", "2:4", "--answer", "3:3F", "--ready-byte", "0x3f",
                          "--noise-before-reset", "00 ff,0xC0", "--after-reset", "55AA", "--hangup-after",
                          "2", "--attach", "com7", "--config-dir", "/tmp/x", "--no-pacing", "--no-cr"};
    // argc includes the program name "sim", just as argv does.
    const auto options = ParseSimOptions(std::size(good), good, error);
    ASSERT_TRUE(options) << error;
    EXPECT_EQ(options->device.pollsBeforeReset, 5);
    EXPECT_EQ(options->device.resends.at(2), 4);
    EXPECT_EQ(options->device.answers.at(3), 0x3F);
    EXPECT_EQ(options->device.readyByte, 0x3F);
    EXPECT_EQ(options->device.noiseBeforeReset, (Bytes{0x00, 0xFF, 0xC0}));
    EXPECT_EQ(options->device.afterReset, (Bytes{0x55, 0xAA}));
    EXPECT_EQ(options->device.hangUpAfter, 2u);
    EXPECT_EQ(options->attachPort, 7);
    // A slash is added to the end of the config directory.
    EXPECT_EQ(options->configDir, "/tmp/x/");
    EXPECT_FALSE(options->pacing);
    EXPECT_FALSE(options->device.sendCarriageReturn);

    // Each case is refused for one reason: a zero poll count, a missing value, a resend with no
    // colon, an answer of 0x100, a port of COM101 or one named tty7, an odd number of hex digits,
    // a bad hex digit, or an unknown flag.
    const std::vector<std::vector<const char*>> bad = {
        {"sim", "--polls", "0"},          {"sim", "--polls"},
        {"sim", "--resend", "2"},         {"sim", "--answer", "1:100"},
        {"sim", "--attach", "COM101"},    {"sim", "--attach", "tty7"},
        {"sim", "--after-reset", "ABC"},  {"sim", "--noise-before-reset", "0xZZ"},
        {"sim", "--frobnicate"},
    };
    for (const auto& argv : bad) {
        // The error is cleared before each case, so the check below sees only that case's message.
        error.clear();
        EXPECT_FALSE(ParseSimOptions(static_cast<int>(argv.size()), argv.data(), error)) << argv[1];
        EXPECT_FALSE(error.empty()) << argv[1];
    }
}

}  // namespace
