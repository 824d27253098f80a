// What a person sees while several devices are updated: on a terminal one line per device redrawn
// in place and never wider than the terminal; elsewhere one line per event named by its device.
#include "cli/DeviceLines.h"
#include "cli/TextColumns.h"
#include "tests/support/FakeClock.h"
#include "tests/support/ExpectedTexts.h"

#include <gtest/gtest.h>

#include <sstream>

namespace {

const std::string kPrompt = Expected::kResetPrompt;

// Every Screen writes into its own string streams and fake clock. Those members are declared
// before `lines`, so they are built before DeviceLines takes them, whatever order the initializer
// list names.
struct Screen {
    // The two default labels differ in length, so the tests also check the padded label column.
    explicit Screen(TerminalOutput output, std::vector<std::string> labels = {"COM7", "/dev/ttyUSB10"})
        : lines(out, err, output, clock, std::move(labels))
    {
    }
    FakeClock clock;
    std::ostringstream out;
    std::ostringstream err;
    DeviceLines lines;
};

// The last drawing of each line: the text after the last "erase line" of every line of err.
std::vector<std::string> LastDrawing(const std::string& err, size_t rows)
{
    std::vector<std::string> drawn;
    std::istringstream stream(err);
    for (std::string line; std::getline(stream, line);) {
        // "\x1b[2K" is the 4-byte erase-line sequence, hence the +4 below.
        const auto erase = line.rfind("\x1b[2K");
        if (erase != std::string::npos) drawn.push_back(line.substr(erase + 4));
    }
    // Needs at least `rows` drawings in err; the last `rows` are the final state of each device
    // line.
    return {drawn.end() - static_cast<std::ptrdiff_t>(rows), drawn.end()};
}

TEST(DeviceLines, OnATerminalEachDeviceHasOneLineRedrawnInPlace)
{
    Screen screen({false, true, 60});
    screen.lines.Start();
    screen.lines.Waiting(0);
    screen.lines.Waiting(1);
    screen.lines.TransferStarting(1);
    screen.lines.Page(1, 1, 40);
    screen.clock.Advance(1000);
    screen.lines.Page(1, 11, 40);
    screen.lines.Ended(0, UpdateEnd::DeviceFailed, "Invalid version response from the Pellacore AT Keyboard Wedge.", true);

    const std::string err = screen.err.str();
    // The prompt from the first Waiting starts the output, on a line of its own.
    EXPECT_EQ(err.rfind(kPrompt + "\n", 0), 0u) << err;
    // Each drawing after the first goes back up the two lines first.
    EXPECT_NE(err.find("\x1b[2A\r"), std::string::npos);
    const std::vector<std::string> last = LastDrawing(err, 2);
    // Labels are padded to the longest one plus two spaces (13 + 2 = 15 columns). With "failed: "
    // that gives 23 columns, so 36 bytes of the message fit within 59.
    EXPECT_EQ(last[0], "COM7           failed: Invalid version response from the Pe");
    EXPECT_EQ(last[1].rfind("/dev/ttyUSB10  [", 0), 0u) << last[1];
    EXPECT_NE(last[1].find("page 11 of 40"), std::string::npos) << last[1];
    for (const std::string& line : last) EXPECT_LE(line.size(), 59u) << line;
    // On a terminal nothing goes to out; every drawing goes to err.
    EXPECT_EQ(screen.out.str(), "");
}

TEST(DeviceLines, ElsewhereOneLinePerEventNamedByItsDevice)
{
    Screen screen({false, false, 0});
    screen.lines.Start();
    screen.lines.Waiting(0);
    screen.lines.Event(0, "Boot loader version  =  PLZK-AT-1.10", false);
    screen.lines.Event(0, "Sending firmware page  1  of  3", true);
    screen.lines.Ended(0, UpdateEnd::Updated, "The firmware has been successfully updated.", false);
    screen.lines.Ended(1, UpdateEnd::NoPort, "COM9 is not offered (offered: COM7).", true);
    screen.lines.Note("Ctrl-C: the transfer goes on");

    // An event or end whose last argument is false goes to out. One whose last argument is true
    // goes to err, as do the prompt and notes.
    EXPECT_EQ(screen.out.str(),
              "COM7: Boot loader version  =  PLZK-AT-1.10\n"
              "COM7: The firmware has been successfully updated.\n");
    EXPECT_EQ(screen.err.str(),
              "COM7: " + kPrompt + "\n"
              "COM7: Sending firmware page  1  of  3\n"
              "/dev/ttyUSB10: COM9 is not offered (offered: COM7).\n"
              "Ctrl-C: the transfer goes on\n");

    // With the fourth TerminalOutput field set, neither stream gets anything.
    Screen quiet({false, true, 80, true});
    quiet.lines.Start();
    quiet.lines.Waiting(0);
    quiet.lines.Event(0, "Sending firmware page  1  of  3", true);
    quiet.lines.Ended(0, UpdateEnd::DeviceFailed, "failed", true);
    EXPECT_EQ(quiet.out.str() + quiet.err.str(), "");
}

TEST(DeviceLines, FitsUtf8TextToTheColumns)
{
    EXPECT_EQ(FitToColumns("COM7  updated", 80), "COM7  updated");
    // Width counts code points and keeps one column free: width 6 keeps 5 of them, and width 1
    // keeps none.
    EXPECT_EQ(FitToColumns("Prüfstand Ø", 6), "Prüfs");
    EXPECT_EQ(FitToColumns("Ø", 1), "");
    EXPECT_EQ(FitToColumns("abc", 4), "abc");
}

}  // namespace
