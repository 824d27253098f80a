// The terminal program's side of an update: what reaches stdout and stderr, the bar drawn in place,
// its loop's wake-ups, the exit status of every end, and the runs that end before the reset wait,
// against the real update job on fakes.
#include "app/CKRTX_UpdateApp.h"
#include "cli/ExitCode.h"
#include "cli/ProgressBar.h"
#include "cli/SignalWatch.h"
#include "cli/StopRequests.h"
#include "cli/TerminalObserver.h"
#include "cli/TerminalRun.h"
#include "job/TickLoop.h"
#include "tests/support/FakePlatform.h"
#include "tests/support/ExpectedTexts.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <csignal>
#include <sstream>
#include <string>

namespace {

// The reset prompt that stderr, and sometimes stdout, must show.
const std::string kPrompt = Expected::kResetPrompt;

// Like HostParts but around the observer. world, signals, out and err are declared before
// observer, which holds references to them.
struct Terminal {
    explicit Terminal(bool errIsTerminal, TerminalOutput output = {})
        : observer(out, err, WithErrTerminal(output, errIsTerminal), world.clock, signals)
    {
    }
    // Copies the output settings and overwrites errIsTerminal, so the constructor's flag wins over
    // whatever the given TerminalOutput carried.
    static TerminalOutput WithErrTerminal(TerminalOutput output, bool errIsTerminal)
    {
        output.errIsTerminal = errIsTerminal;
        return output;
    }
    FakeWorld world;
    SignalWatch signals;
    std::ostringstream out, err;
    TerminalObserver observer;
};

// Unchanged and empty texts print nothing, as in the host.
TEST(TerminalObserver, StatusLinesArePrintedWhenTheirTextChangesAndIsNotEmpty)
{
    Terminal t(false);
    t.observer.OnStatusLine(StatusLine::FirmwareFile, "Firmware file  =  fw.bin");
    t.observer.OnStatusLine(StatusLine::FirmwareFile, "Firmware file  =  fw.bin");   // unchanged
    t.observer.OnStatusLine(StatusLine::FirmwareVersion, "Firmware version  =  1.10");
    t.observer.OnStatusLine(StatusLine::BootLoaderVersion, "");
    t.observer.OnStatusLine(StatusLine::BootLoaderVersion, "Boot loader version  =  PLZK-AT-1.10");
    // The Result status line is not printed, because the message that follows says the same thing.
    t.observer.OnStatusLine(StatusLine::Result, Expected::kUpdateFailedLine);   // the message says it
    EXPECT_EQ(t.out.str(),
              "Firmware file  =  fw.bin\nFirmware version  =  1.10\nBoot loader version  =  PLZK-AT-1.10\n");
    EXPECT_EQ(t.err.str(), "");
}

// An Information message's text goes to stdout but its details go to stderr, as the last message
// shows. Other icons send both text and details to stderr.
TEST(TerminalObserver, MessagesGoToStdoutOnSuccessAndToStderrOtherwiseWithTheirDetailsOnStderr)
{
    Terminal t(false);
    t.observer.OnMessage({"The device has been updated.     ", Expected::kCompleteTitle, MessageIcon::Information, ""});
    t.observer.OnMessage({"Unable to open serial port COM7     ", Expected::kErrorTitle, MessageIcon::Exclamation,
                          "Permission denied (/dev/ttyUSB0)\n\nJoin the dialout group."});
    t.observer.OnMessage({"Unable to open the temporary firmware file.               ", Expected::kErrorTitle,
                          MessageIcon::None, ""});
    t.observer.OnMessage({"Updated.", Expected::kCompleteTitle, MessageIcon::Information,
                          "COM7 could not be remembered for the next update."});
    EXPECT_EQ(t.out.str(), "The device has been updated.     \nUpdated.\n");
    EXPECT_EQ(t.err.str(),
              "Unable to open serial port COM7     \n"
              "Permission denied (/dev/ttyUSB0)\n\nJoin the dialout group.\n"
              "Unable to open the temporary firmware file.               \n"
              "COM7 could not be remembered for the next update.\n");
}

// With stderr not a terminal, each page's text becomes a stderr line and no carriage return is
// written.
TEST(TerminalObserver, ProgressIsOneLinePerPageWhenStderrIsNoTerminal)
{
    Terminal t(false);
    for (uint32_t page = 1; page <= 3; ++page) {
        t.observer.OnStatusLine(StatusLine::Progress, "Sending firmware page  " + std::to_string(page) + "  of  3");
        t.observer.OnPageStarted(page, 3);
    }
    EXPECT_EQ(t.err.str(),
              "Sending firmware page  1  of  3\nSending firmware page  2  of  3\nSending firmware page  3  of  3\n");
    EXPECT_EQ(t.err.str().find('\r'), std::string::npos);
}

// Three pages 150 ms apart. The bar is redrawn in place, and page 1 of 3 fills 10 of 30 cells.
TEST(TerminalObserver, ProgressOnATerminalIsOneBarRedrawnInPlaceAndEndedBeforeOtherOutput)
{
    Terminal t(true);
    for (uint32_t page = 1; page <= 3; ++page) {
        t.observer.OnStatusLine(StatusLine::Progress, "Sending firmware page  " + std::to_string(page) + "  of  3");
        t.observer.OnPageStarted(page, 3);
        t.world.clock.Advance(150);
    }
    const std::string drawn = t.err.str();
    EXPECT_EQ(drawn.find('\n'), std::string::npos);
    EXPECT_EQ(drawn.find("Sending firmware page"), std::string::npos);
    EXPECT_NE(drawn.find("\r[##########--------------------]  page 1 of 3   33%"), std::string::npos);
    EXPECT_NE(drawn.rfind("\r[##############################]  page 3 of 3  100%    0:01 left"), std::string::npos);

    // The transfer's end redraws the bar once more with the time it took (450 ms: a second), then the
    // message starts on a line of its own.
    t.observer.OnMessage({"Invalid ready response from the Pellacore AT Keyboard Wedge.     ", Expected::kErrorTitle,
                          MessageIcon::Exclamation, ""});
    // Before the message the bar is drawn once more with the time taken: 450 ms shown as 0:01.
    // Then a newline, then the message.
    EXPECT_EQ(t.err.str(), drawn + "\r[##############################]  page 3 of 3  100%    0:01 taken\n"
                                   "Invalid ready response from the Pellacore AT Keyboard Wedge.     \n");
}

TEST(ProgressBar, EveryDrawingOfATransferHasTheSameWidthAndFitsTheTerminal)
{
    // The arguments are page, count, elapsed milliseconds, whether the transfer is over, and the
    // terminal's columns. 80 columns leave the full 30-cell bar.
    const std::string first = ProgressBar::Format(1, 120, 0, false, 80);
    EXPECT_EQ(first, "[------------------------------]  page   1 of 120    0%   --:-- left");
    // 9 pages in 18 s: 2 s a page, 111 pages left with the current one.
    EXPECT_EQ(ProgressBar::Format(10, 120, 18000, false, 80),
              "[##----------------------------]  page  10 of 120    8%    3:42 left");
    // The last page's drawing is as wide as the first.
    EXPECT_EQ(ProgressBar::Format(120, 120, 238000, false, 80).size(), first.size());
    // Once over, the time it took instead of the time left.
    EXPECT_EQ(ProgressBar::Format(120, 120, 240000, true, 80),
              "[##############################]  page 120 of 120  100%    4:00 taken");

    // Narrower terminals: the bar shrinks, then goes; the last column always stays free.
    const struct {
        // Page 60 of 120 after 59000 ms: 59 pages in 59 s, so 61 pages are left, 1:01. At 50
        // columns the bar has 11 cells and the drawing 49 characters. At 44 it has 5 cells and 43
        // characters. At 43 a 4-cell bar would still fit, yet the bar goes, so 5 cells is its
        // least. At 20 the text is cut to 19 characters, and at 1 nothing is drawn.
        int columns;
        const char* drawing;
    } narrow[] = {
        {50, "[#####------]  page  60 of 120   50%    1:01 left"},
        {45, "[###---]  page  60 of 120   50%    1:01 left"},
        {44, "[##---]  page  60 of 120   50%    1:01 left"},
        {43, "page  60 of 120   50%    1:01 left"},
        {20, "page  60 of 120   5"},
        {1, ""},
    };
    for (const auto& c : narrow) {
        SCOPED_TRACE(c.columns);
        const std::string drawing = ProgressBar::Format(60, 120, 59000, false, c.columns);
        EXPECT_EQ(drawing, c.drawing);
        // The drawing is always shorter than the width, so the cursor never wraps. std::max keeps
        // the bound at 1 for a width of 1, where the drawing must be empty.
        EXPECT_LT(static_cast<int>(drawing.size()), std::max(c.columns, 1));
    }
}

// The prompt asks the person to act: on stderr, once though the wait blinks it, and on stdout as
// well only where stdout is the terminal the person watches and stderr is not.
TEST(TerminalObserver, TheResetPromptIsShownOnceWhereThePersonSeesIt)
{
    // One case per pairing of stdout and stderr being terminals. Only stdout a terminal with
    // stderr not gives the second copy on stdout.
    const struct {
        bool outIsTerminal;
        bool errIsTerminal;
        bool onOut;
    } cases[] = {{false, false, false}, {true, true, false}, {true, false, true}, {false, true, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.outIsTerminal) + std::to_string(c.errIsTerminal));
        // Only outIsTerminal is set here; Terminal then sets errIsTerminal from the case.
        TerminalOutput output;
        output.outIsTerminal = c.outIsTerminal;
        Terminal t(c.errIsTerminal, output);
        // ShowResetPrompt prints once, and the blink calls after it add no copies.
        t.observer.ShowResetPrompt();
        for (int blink = 0; blink < 3; ++blink) {
            t.observer.OnResetPrompt(false);
            t.observer.OnResetPrompt(true);
        }
        EXPECT_EQ(t.err.str(), kPrompt + "\n");
        EXPECT_EQ(t.out.str(), c.onOut ? kPrompt + "\n" : "");
    }
}

// Quiet mode drops the version line, the serial port line, the prompt, and the progress text and
// bar, though stderr is a terminal. A line printed with true still reaches stderr. The failure
// keeps its details, and the success message keeps its stdout line.
TEST(TerminalObserver, QuietPrintsOnlyTheResultAndFailures)
{
    TerminalOutput output;
    output.quiet = true;
    Terminal t(true, output);
    t.observer.OnStatusLine(StatusLine::FirmwareVersion, "Firmware version  =  1.10");
    t.observer.PrintLine("Serial port  =  COM7", false);
    t.observer.ShowResetPrompt();
    t.observer.OnStatusLine(StatusLine::Progress, "Sending firmware page  1  of  3");
    t.observer.OnPageStarted(1, 3);
    t.observer.PrintLine("Update cancelled.", true);
    t.observer.OnMessage({"Unable to open serial port COM7     ", Expected::kErrorTitle, MessageIcon::Exclamation,
                          "Permission denied (/dev/ttyUSB0)"});
    t.observer.OnMessage({"Updated.", Expected::kCompleteTitle, MessageIcon::Information, ""});
    EXPECT_EQ(t.out.str(), "Updated.\n");
    EXPECT_EQ(t.err.str(), "Update cancelled.\nUnable to open serial port COM7     \nPermission denied (/dev/ttyUSB0)\n");
}

TEST(TickLoop, WakesForTheTickTheDeadlineAndASignal)
{
    Terminal t(false);
    // The period is 500 ms.
    TickLoop loop(t.world.clock, t.signals, 500);

    t.world.clock.Advance(500);
    // The first period is over, so the wait reports Tick. Waiting with a deadline of now then
    // reports Deadline.
    EXPECT_EQ(loop.Wait(std::nullopt), TickLoop::Wake::Tick);
    EXPECT_EQ(loop.Wait(t.world.clock.Now()), TickLoop::Wake::Deadline);
    // A tick that came late is not made up: the next is a whole period after it.
    t.world.clock.Advance(1700);
    // 1700 ms late yields one Tick, not the three periods missed. The next tick is counted from
    // this one: 499 ms later the deadline comes first, and one more millisecond gives the tick.
    EXPECT_EQ(loop.Wait(std::nullopt), TickLoop::Wake::Tick);
    t.world.clock.Advance(499);
    EXPECT_EQ(loop.Wait(t.world.clock.Now()), TickLoop::Wake::Deadline);
    t.world.clock.Advance(1);
    EXPECT_EQ(loop.Wait(std::nullopt), TickLoop::Wake::Tick);

    EXPECT_FALSE(t.observer.StopRequested());
    // The observer shares signals with the loop, so the SIGTERM that wakes the loop also makes the
    // observer report a stop.
    std::raise(SIGTERM);
    EXPECT_EQ(loop.Wait(std::nullopt), TickLoop::Wake::Signal);
    EXPECT_TRUE(t.observer.StopRequested());
}

// Before the transfer the first Ctrl-C stops the update; during it, the first is only answered
// (a device stopped halfway must be updated again), the second stops it, and SIGTERM at once.
TEST(TerminalObserver, ATransferStopsOnlyAtASecondCtrlCOrSigterm)
{
    {
        // Before OnTransferStarting, a single SIGINT stops the update at once and prints nothing.
        Terminal waiting(false);
        std::raise(SIGINT);
        EXPECT_TRUE(waiting.observer.StopRequested());
        EXPECT_EQ(waiting.err.str(), "");
    }
    {
        Terminal transferring(false);
        // From here a first SIGINT only prints the going-on text. Asking twice shows it is printed
        // once and does not stop the update.
        transferring.observer.OnTransferStarting();
        std::raise(SIGINT);
        EXPECT_FALSE(transferring.observer.StopRequested());
        EXPECT_FALSE(transferring.observer.StopRequested());
        EXPECT_EQ(transferring.err.str(), std::string(kTransferGoesOnText) + "\n");   // once
        // The second SIGINT stops the transfer.
        std::raise(SIGINT);
        EXPECT_TRUE(transferring.observer.StopRequested());
    }
    {
        Terminal terminated(false);
        terminated.observer.OnTransferStarting();
        // SIGTERM stops even a transfer at once, and nothing is printed for it.
        std::raise(SIGTERM);
        EXPECT_TRUE(terminated.observer.StopRequested());
        EXPECT_EQ(terminated.err.str(), "");
    }
}

// The exit status is the outcome's, whatever the messages said.
TEST(ExitCode, OneCodePerEnd)
{
    // The ends and their codes: updated 0, device failure 1, unusable files or image 3, no port or
    // an unopenable one 4, cancelled, timed out or interrupted 5.
    const std::pair<UpdateEnd, int> table[] = {
        {UpdateEnd::Updated, 0},
        {UpdateEnd::DeviceFailed, 1},
        {UpdateEnd::DescriptionUnusable, 3},
        {UpdateEnd::FirmwareUnusable, 3},
        {UpdateEnd::ImageFailed, 3},
        {UpdateEnd::NoPort, 4},
        {UpdateEnd::PortUnopenable, 4},
        {UpdateEnd::Cancelled, 5},
        {UpdateEnd::ResetTimedOut, 5},
        {UpdateEnd::Interrupted, 5},
    };
    for (const auto& [end, code] : table) EXPECT_EQ(ExitCode::Of(end), code) << UpdateEndName(end);
}

// Runs that end before the reset wait: the outcome names the end, and the person was told why.
struct EarlyEnd {
    const char* name;
    bool writeDescription;
    bool portListExists;
    std::vector<std::string> installed;
    int commandLinePort;
    UpdateEnd end;
    // Each piece is searched for after where the one before it was found.
    std::vector<std::string> expectedErr;   // pieces of stderr, in this order
};

// "COM1" to "COM<count>".
std::vector<std::string> FirstPorts(int count)
{
    std::vector<std::string> names;
    for (int port = 1; port <= count; ++port) names.push_back("COM" + std::to_string(port));
    return names;
}

// first is taken by value, so the argument is extended and returned without changing the caller's
// vector.
std::vector<std::string> Concat(std::vector<std::string> first, const std::vector<std::string>& second)
{
    first.insert(first.end(), second.begin(), second.end());
    return first;
}

TEST(TerminalRun, RunsThatEndBeforeTheResetWait)
{
    // A missing description with no port list reports both, in that order, yet ends as
    // DescriptionUnusable. A port asked for that is not installed ends as NoPort with the offered
    // list, and no other port is tried. Only port 3 has a device, so COM7, COM23 and COM100 are
    // offered but cannot be opened. Port 26 among 25 installed is not offered, and all 25 are
    // named in order.
    const EarlyEnd cases[] = {
        {"no description", false, true, {"COM3"}, -1, UpdateEnd::DescriptionUnusable,
         {"Unable to open the firmware description file:     \n"}},
        {"no description and no port list: both told", false, false, {}, -1, UpdateEnd::DescriptionUnusable,
         {"Firmware update wil be disabled.\n", "There are no serial ports installed on this computer.     \n"}},
        {"no port list", true, false, {}, -1, UpdateEnd::NoPort,
         {"There are no serial ports installed on this computer.     \n"}},
        {"no COM entry in the list", true, true, {"LPT1"}, -1, UpdateEnd::NoPort, {"No serial port is installed"}},
        // A port asked for that is not offered: no other port instead.
        {"port asked for is not offered", true, true, {"COM3", "COM7"}, 9, UpdateEnd::NoPort,
         {"COM9 is not offered (offered: COM3, COM7).\n"}},
        {"port cannot be opened", true, true, {"COM3", "COM7"}, 7, UpdateEnd::PortUnopenable,
         {"Unable to open serial port COM7     \nNo such file or directory (/dev/ttyUSB9)"}},
        // The window's choices hold 22 ports; the terminal offers every installed one up to COM100.
        {"the 23rd of 25 installed ports is offered", true, true, FirstPorts(25), 23, UpdateEnd::PortUnopenable,
         {"Unable to open serial port COM23     \n"}},
        {"COM100 beyond them is offered", true, true, Concat(FirstPorts(24), {"COM100"}), 100,
         UpdateEnd::PortUnopenable, {"Unable to open serial port COM100     \n"}},
        {"a port above them is not", true, true, FirstPorts(25), 26, UpdateEnd::NoPort,
         {"COM26 is not offered (offered: COM1, COM2, COM3, COM4, COM5, COM6, COM7, COM8, COM9, COM10, COM11, COM12, "
          "COM13, COM14, COM15, COM16, COM17, COM18, COM19, COM20, COM21, COM22, COM23, COM24, COM25).\n"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Terminal t(false);
        TempDir programDir, tempDir;
        if (c.writeDescription) {
            programDir.Write("Pellacore_AT.txt", "1.10\nfw.bin\n");
            programDir.Write("fw.bin", std::string(1024, 'x'));
        }
        t.world.ports.available = c.portListExists;
        t.world.ports.Install(c.installed);
        t.world.serial.Attach(3);
        CKRTX_UpdateApp app("pellacore-update", t.world.settings);
        // -1 stands for no port given. 100 still fits in int8_t, whose top is 127.
        app.commandLinePort = static_cast<int8_t>(c.commandLinePort);
        // The description and the program directory come from programDir, and the temporary
        // directory from tempDir.
        const RunFiles files{programDir.File("Pellacore_AT.txt"), programDir.Dir(), {tempDir.Dir(), ""}, ""};

        const UpdateOutcome outcome = RunTerminalUpdate(app, t.world.platform, files, t.observer, t.signals, std::nullopt);
        EXPECT_EQ(outcome.end, c.end) << UpdateEndName(outcome.end);
        size_t at = 0;
        for (const std::string& piece : c.expectedErr) {
            // Searching from the last match makes the pieces count only in the given order.
            at = t.err.str().find(piece, at);
            ASSERT_NE(at, std::string::npos) << piece << "\nstderr:\n" << t.err.str();
        }
        // The serial layer is only touched in the case that ends trying to open a port.
        EXPECT_TRUE(t.world.serial.opens.empty() || c.end == UpdateEnd::PortUnopenable);
        EXPECT_TRUE(t.world.settings.writes.empty());
    }
}

// A device named by its path needs no port list: a path that cannot be opened ends the run as an
// unopenable port, naming the path and the ports that are offered, and nothing is stored.
TEST(TerminalRun, ADevicePathThatCannotBeOpenedIsNamedWithTheOfferedPorts)
{
    const struct {
        const char* name;
        bool portListExists;
        std::vector<std::string> installed;
        std::string path;
        std::string serialLine;   // on stdout
        // The line that must follow the "Unable to open" text on stderr.
        std::string offeredLine;  // on stderr
    } cases[] = {
        {"offered ports", true, {"COM3", "COM7"}, "/dev/ttyUSB4", "Serial port  =  /dev/ttyUSB4\n",
         "/dev/ttyUSB4 cannot be used as a serial device (offered ports: COM3, COM7).\n"},
        {"the path is an offered port's name", true, {"COM7"}, "COM7", "Serial port  =  COM7  (COM7)\n",
         "COM7 cannot be used as a serial device (offered ports: COM7).\n"},
        {"no port list at all", false, {}, "/dev/pts/9", "Serial port  =  /dev/pts/9\n",
         "/dev/pts/9 cannot be used as a serial device (offered ports: none).\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Terminal t(false);
        TempDir programDir, tempDir;
        programDir.Write("Pellacore_AT.txt", "1.10\nfw.bin\n");
        programDir.Write("fw.bin", std::string(1024, 'x'));
        t.world.ports.available = c.portListExists;
        t.world.ports.Install(c.installed);
        // Only port 7 has a device, and none of the paths do, so each path open fails with "No
        // such file or directory".
        t.world.serial.Attach(7);
        CKRTX_UpdateApp app("pellacore-update", t.world.settings);
        const RunFiles files{programDir.File("Pellacore_AT.txt"), programDir.Dir(), {tempDir.Dir(), ""}, ""};

        // The run targets the device path instead of a numbered port.
        const UpdateOutcome outcome = RunTerminalUpdate(app, t.world.platform, files, t.observer, t.signals,
                                                        std::nullopt, DeviceTarget{c.path, {}});
        EXPECT_EQ(outcome.end, UpdateEnd::PortUnopenable) << UpdateEndName(outcome.end);
        EXPECT_NE(t.out.str().find(c.serialLine), std::string::npos) << t.out.str();
        const std::string unable = "Unable to open serial port " + c.path + "     \nNo such file or directory (" + c.path + ")";
        const size_t told = t.err.str().find(unable);
        EXPECT_NE(told, std::string::npos) << t.err.str();
        // The offered ports are named after the open failure, not before it.
        EXPECT_NE(t.err.str().find(c.offeredLine, told), std::string::npos) << t.err.str();
        // A path needs no port list, so its absence is never reported.
        EXPECT_EQ(t.err.str().find("There are no serial ports"), std::string::npos) << t.err.str();
        // Exactly one open is tried, by path, and no numbered port is opened.
        EXPECT_EQ(t.world.serial.pathOpens, std::vector<std::string>{c.path});
        EXPECT_TRUE(t.world.serial.opens.empty());
        EXPECT_TRUE(t.world.settings.writes.empty());
        // Nothing is left in the temporary directory.
        EXPECT_EQ(EntriesIn(tempDir.path), 0u);
    }
}

TEST(TerminalRun, PortNumbersThatCouldNotBeKeptAreSaidOnStderr)
{
    Terminal t(false);
    t.world.ports.Install({"COM3"});
    // The fake port list fails to store port numbers with this text.
    t.world.ports.writeProblem = "Unable to write /home/x/.config/Tolvenmark Systems/serialcomm.conf: Read-only file system";
    CKRTX_UpdateApp app("pellacore-update", t.world.settings);
    TempDir tempDir;
    // The description does not exist, so the run ends early, yet the port list's write problem
    // must still reach stderr whole, ending in a newline.
    RunTerminalUpdate(app, t.world.platform, {"/nowhere/Pellacore_AT.txt", "/nowhere/", {tempDir.Dir(), ""}, ""},
                      t.observer, t.signals, std::nullopt);
    EXPECT_NE(t.err.str().find(t.world.ports.writeProblem + "\n"), std::string::npos) << t.err.str();
}

TEST(TerminalRun, ADescriptionElsewhereIsReadAndTheFirmwareLookedUpBesideIt)
{
    TempDir bench;
    std::filesystem::create_directories(bench.path / "release");
    bench.Write("release/build-52.txt", "2.0.0.52\nfw.bin\n");
    bench.Write("release/Pellacore_AT.txt", "2.0.0.53\nfw.bin\n");

    // Given a file, the description path is kept as given and the program directory is its
    // directory with a trailing slash.
    const RunFiles named = PlaceRunFiles(bench.File("release/build-52.txt"), "/nowhere/pellacore-update-cli");
    EXPECT_EQ(named.descriptionPath, bench.File("release/build-52.txt"));
    EXPECT_EQ(named.programDir, bench.File("release") + "/");

    // A directory holding the usual file works too.
    const RunFiles directory = PlaceRunFiles(bench.File("release"), "/nowhere/pellacore-update-cli");
    // Given a directory, the description is its Pellacore_AT.txt. path / "" gives the directory
    // with a trailing separator.
    EXPECT_EQ(directory.descriptionPath, (bench.path / "release" / "Pellacore_AT.txt").string());
    EXPECT_EQ(directory.programDir, (bench.path / "release" / "").string());

    // A bare file name: the current directory.
    EXPECT_EQ(PlaceRunFiles("build-52.txt", "/nowhere/pellacore-update-cli").programDir, "");
}

}  // namespace
