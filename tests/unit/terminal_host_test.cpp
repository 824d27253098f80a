// The terminal host: what reaches stdout and stderr, the bar drawn in place, its loop's wake-ups,
// and the exit codes of runs that end before the reset wait, against the real window logic on fakes.
#include "app/CKRTX_UpdateApp.h"
#include "cli/ExitCode.h"
#include "cli/ProgressBar.h"
#include "cli/SignalWatch.h"
#include "cli/TerminalHost.h"
#include "cli/UpdateSession.h"
#include "tests/support/FakePlatform.h"
#include "tests/support/TempDir.h"
#include "ui/CKRTX_UpdateDlg.h"

#include <gtest/gtest.h>

#include <csignal>
#include <sstream>
#include <string>

namespace {

// The members are declared in build order. world, signals, out and err exist before host takes
// references to them in the initializer list, and dlg comes last because it needs app, the fake
// platform and host. errIsTerminal decides whether stderr gets the in-place bar or one line per
// page.
struct HostParts {
    explicit HostParts(bool errIsTerminal) : host(out, err, errIsTerminal, world.clock, signals) {}
    FakeWorld world;
    SignalWatch signals;
    std::ostringstream out, err;
    TerminalHost host;
    CKRTX_UpdateApp app{"pellacore-update", world.settings};
    CKRTX_UpdateDlg dlg{app, world.platform, host};
};

// A status line is printed on stdout only when its text differs from the last text for that
// control and is not empty. The repeated file line and the empty boot loader line print nothing.
TEST(TerminalHost, StatusLinesArePrintedWhenTheirTextChangesAndIsNotEmpty)
{
    HostParts parts(false);
    TerminalHost& host = parts.host;
    host.SetItemText(ControlId::kFirmwareFileLine, "Firmware file  =  fw.bin");
    host.SetItemText(ControlId::kFirmwareFileLine, "Firmware file  =  fw.bin");   // unchanged
    host.SetItemText(ControlId::kFirmwareVersionLine, "Firmware version  =  1.10");
    host.SetItemText(ControlId::kBootLoaderVersionLine, "");
    host.SetItemText(ControlId::kBootLoaderVersionLine, "Boot loader version  =  PLZK-AT-1.10");
    // The instructions control is stored but is not a status line, so it never reaches the output.
    host.SetItemText(ControlId::kInstructions, "- Press the \"Begin Update\" button.\n");   // not a status line
    EXPECT_EQ(parts.out.str(),
              "Firmware file  =  fw.bin\nFirmware version  =  1.10\nBoot loader version  =  PLZK-AT-1.10\n");
    EXPECT_EQ(parts.err.str(), "");
    // The window logic reads back what it wrote, status lines or not.
    EXPECT_EQ(host.GetItemText(ControlId::kInstructions), "- Press the \"Begin Update\" button.\n");
}

// Information boxes go to stdout, while Exclamation and None boxes go to stderr with their details
// on the following line. The text is printed as given, trailing spaces included, and the title is
// never printed.
TEST(TerminalHost, BoxesGoToStdoutOnSuccessAndToStderrWithTheirDetailsOtherwise)
{
    HostParts parts(false);
    parts.host.MessageBox({"The device has been updated.     ", "Firmware Update Complete", MessageIcon::Information, ""});
    parts.host.MessageBox({"Unable to open serial port COM7     ", "Firmware Update Error", MessageIcon::Exclamation,
                           "Permission denied (/dev/ttyUSB0)\n\nJoin the dialout group."});
    parts.host.MessageBox({"Unable to open the temporary firmware file.               ", "Firmware Update Error",
                           MessageIcon::None, ""});
    EXPECT_EQ(parts.out.str(), "The device has been updated.     \n");
    EXPECT_EQ(parts.err.str(),
              "Unable to open serial port COM7     \n"
              "Permission denied (/dev/ttyUSB0)\n\nJoin the dialout group.\n"
              "Unable to open the temporary firmware file.               \n");
}

// With stderr not a terminal, each progress line's text becomes its own stderr line. ShowProgress
// adds nothing, and no carriage return appears.
TEST(TerminalHost, ProgressIsOneLinePerPageWhenStderrIsNoTerminal)
{
    HostParts parts(false);
    for (int page = 1; page <= 3; ++page) {
        parts.host.SetItemText(ControlId::kProgressLine,
                               "Sending firmware page  " + std::to_string(page) + "  of  3");
        parts.host.ShowProgress(page, 3);
    }
    EXPECT_EQ(parts.err.str(),
              "Sending firmware page  1  of  3\nSending firmware page  2  of  3\nSending firmware page  3  of  3\n");
    EXPECT_EQ(parts.err.str().find('\r'), std::string::npos);
}

// On a terminal the progress texts are not printed. Each page redraws the bar after a carriage
// return with no newline. Page 1 of 3 fills 10 of the 30 cells (33%). By page 3, 300 ms have
// passed over two pages, so one page of 150 ms is left, shown as 0:01.
TEST(TerminalHost, ProgressOnATerminalIsOneBarRedrawnInPlaceAndEndedBeforeOtherOutput)
{
    HostParts parts(true);
    for (int page = 1; page <= 3; ++page) {
        parts.host.SetItemText(ControlId::kProgressLine,
                               "Sending firmware page  " + std::to_string(page) + "  of  3");
        parts.host.ShowProgress(page, 3);
        parts.world.clock.Advance(150);
    }
    const std::string drawn = parts.err.str();
    EXPECT_EQ(drawn.find('\n'), std::string::npos);
    EXPECT_EQ(drawn.find("Sending firmware page"), std::string::npos);
    EXPECT_NE(drawn.find("\r[##########--------------------]  page 1 of 3   33%"), std::string::npos);
    EXPECT_NE(drawn.rfind("\r[##############################]  page 3 of 3  100%    0:01 left"), std::string::npos);

    parts.host.MessageBox({"Invalid ready response from the Pellacore AT Keyboard Wedge.     ", "Firmware Update Error",
                           MessageIcon::Exclamation, ""});
    // The box's text starts with a newline, so it begins on a line of its own after the unfinished
    // bar. Nothing else is drawn in between.
    EXPECT_EQ(parts.err.str(), drawn + "\nInvalid ready response from the Pellacore AT Keyboard Wedge.     \n");
}

// The arguments are page, page count and elapsed milliseconds. Page 1 has no rate yet, so the time
// shows --:--. Page 10 of 120 gives 8% and 2 of 30 cells, both rounded down. The page number is
// padded to the count's three digits, so every drawing has the same width.
TEST(ProgressBar, EveryDrawingOfATransferHasTheSameWidth)
{
    const std::string first = ProgressBar::Format(1, 120, 0);
    EXPECT_EQ(first, "[------------------------------]  page   1 of 120    0%   --:-- left");
    // 9 pages in 18 s: 2 s a page, 111 pages left with the current one.
    EXPECT_EQ(ProgressBar::Format(10, 120, 18000), "[##----------------------------]  page  10 of 120    8%    3:42 left");
    EXPECT_EQ(ProgressBar::Format(120, 120, 238000).size(), first.size());
}

// Setting the prompt before the window is armed prints nothing. Across the three blinks and the
// ShowResetPrompt call, stdout gets the prompt exactly once.
TEST(TerminalHost, TheResetPromptIsShownOnceWhileArmedThoughTheWindowBlinksIt)
{
    HostParts parts(false);
    parts.host.Attach(parts.dlg);
    const std::string prompt = "Press & release the Pellacore AT Reset button to start update.";
    parts.host.SetItemText(ControlId::kResultLine, prompt);   // not armed: nothing
    // Arms the window by setting its flag directly.
    parts.dlg.updateArmed = 1;
    for (int blink = 0; blink < 3; ++blink) {
        parts.host.SetItemText(ControlId::kResultLine, "");
        parts.host.SetItemText(ControlId::kResultLine, prompt);
    }
    parts.host.ShowResetPrompt(prompt);
    EXPECT_EQ(parts.out.str(), prompt + "\n");
}

// SetTimer returns 1 for the poll timer. Once the period has passed, the wait reports Timer. After
// DeliverTimer the timer is no longer due, so a wait with a deadline of now reports Deadline. A
// SIGTERM raised in this process is caught through SignalWatch, wakes the loop as Signal and sets
// StopRequested.
TEST(TerminalHost, TheLoopWakesForTheTimerTheDeadlineAndASignal)
{
    HostParts parts(false);
    TerminalHost& host = parts.host;
    host.Attach(parts.dlg);
    ASSERT_EQ(host.SetTimer(kPollTimerId, kPollTimerPeriodMs), 1);

    parts.world.clock.Advance(kPollTimerPeriodMs);
    EXPECT_EQ(host.WaitForEvent(std::nullopt), TerminalHost::Wake::Timer);
    host.DeliverTimer();
    EXPECT_EQ(host.WaitForEvent(parts.world.clock.Now()), TerminalHost::Wake::Deadline);

    EXPECT_FALSE(host.StopRequested());
    std::raise(SIGTERM);
    EXPECT_EQ(host.WaitForEvent(std::nullopt), TerminalHost::Wake::Signal);
    EXPECT_TRUE(host.StopRequested());
}

TEST(TerminalHost, OnePumpedMessageIsOnePostedMessage)
{
    HostParts parts(false);
    parts.host.Attach(parts.dlg);
    // No handler in the window matches this message, so delivering it changes nothing and only the
    // queue is observed.
    constexpr unsigned kUnhandled = WM_USER + 7;   // the window ignores it
    parts.host.PostMessage(kUnhandled);
    parts.host.PostMessage(kUnhandled + 1);
    // The pump delivers one of the two posted messages, the first, so only the second is left for
    // DeliverPosted.
    parts.host.PostPaintAndPumpMessage();
    EXPECT_EQ(parts.host.DeliverPosted(), std::vector<unsigned>{kUnhandled + 1});
}

// Runs that end before the reset wait: the code comes from what the window logic did.
struct EarlyEnd {
    const char* name;
    bool writeDescription;
    bool portListExists;
    std::vector<std::string> installed;
    // -1 means no port was given on the command line.
    int commandLinePort;
    int expectedCode;
    // Must appear somewhere in stderr.
    std::string expectedErr;   // a piece of stderr
};

TEST(UpdateSession, RunsThatEndBeforeTheResetWait)
{
    // The cases cover a missing description (kFilesUnusable), a missing port list, a list with no
    // COM entry, and port 7 given while the fake serial layer has only port 3. The last three all
    // end as kNoPort.
    const EarlyEnd cases[] = {
        {"no description", false, true, {"COM3"}, -1, ExitCode::kFilesUnusable,
         "Unable to open the firmware description file:     \n"},
        {"no port list", true, false, {}, -1, ExitCode::kNoPort,
         "There are no serial ports installed on this computer.     \n"},
        {"no COM entry in the list", true, true, {"LPT1"}, -1, ExitCode::kNoPort, "No serial port is installed"},
        {"port cannot be opened", true, true, {"COM3", "COM7"}, 7, ExitCode::kNoPort,
         "Unable to open serial port COM7     \nNo such file or directory (/dev/ttyUSB9)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        HostParts parts(false);
        TempDir programDir, tempDir;
        // The description holds the version line, then the firmware file's name, and the 1024-byte
        // firmware is written beside it.
        if (c.writeDescription) {
            programDir.Write("Pellacore_AT.txt", "1.10\nfw.bin\n");
            programDir.Write("fw.bin", std::string(1024, 'x'));
        }
        // false makes the port list itself absent, not merely empty.
        parts.world.ports.available = c.portListExists;
        parts.world.ports.Install(c.installed);
        // Only port 3 has a device, so opening COM7 fails.
        parts.world.serial.Attach(3);
        parts.app.commandLinePort = static_cast<int8_t>(c.commandLinePort);
        parts.dlg.programDir = programDir.Dir();
        parts.dlg.tempDir = tempDir.Dir();

        // Every early end must also leave the serial port closed and write no settings.
        EXPECT_EQ(RunUpdate(parts.app, parts.dlg, parts.host, parts.world.ports, std::nullopt), c.expectedCode);
        EXPECT_NE(parts.err.str().find(c.expectedErr), std::string::npos) << parts.err.str();
        EXPECT_FALSE(parts.dlg.serialPort.IsOpen());
        EXPECT_TRUE(parts.world.settings.writes.empty());
    }
}

// The second argument is the program's own path. "/nowhere" keeps files beside the program out of
// the lookup.
TEST(UpdateSession, ADescriptionElsewhereIsReadAndTheFirmwareFoundBesideIt)
{
    TempDir bench;
    std::filesystem::create_directories(bench.path / "release");
    bench.Write("release/build-52.txt", "2.0.0.52\nfw.bin\n");
    bench.Write("release/fw.bin", std::string(600, 'x'));

    {
        HostParts parts(false);
        // Given a file, the program directory becomes that file's directory with a trailing slash,
        // and the description is read from the named file.
        PlaceWindowFiles(parts.dlg, bench.File("release/build-52.txt"), "/nowhere/pellacore-update-cli");
        EXPECT_EQ(parts.dlg.programDir, bench.File("release") + "/");
        parts.dlg.LoadFirmwareDescription();
        EXPECT_EQ(parts.dlg.firmwareFile, "fw.bin");
        EXPECT_EQ(parts.dlg.firmwareVersion, "2.0.0.52");
    }
    // A directory holding the usual file works too.
    bench.Write("release/Pellacore_AT.txt", "2.0.0.53\nfw.bin\n");
    // This is a new HostParts; the first one was destroyed with its block.
    HostParts parts(false);
    // Given a directory, the description is the Pellacore_AT.txt inside it, so the version read is
    // 2.0.0.53.
    PlaceWindowFiles(parts.dlg, bench.File("release"), "/nowhere/pellacore-update-cli");
    parts.dlg.LoadFirmwareDescription();
    EXPECT_EQ(parts.dlg.firmwareVersion, "2.0.0.53");
}

}  // namespace
