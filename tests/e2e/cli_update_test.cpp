// Whole runs of pellacore-update-cli, the real program, against pellacore-bootsim on a
// pseudo-terminal: one table of scenarios, each with its own configuration directory (the window's
// settings and port list), private temporary directory and description + firmware elsewhere.
#include "sim/SimProcess.h"
#include "tests/support/CliProcess.h"
#include "tests/e2e/ReadBack.h"
#include "tests/support/ExpectedTexts.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <sstream>
#include <string>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/inotify.h>
#include <vector>

namespace {

constexpr int kSimPort = 7;
constexpr int kRunLimitMs = 20000;
constexpr const char* kPrompt = Expected::kResetPrompt;
constexpr const char* kFirmwareName = "PellacoreAT.bin";
constexpr size_t kFirmwareBytes = 3 * 512 + 100;   // 4 pages, the last padded with 0xFF

// HoldPort: another program holds the port; ReadFirmware: another updater reads the firmware
// file (a shared lock) for the whole run.
enum class During { Nothing, HoldPort, ReadFirmware, InterruptWhenArmed, InterruptDuringTransfer, UnplugWhenArmed };

struct Scenario {
    const char* name;
    std::vector<std::string> cliArgs;       // before --description
    std::vector<std::string> simArgs;       // after the common ones; {"none"} = no simulator
    std::optional<int> storedPort;          // "ComPort" before the run
    During during;
    int exitCode;
    std::vector<std::string> outPieces;
    std::vector<std::string> errPieces;
    std::vector<std::string> absentFromOut; // what stdout must not hold
    bool imageSent;                         // the simulator received the padded firmware
    std::optional<int> storedAfter;         // "ComPort" after the run (nothing = absent)
    bool onlyPolls = false;                 // the device saw polls and nothing else
    bool writeDescription = true;
    bool writeFirmware = true;
    bool paced = false;                     // the simulator keeps the pace of a 57600-baud line
    int stopSignal = SIGTERM;               // sent during the transfer (InterruptDuringTransfer)
};

std::string Firmware()
{
    std::string bytes(kFirmwareBytes, '\0');
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>((i * 31 + i / 512) & 0xFF);
    return bytes;
}

std::vector<std::string> DeviceEvents(const std::string& log)
{
    std::vector<std::string> events;
    std::istringstream lines(log);
    std::string line;
    while (std::getline(lines, line))
        if (line.rfind("attached", 0) != 0 && line.rfind("listening", 0) != 0 && line.rfind("stopped", 0) != 0)
            events.push_back(line);
    return events;
}

// Blocks until the file has a line equal to line, at most limitMs; woken by inotify on each write.
bool WaitForLine(const std::filesystem::path& file, const std::string& line, int limitMs)
{
    const int watch = inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
    if (watch < 0) return false;
    inotify_add_watch(watch, file.c_str(), IN_MODIFY);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(limitMs);
    bool found = false;
    for (;;) {
        std::istringstream lines(ReadFile(file));
        std::string each;
        while (!found && std::getline(lines, each)) found = each == line;
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (found || left.count() <= 0) break;
        pollfd changed{watch, POLLIN, 0};
        poll(&changed, 1, static_cast<int>(left.count()));
        char events[4096];
        while (read(watch, events, sizeof events) > 0) {
        }
    }
    close(watch);
    return found;
}

const std::string kDevice = "Pellacore AT Keyboard Wedge";
const std::string kFailureStart = "\n\nFirmware update terminated.\n";

// The spellings of the port's switch (-C7, /C7, --port COM7) are the options table's (its unit test
// and fuzz target); here a run uses one of them.
const Scenario kScenarios[] = {
    // The port used is remembered in place of the one stored before.
    {"HappyPathWithPort7", {"--port", "7"}, {}, 3, During::Nothing, 0,
     {"Firmware version  =  2.0.0.52\n", "Serial port  =  COM7", "Boot loader version  =  PLZK-AT-1.10\n",
      "The " + kDevice + " firmware has been successfully updated.     \n"},
     {kPrompt, "Sending firmware page  1  of  4\nSending firmware page  2  of  4\n"
      "Sending firmware page  3  of  4\nSending firmware page  4  of  4\n"},
     {}, true, 7},
    {"ThePortTheWindowRemembered", {}, {}, 7, During::Nothing, 0, {"Serial port  =  COM7"}, {}, {}, true, 7},
    {"InvalidPort", {"--port", "COM0"}, {"none"}, 3, During::Nothing, 2, {},
     {"invalid port 'COM0'", "--help"}, {"Serial port"}, false, 3},
    // A refused version is not shown as the boot loader's.
    {"WrongBootLoaderVersion", {"--port", "7"}, {"--version", "PLZK-AT-9.99"}, 3, During::Nothing, 1, {},
     {"Invalid version response from the " + kDevice + ".     " + kFailureStart}, {"Boot loader version"}, false, 3},
    {"PageAnsweredWithQuestionMark", {"--port", "7"}, {"--answer", "2:3F"}, std::nullopt, During::Nothing, 1,
     {"Boot loader version  =  PLZK-AT-1.10\n"},
     {"Sending firmware page  3  of  4\n", "Invalid ready response from the " + kDevice + ".     " + kFailureStart},
     {"successfully updated"}, false, std::nullopt},
    {"NoDescription", {"--port", "7"}, {}, std::nullopt, During::Nothing, 3, {},
     {"Unable to open the firmware description file:     \n     "}, {"Serial port"}, false, std::nullopt, false,
     false},
    {"FirmwareFileMissing", {"--port", "7"}, {}, std::nullopt, During::Nothing, 3, {},
     {std::string("Unable to open the firmware hex file:     \n     ") + kFirmwareName + "     \n"},
     {"Serial port"}, false, std::nullopt, false, true, false},
    {"BusyPort", {"--port", "7"}, {}, 5, During::HoldPort, 4, {"Serial port  =  COM7"},
     {"Unable to open serial port COM7     \n"}, {}, false, 5},
    {"ResetTimeOut", {"--port", "7", "--reset-timeout", "1.2"}, {"--wait-reset"}, std::nullopt, During::Nothing,
     5, {}, {kPrompt, "No reset within 1.2 seconds: update cancelled.\n"}, {"Boot loader version"}, false,
     std::nullopt, true},
    {"SigintWhileArmed", {"--port", "7"}, {"--wait-reset"}, 3, During::InterruptWhenArmed, 5, {},
     {kPrompt, "Update cancelled.\n"}, {"Boot loader version"}, false, 3, true},
    // The line hangs up: the run ends with the step's message and the line's reason, which the
    // answer's time-out would not give (it says nothing more than the message).
    {"UnpluggedDuringTheTransfer", {"--port", "7"}, {"--hangup-after", "1"}, 3, During::Nothing, 1,
     {"Boot loader version  =  PLZK-AT-1.10\n"},
     {"Sending firmware page  3  of  4\n", "No response from the " + kDevice + "." + kFailureStart,
      "The line hung up (", "unplugged"},
     {"successfully updated"}, false, 3},
    {"UnpluggedWhileTheResetIsAwaited", {"--port", "7"}, {"--wait-reset"}, 3, During::UnplugWhenArmed, 1,
     {}, {kPrompt, "No response from the " + kDevice + "." + kFailureStart, "The line hung up (", "unplugged"},
     {"Boot loader version"}, false, 3, true},
    {"SigtermDuringTheTransfer", {"--port", "7"}, {}, 3, During::InterruptDuringTransfer, 5,
     {"Boot loader version  =  PLZK-AT-1.10\n"}, {Expected::kUpdateInterruptedLine + kFailureStart},
     {"successfully updated"}, false, 3, false, true, true, true},
    // A closed terminal or a dropped ssh connection (SIGHUP) and SIGQUIT (Ctrl-\ on a terminal) ask
    // to end as SIGTERM does: the process does not die mid-transfer, and the image goes.
    {"SighupDuringTheTransfer", {"--port", "7"}, {}, 3, During::InterruptDuringTransfer, 5,
     {"Boot loader version  =  PLZK-AT-1.10\n"}, {"Firmware update interrupted." + kFailureStart},
     {"successfully updated"}, false, 3, false, true, true, true, SIGHUP},
    {"SigquitDuringTheTransfer", {"--port", "7"}, {}, 3, During::InterruptDuringTransfer, 5,
     {"Boot loader version  =  PLZK-AT-1.10\n"}, {"Firmware update interrupted." + kFailureStart},
     {"successfully updated"}, false, 3, false, true, true, true, SIGQUIT},
    // Updaters on other ports read the same firmware file at the same time, before and after the reset.
    {"FirmwareFileReadByAnotherUpdater", {"--port", "7"}, {}, std::nullopt, During::ReadFirmware, 0,
     {"The " + kDevice + " firmware has been successfully updated.     \n"}, {}, {}, true, 7},
};

void PrintTo(const Scenario& s, std::ostream* os) { *os << s.name; }

class CliUpdate : public ::testing::TestWithParam<Scenario> {};

TEST_P(CliUpdate, RunsTheScenario)
{
    const Scenario& s = GetParam();
    const std::string bin = PELLACORE_BIN_DIR;
    const std::string firmware = Firmware();
    {
        TempDir dir;
        const auto configDir = dir.path / "config" / "Tolvenmark Systems";
        const auto privateTemp = dir.path / "tmp";
        const auto bench = dir.path / "bench";
        std::filesystem::create_directories(configDir);
        std::filesystem::create_directories(privateTemp);
        std::filesystem::create_directories(bench);
        if (s.writeDescription) dir.Write("bench/release-52.txt", std::string("2.0.0.52\n") + kFirmwareName + "\n");
        if (s.writeFirmware) dir.Write(std::string("bench/") + kFirmwareName, firmware);
        const auto settingsFile = configDir / "pellacore-update.conf";
        if (s.storedPort) std::ofstream(settingsFile) << "[Settings]\nComPort=" << *s.storedPort << "\n";
        const auto received = dir.path / "received.bin";
        const auto simLog = dir.path / "bootsim.log";
        const auto imageDir = privateTemp / ("pellacore-update-" + std::to_string(getuid()));

        std::optional<SimProcess> sim;
        if (s.simArgs != std::vector<std::string>{"none"}) {
            std::vector<std::string> args{"--polls", "1", "--attach", "COM" + std::to_string(kSimPort),
                                          "--config-dir", configDir.string() + "/", "--out", received.string(),
                                          "--log", simLog.string()};
            args.insert(args.end(), s.simArgs.begin(), s.simArgs.end());
            if (!s.paced) args.push_back("--no-pacing");
            sim.emplace(bin + "/pellacore-bootsim", args);
        }
        int heldFd = -1;
        if (s.during == During::HoldPort) {
            heldFd = open(sim->SlavePath().c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
            ASSERT_GE(heldFd, 0);
            ASSERT_EQ(flock(heldFd, LOCK_EX | LOCK_NB), 0);
        }
        if (s.during == During::ReadFirmware) {
            heldFd = open((bench / kFirmwareName).c_str(), O_RDONLY | O_CLOEXEC);
            ASSERT_GE(heldFd, 0);
            ASSERT_EQ(flock(heldFd, LOCK_SH | LOCK_NB), 0);
        }

        std::vector<std::string> argv{bin + "/pellacore-update-cli"};
        argv.insert(argv.end(), s.cliArgs.begin(), s.cliArgs.end());
        argv.insert(argv.end(), {"--description", (bench / "release-52.txt").string()});
        bool imageWhileArmed = false;
        std::string trigger;
        if (s.during == During::InterruptWhenArmed || s.during == During::UnplugWhenArmed) trigger = kPrompt;
        if (s.during == During::InterruptDuringTransfer) trigger = "Boot loader version";
        const ProgramRun run = RunProgram(
            argv, {{"XDG_CONFIG_HOME", (dir.path / "config").string()}, {"TMPDIR", privateTemp.string()}},
            {"DISPLAY"}, kRunLimitMs, trigger, [&](pid_t pid) {
                if (s.during == During::InterruptDuringTransfer) {
                    kill(pid, s.stopSignal);
                    return;
                }
                // Interrupt once the reset poll is going: the port is in use, the image built.
                EXPECT_TRUE(WaitForLine(simLog, "poll", kRunLimitMs / 2));
                imageWhileArmed = EntriesIn(imageDir) == 1;
                if (s.during == During::UnplugWhenArmed) {
                    sim->Signal(SIGKILL);   // the device's end of the line closes at once
                } else {
                    kill(pid, SIGINT);
                }
            });
        if (heldFd >= 0) close(heldFd);

        ASSERT_FALSE(run.timedOut) << run.out << run.err;
        EXPECT_EQ(run.exitCode, s.exitCode) << "stdout:\n" << run.out << "stderr:\n" << run.err;
        for (const auto& piece : s.outPieces)
            EXPECT_NE(run.out.find(piece), std::string::npos) << piece << "\nstdout:\n" << run.out;
        for (const auto& piece : s.absentFromOut)
            EXPECT_EQ(run.out.find(piece), std::string::npos) << piece << "\nstdout:\n" << run.out;
        for (const auto& piece : s.errPieces)
            EXPECT_NE(run.err.find(piece), std::string::npos) << piece << "\nstderr:\n" << run.err;
        // Progress is a line per page when stderr is not a terminal: never drawn in place.
        EXPECT_EQ(run.err.find('\r'), std::string::npos);
        if (s.during == During::InterruptWhenArmed || s.during == During::UnplugWhenArmed) {
            EXPECT_TRUE(imageWhileArmed);
        }
        EXPECT_EQ(EntriesIn(imageDir), 0u) << "the page image is deleted";
        EXPECT_EQ(StoredPort(settingsFile), s.storedAfter);

        if (!sim) return;
        if (!s.imageSent) sim->Signal(SIGTERM);
        ASSERT_TRUE(sim->WaitExit(SimProcess::kStartLimitMs).has_value());
        if (s.imageSent) {
            std::string padded = firmware;
            padded.resize((padded.size() + 511) / 512 * 512, '\xFF');
            EXPECT_EQ(ReadFile(received), padded);
        } else {
            EXPECT_FALSE(std::filesystem::exists(received));
        }
        if (s.onlyPolls) {
            // Cancelled while armed: the device saw polls, then nothing (no byte after the last poll).
            const auto events = DeviceEvents(ReadFile(simLog));
            ASSERT_FALSE(events.empty());
            for (const auto& event : events) EXPECT_EQ(event, "poll");
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Scenarios, CliUpdate, ::testing::ValuesIn(kScenarios),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(CliUpdate, ListPortsShowsTheSimulatorsPort)
{
    const std::string bin = PELLACORE_BIN_DIR;
    TempDir dir;
    const auto configDir = dir.path / "config" / "Tolvenmark Systems";
    std::filesystem::create_directories(configDir);
    SimProcess sim(bin + "/pellacore-bootsim", {"--no-pacing", "--attach", "COM7", "--config-dir",
                                                configDir.string() + "/", "--log", dir.File("bootsim.log")});
    const ProgramRun run = RunProgram({bin + "/pellacore-update-cli", "--list-ports"},
                                      {{"XDG_CONFIG_HOME", (dir.path / "config").string()}}, {"DISPLAY"},
                                      kRunLimitMs);
    ASSERT_FALSE(run.timedOut);
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_NE(run.out.find("COM7  " + sim.SlavePath() + "\n"), std::string::npos) << run.out;
    // Nothing was opened: the simulator saw no byte.
    sim.Signal(SIGTERM);
    ASSERT_TRUE(sim.WaitExit(SimProcess::kStartLimitMs).has_value());
    EXPECT_TRUE(DeviceEvents(ReadFile(dir.File("bootsim.log"))).empty());
}

// A FIFO named as the description (or a device like /dev/zero as the firmware) would block the open
// or be read for ever: the run ends at once with the reason instead.
TEST(CliUpdate, FilesThatAreNoRegularFilesEndTheRunAtOnce)
{
    const std::string bin = PELLACORE_BIN_DIR;
    TempDir dir;
    ASSERT_EQ(mkfifo(dir.File("release.txt").c_str(), 0600), 0);
    dir.Write("zero.txt", "2.0.0.52\nzero.bin\n");
    std::filesystem::create_symlink("/dev/zero", dir.File("zero.bin"));
    const std::pair<std::string, std::string> cases[] = {
        {dir.File("release.txt"), "Not a regular file (" + dir.File("release.txt") + ")"},
        {dir.File("zero.txt"), "Not a regular file (" + dir.File("zero.bin") + ")"},
    };
    for (const auto& [description, why] : cases) {
        SCOPED_TRACE(description);
        const ProgramRun run =
            RunProgram({bin + "/pellacore-update-cli", "--port", "7", "--description", description},
                       {{"XDG_CONFIG_HOME", dir.File("config")}, {"TMPDIR", dir.path.string()}}, {"DISPLAY"},
                       kRunLimitMs);
        ASSERT_FALSE(run.timedOut) << run.err;
        EXPECT_EQ(run.exitCode, 3) << run.err;
        EXPECT_NE(run.err.find(why), std::string::npos) << run.err;
    }
}

// An X server that takes connections and never answers them (a dead ssh -X forward): a TCP socket
// that listens on 127.0.0.1 and accepts nothing, named as display host:n.
class SilentDisplay {
public:
    SilentDisplay()
    {
        for (int display = kFirstDisplay; display < kFirstDisplay + kDisplaysTried && name.empty(); ++display) {
            const int candidate = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
            sockaddr_in address{};
            address.sin_family = AF_INET;
            address.sin_port = htons(static_cast<uint16_t>(kX11BasePort + display));
            address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            if (bind(candidate, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 && listen(candidate, 8) == 0) {
                fd = candidate;
                name = "127.0.0.1:" + std::to_string(display);
            } else {
                close(candidate);
            }
        }
    }
    ~SilentDisplay()
    {
        if (fd >= 0) close(fd);
    }
    SilentDisplay(const SilentDisplay&) = delete;
    SilentDisplay& operator=(const SilentDisplay&) = delete;

    static constexpr int kX11BasePort = 6000;
    static constexpr int kFirstDisplay = 300;
    static constexpr int kDisplaysTried = 400;
    int fd = -1;
    std::string name;   // empty when no port was free
};

// With such a display the run neither hangs before the port is opened nor at the port: the display is
// only asked for when the port is busy (to ask the companion program to release it), and then
// within a time limit of its own, after which the busy port is told as without a display.
TEST(CliUpdate, ADisplayThatNeverAnswersHoldsNothingUp)
{
    const std::string bin = PELLACORE_BIN_DIR;
    SilentDisplay display;
    ASSERT_FALSE(display.name.empty()) << "no free TCP port for a display";
    for (const bool busy : {false, true}) {
        SCOPED_TRACE(busy ? "busy port" : "free port");
        TempDir dir;
        const auto configDir = dir.path / "config" / "Tolvenmark Systems";
        std::filesystem::create_directories(configDir);
        std::filesystem::create_directories(dir.path / "tmp");
        dir.Write("release.txt", std::string("2.0.0.52\n") + kFirmwareName + "\n");
        dir.Write(kFirmwareName, Firmware());
        SimProcess sim(bin + "/pellacore-bootsim",
                       {"--no-pacing", "--polls", "1", "--attach", "COM7", "--config-dir", configDir.string() + "/",
                        "--out", dir.File("received.bin"), "--log", dir.File("bootsim.log")});
        int heldFd = -1;
        if (busy) {
            heldFd = open(sim.SlavePath().c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
            ASSERT_GE(heldFd, 0);
            ASSERT_EQ(flock(heldFd, LOCK_EX | LOCK_NB), 0);
        }
        const ProgramRun run = RunProgram(
            {bin + "/pellacore-update-cli", "--port", "7", "--description", dir.File("release.txt")},
            {{"XDG_CONFIG_HOME", (dir.path / "config").string()}, {"TMPDIR", dir.File("tmp")}, {"DISPLAY", display.name}},
            {}, kRunLimitMs);
        if (heldFd >= 0) close(heldFd);
        ASSERT_FALSE(run.timedOut) << run.out << run.err;
        EXPECT_EQ(run.exitCode, busy ? 4 : 0) << "stdout:\n" << run.out << "stderr:\n" << run.err;
        if (busy) {
            EXPECT_NE(run.err.find("Unable to open serial port COM7     \n"), std::string::npos) << run.err;
            sim.Signal(SIGTERM);
        }
        ASSERT_TRUE(sim.WaitExit(SimProcess::kStartLimitMs).has_value());
    }
}

}  // namespace
