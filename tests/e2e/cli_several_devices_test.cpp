// pellacore-update-cli updating several devices at once, each against a pellacore-bootsim of its own
// on a pseudo-terminal: every device updated or failed on its own, the lines named by their port (or
// redrawn in place on a terminal), the summary table, the failures' whole texts, the exit status of
// the first device not updated, Ctrl-C that cancels the armed devices and lets transfers finish, the
// trace of each device, --all, a device asked for twice or under two names, the ports beyond the
// window's port choices, and devices left without a thread.
#include "sim/SimProcess.h"
#include "tests/support/CliProcess.h"
#include "tests/e2e/ReadBack.h"
#include "tests/support/ExpectedTexts.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr int kRunLimitMs = 30000;
constexpr int kWaitLimitMs = 10000;
constexpr int kLastPort = 100;
constexpr const char* kFirmwareName = "PellacoreAT.bin";
constexpr const char* kPrompt = Expected::kResetPrompt;
constexpr const char* kVersionFailure = "Invalid version response from the Pellacore AT Keyboard Wedge.";
constexpr const char* kSuccess = "The Pellacore AT Keyboard Wedge firmware has been successfully updated.";
constexpr const char* kTransferGoesOn = "Ctrl-C: the transfer goes on, so that no device is left half-written.";
constexpr const char* kWrongVersion = "PLZK-AT-9.99";

std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

bool Contains(const std::string& text, const std::string& piece)
{
    return text.find(piece) != std::string::npos;
}

size_t LinesEqualTo(const std::string& text, const std::string& wanted)
{
    size_t count = 0;
    for (const std::string& line : Lines(text)) count += line == wanted ? 1 : 0;
    return count;
}

// Blocks until the file holds a line equal to line, at most limitMs.
bool WaitForLine(const std::filesystem::path& file, const std::string& line, int limitMs)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(limitMs);
    while (LinesEqualTo(ReadFile(file), line) == 0) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

// Whether sig waits in the process's shared pending set, not yet taken by its handler: a second one
// sent now would merge with it and never be counted.
bool SignalPending(pid_t pid, int sig)
{
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("ShdPnd:", 0) == 0) return (std::stoull(line.substr(7), nullptr, 16) >> (sig - 1)) & 1;
    return false;
}

// Ctrl-C pressed count times, each after the program took the one before.
void PressCtrlC(pid_t pid, int count)
{
    for (int i = 0; i < count; ++i) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kWaitLimitMs);
        while (SignalPending(pid, SIGINT) && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        kill(pid, SIGINT);
    }
}

// One row of the run's summary table, cut at the header's column starts.
struct SummaryRow {
    std::string port, devicePath, result, pages, exit;
    bool operator==(const SummaryRow&) const = default;
};

std::ostream& operator<<(std::ostream& os, const SummaryRow& row)
{
    return os << "{" << row.port << " | " << row.devicePath << " | " << row.result << " | " << row.pages << " | "
              << row.exit << "}";
}

// The rows after the last "Port  Device path ..." header of text (wider with a wider port name), up to
// an empty line.
std::vector<SummaryRow> SummaryRows(const std::string& text)
{
    const std::vector<std::string> lines = Lines(text);
    size_t header = lines.size();
    for (size_t i = 0; i < lines.size(); ++i)
        if (std::regex_search(lines[i], std::regex("^Port +Device path"))) header = i;
    if (header == lines.size()) return {};
    const std::string& names = lines[header];
    std::vector<size_t> starts;
    for (const char* name : {"Port", "Device path", "Result", "Pages", "Time", "Exit"}) starts.push_back(names.find(name));
    auto cell = [&starts](const std::string& line, size_t column) {
        const size_t from = std::min(starts[column], line.size());
        const size_t to = column + 1 < starts.size() ? std::min(starts[column + 1], line.size()) : line.size();
        std::string text = line.substr(from, to - from);
        while (!text.empty() && text.back() == ' ') text.pop_back();
        return text;
    };
    std::vector<SummaryRow> rows;
    for (size_t i = header + 1; i < lines.size() && !lines[i].empty(); ++i)
        rows.push_back({cell(lines[i], 0), cell(lines[i], 1), cell(lines[i], 2), cell(lines[i], 3), cell(lines[i], 5)});
    return rows;
}

// A bench of simulated devices: a configuration directory whose port list offers only the
// simulators attached to it, a private temporary directory, the description and the firmware.
class Bench {
public:
    explicit Bench(size_t firmwareBytes) : configDir(dir.path / "config" / "Tolvenmark Systems")
    {
        std::filesystem::create_directories(configDir);
        std::filesystem::create_directories(dir.path / "tmp");
        dir.Write("release.txt", std::string("2.0.0.52\n") + kFirmwareName + "\n");
        firmware.resize(firmwareBytes);
        for (size_t i = 0; i < firmware.size(); ++i) firmware[i] = static_cast<char>((i * 13 + i / 512) & 0xFF);
        dir.Write(kFirmwareName, firmware);
        // The machine's own serial ports must never be polled (--all would take them): every number
        // is held by an entry whose device does not exist, so none is left to number them with. A
        // simulator attached as COM<n> replaces its entry.
        std::ofstream list(configDir / "serialcomm.conf");
        list << "[Ports]\n";
        for (int port = 1; port <= kLastPort; ++port) list << "COM" << port << "=" << dir.File("absent-tty") << port << "\n";
    }

    // Starts a simulator attached as COM<port>, logging to Log(port), the image going to Received(port).
    SimProcess& Attach(int port, const std::vector<std::string>& faults)
    {
        std::vector<std::string> args{"--attach", "COM" + std::to_string(port), "--config-dir", configDir.string() + "/",
                                      "--out", Received(port).string(), "--log", Log(port).string()};
        args.insert(args.end(), faults.begin(), faults.end());
        sims[port] = std::make_unique<SimProcess>(std::string(PELLACORE_BIN_DIR) + "/pellacore-bootsim", args);
        return *sims[port];
    }
    SimProcess& Sim(int port) { return *sims.at(port); }
    // Lists COM<port> as path in place of its entry.
    void ListAs(int port, const std::string& path)
    {
        const std::filesystem::path list = configDir / "serialcomm.conf";
        const std::string entry = "COM" + std::to_string(port) + "=";
        std::string text;
        for (const std::string& line : Lines(ReadFile(list)))
            text += (line.rfind(entry, 0) == 0 ? entry + path : line) + "\n";
        std::ofstream(list) << text;
    }
    // A link of the bench's own to target, named name in its directory.
    std::string Link(const std::string& name, const std::string& target)
    {
        const std::filesystem::path link = dir.path / name;
        std::filesystem::create_symlink(target, link);
        return link.string();
    }
    std::filesystem::path Log(int port) const { return dir.path / ("bootsim-COM" + std::to_string(port) + ".log"); }
    std::filesystem::path Received(int port) const { return dir.path / ("received-COM" + std::to_string(port) + ".bin"); }
    std::string Description() const { return dir.File("release.txt"); }
    std::string Cli() const { return std::string(PELLACORE_BIN_DIR) + "/pellacore-update-cli"; }
    std::map<std::string, std::string> Environment() const
    {
        return {{"XDG_CONFIG_HOME", (dir.path / "config").string()}, {"TMPDIR", dir.File("tmp")}};
    }
    std::filesystem::path ImageDir() const
    {
        return dir.path / "tmp" / ("pellacore-update-" + std::to_string(getuid()));
    }
    std::filesystem::path SettingsFile() const { return configDir / "pellacore-update.conf"; }

    // The updater's arguments, then --description.
    ProgramRun Run(const std::vector<std::string>& args, const std::string& trigger = {},
                   const std::function<void(pid_t)>& onTrigger = {}) const
    {
        std::vector<std::string> argv{Cli()};
        argv.insert(argv.end(), args.begin(), args.end());
        argv.insert(argv.end(), {"--description", Description()});
        return RunProgram(argv, Environment(), {"DISPLAY"}, kRunLimitMs, trigger, onTrigger);
    }

    // What the device holds after a whole update: the firmware padded with 0xFF to whole pages.
    std::string Padded() const
    {
        std::string padded = firmware;
        padded.resize((padded.size() + 511) / 512 * 512, '\xFF');
        return padded;
    }

    // Once the run is over: a simulator that got an image has ended by itself; stop the others.
    void ExpectImage(int port, bool sent)
    {
        SCOPED_TRACE("COM" + std::to_string(port));
        if (!sent) Sim(port).Signal(SIGTERM);
        ASSERT_TRUE(Sim(port).WaitExit(SimProcess::kStartLimitMs).has_value());
        if (sent)
            EXPECT_EQ(ReadFile(Received(port)), Padded());
        else
            EXPECT_FALSE(std::filesystem::exists(Received(port)));
    }

    TempDir dir;
    std::filesystem::path configDir;
    std::string firmware;
    std::map<int, std::unique_ptr<SimProcess>> sims;
};

const std::vector<std::string> kUnpaced{"--no-pacing", "--polls", "1"};
const std::vector<std::string> kLateReset{"--no-pacing", "--polls", "6"};
const std::vector<std::string> kWrongBootLoader{"--no-pacing", "--polls", "1", "--version", kWrongVersion};

// The lines of text before its first empty line that are not the run's header ("Firmware file..."):
// what the devices printed before the summary or the failures' texts.
std::vector<std::string> DeviceLinesOf(const std::string& text)
{
    std::vector<std::string> lines;
    for (const std::string& line : Lines(text)) {
        if (line.empty()) break;
        if (line.rfind("Firmware file  =", 0) != 0 && line.rfind("Firmware version  =", 0) != 0) lines.push_back(line);
    }
    return lines;
}

struct OrderCase {
    const char* name;
    std::vector<std::string> args;
    std::vector<int> rowPorts;   // the summary's rows, in the order given
    int exitCode;
};

// COM3 and COM4 (whose reset comes five polls later) are updated, COM5 answers another version; in
// either order the exit status is that of the first device not updated, whatever comes after it.
TEST(CliSeveralDevices, UpdatesEachDeviceOnItsOwnAndReportsEachEnd)
{
    const OrderCase cases[] = {
        {"the failing device first", {"--port", "5", "--port", "3", "-C4"}, {5, 3, 4}, 1},
        {"the failing device second, a port not offered last", {"--port", "3", "--port", "COM5", "-C4", "--port", "9"},
         {3, 5, 4, 9}, 1},
    };
    for (const OrderCase& c : cases) {
        SCOPED_TRACE(c.name);
        Bench bench(5 * 512 + 200);   // 6 pages
        bench.Attach(3, kUnpaced);
        bench.Attach(4, kLateReset);
        bench.Attach(5, kWrongBootLoader);
        const ProgramRun run = bench.Run(c.args);
        ASSERT_FALSE(run.timedOut) << run.out << run.err;
        EXPECT_EQ(run.exitCode, c.exitCode) << "stdout:\n" << run.out << "stderr:\n" << run.err;

        const std::map<int, SummaryRow> expectedRows{
            {3, {"COM3", bench.Sim(3).SlavePath(), "updated", "6/6", "0"}},
            {4, {"COM4", bench.Sim(4).SlavePath(), "updated", "6/6", "0"}},
            {5, {"COM5", bench.Sim(5).SlavePath(), "failed", "-", "1"}},
            {9, {"COM9", "-", "not offered", "-", "4"}},
        };
        std::vector<SummaryRow> expected;
        for (const int port : c.rowPorts) expected.push_back(expectedRows.at(port));
        EXPECT_EQ(SummaryRows(run.out), expected) << run.out;

        // Not on a terminal: every line of a device names it.
        for (const std::string& text : {run.out, run.err})
            for (const std::string& line : DeviceLinesOf(text))
                EXPECT_TRUE(std::regex_match(line, std::regex("COM[3459]: .+"))) << line;
        for (const int port : {3, 4, 5})
            EXPECT_EQ(LinesEqualTo(run.err, "COM" + std::to_string(port) + ": " + kPrompt), 1u) << run.err;
        for (const int port : {3, 4}) {
            const std::string name = "COM" + std::to_string(port) + ": ";
            for (int page = 1; page <= 6; ++page)
                EXPECT_EQ(LinesEqualTo(run.err, name + "Sending firmware page  " + std::to_string(page) + "  of  6"), 1u)
                    << run.err;
            EXPECT_EQ(LinesEqualTo(run.out, name + "Boot loader version  =  PLZK-AT-1.10"), 1u) << run.out;
            EXPECT_EQ(LinesEqualTo(run.out, name + kSuccess), 1u) << run.out;
        }
        EXPECT_EQ(LinesEqualTo(run.err, std::string("COM5: ") + kVersionFailure), 1u) << run.err;
        EXPECT_FALSE(Contains(run.err, "COM5: Sending")) << run.err;
        EXPECT_FALSE(Contains(run.out, "COM5: Boot loader version")) << run.out;

        // Each failure's whole text under its port and device, and only the failures'.
        EXPECT_TRUE(Contains(run.err, "\nCOM5 (" + bench.Sim(5).SlavePath() + "):\n" + kVersionFailure +
                                          "     \n\nFirmware update terminated.\n"))
            << run.err;
        EXPECT_EQ(Contains(run.err, "\nCOM9:\nCOM9 is not offered (offered: COM3, COM4, COM5).\n"),
                  c.rowPorts.size() == 4)
            << run.err;
        EXPECT_FALSE(Contains(run.err, "COM3 (")) << run.err;
        EXPECT_FALSE(Contains(run.err, "COM4 (")) << run.err;

        EXPECT_EQ(EntriesIn(bench.ImageDir()), 0u) << "every page image is deleted";
        EXPECT_EQ(StoredPort(bench.SettingsFile()), std::nullopt) << "a run of several devices remembers no port";
        bench.ExpectImage(3, true);
        bench.ExpectImage(4, true);
        bench.ExpectImage(5, false);
    }
}

// The same kind of run with standard error a terminal (script(1) gives the program a pseudo-terminal
// and keeps what it wrote): one line per device, redrawn in place as a block, each device's last
// state in the last drawing, then the summary.
TEST(CliSeveralDevices, RedrawsOneLinePerDeviceOnATerminal)
{
    Bench bench(5 * 512 + 200);   // 6 pages
    bench.Attach(3, kUnpaced);
    bench.Attach(4, kLateReset);
    bench.Attach(5, kWrongBootLoader);
    const std::string typescript = bench.dir.File("typescript");
    // A width that holds the whole failure line.
    const std::string command = "stty cols 120; exec " + bench.Cli() + " --port 3 --port 4 --port 5 --description " +
                                bench.Description();
    const ProgramRun run =
        RunProgram({"/usr/bin/script", "-qfec", command, typescript}, bench.Environment(), {"DISPLAY"}, kRunLimitMs);
    ASSERT_FALSE(run.timedOut) << run.out << run.err;
    EXPECT_EQ(run.exitCode, 1) << run.out << run.err;
    std::string screen = ReadFile(typescript);
    std::erase(screen, '\r');

    // Every move up climbs the whole block of three, which follows at once, a device a line.
    const std::regex up("\x1b\\[(\\d+)A");
    size_t lastBlock = std::string::npos;
    for (std::sregex_iterator it(screen.begin(), screen.end(), up), end; it != end; ++it) {
        EXPECT_EQ((*it)[1].str(), "3") << "a move up of another count";
        lastBlock = static_cast<size_t>(it->position());
    }
    ASSERT_NE(lastBlock, std::string::npos) << "never redrawn:\n" << screen;
    const std::regex block("\x1b\\[3A\x1b\\[2KCOM3  [^\n]*\n\x1b\\[2KCOM4  [^\n]*\n\x1b\\[2KCOM5  [^\n]*\n");
    size_t redrawn = 0, moves = 0, clearedLines = 0;
    for (std::sregex_iterator it(screen.begin(), screen.end(), block), end; it != end; ++it) ++redrawn;
    for (size_t at = screen.find("\x1b[3A"); at != std::string::npos; at = screen.find("\x1b[3A", at + 1)) ++moves;
    for (size_t at = screen.find("\x1b[2K"); at != std::string::npos; at = screen.find("\x1b[2K", at + 1)) ++clearedLines;
    EXPECT_EQ(redrawn, moves) << "every move up is followed by the whole block:\n" << screen;
    EXPECT_EQ(clearedLines, 3 * (moves + 1)) << "the first drawing and each redrawing, three lines each";

    for (const char* line : {"COM3  waiting for reset", "COM4  waiting for reset", "COM5  waiting for reset"})
        EXPECT_TRUE(Contains(screen, std::string("\x1b[2K") + line + "\n")) << line;
    for (const char* port : {"COM3", "COM4"})
        EXPECT_TRUE(std::regex_search(screen, std::regex(std::string("\x1b\\[2K") + port + "  \\[#+\\]  page 6 of 6 ")))
            << port << " shows its last page:\n" << screen;

    const std::vector<std::string> last = Lines(screen.substr(lastBlock));
    ASSERT_GE(last.size(), 3u);
    EXPECT_EQ(last[0].rfind("\x1b[3A\x1b[2KCOM3  updated", 0), 0u) << last[0];
    EXPECT_EQ(last[1].rfind("\x1b[2KCOM4  updated", 0), 0u) << last[1];
    EXPECT_EQ(last[2], std::string("\x1b[2KCOM5  failed: ") + kVersionFailure);

    // Nothing printed line by line for a device, and the summary below the last drawing.
    EXPECT_FALSE(std::regex_search(screen, std::regex("(^|\n)COM[345]: "))) << screen;
    const std::string afterBlock = screen.substr(lastBlock);
    const std::vector<SummaryRow> expected{
        {"COM3", bench.Sim(3).SlavePath(), "updated", "6/6", "0"},
        {"COM4", bench.Sim(4).SlavePath(), "updated", "6/6", "0"},
        {"COM5", bench.Sim(5).SlavePath(), "failed", "-", "1"},
    };
    EXPECT_EQ(SummaryRows(afterBlock), expected) << screen;
    EXPECT_TRUE(Contains(afterBlock, "\nCOM5 (" + bench.Sim(5).SlavePath() + "):\n" + kVersionFailure)) << screen;
    bench.ExpectImage(3, true);
    bench.ExpectImage(4, true);
    bench.ExpectImage(5, false);
}

struct CtrlCCase {
    const char* name;
    bool armedDevice;   // COM4 waits for a reset that never comes
    int presses;
    int exitCode;
    bool transferCompletes;
};

// Ctrl-C while COM3 transfers at the pace of the line (and, in a run of two, COM4 waits for its
// reset): the first press cancels the armed device at once, nothing more is sent to it, and lets the
// transfer finish; a second one interrupts the transfer cleanly. A run of one device does the same.
TEST(CliSeveralDevices, CtrlCCancelsTheArmedDevicesAndASecondOneStopsTheTransfers)
{
    const CtrlCCase cases[] = {
        {"two devices, one Ctrl-C", true, 1, 5, true},
        {"two devices, two Ctrl-C", true, 2, 5, false},
        {"one device, one Ctrl-C", false, 1, 0, true},
        {"one device, two Ctrl-C", false, 2, 5, false},
    };
    for (const CtrlCCase& c : cases) {
        SCOPED_TRACE(c.name);
        Bench bench(23 * 512 + 100);   // 24 pages, about 140 ms each at the line's pace
        bench.Attach(3, {"--polls", "1"});
        std::vector<std::string> args{"--port", "3"};
        if (c.armedDevice) {
            bench.Attach(4, {"--no-pacing", "--wait-reset"});
            args.insert(args.end(), {"--port", "4", "--verbose"});
        }
        const ProgramRun run = bench.Run(args, "Sending firmware page  2  of  24", [&](pid_t pid) {
            if (c.armedDevice) {
                EXPECT_TRUE(WaitForLine(bench.Log(4), "poll", kWaitLimitMs)) << "COM4 is polled";
            }
            PressCtrlC(pid, c.presses);
        });
        ASSERT_FALSE(run.timedOut) << run.out << run.err;
        EXPECT_EQ(run.exitCode, c.exitCode) << "stdout:\n" << run.out << "stderr:\n" << run.err;
        if (c.presses == 1) {
            EXPECT_TRUE(Contains(run.err, std::string(kTransferGoesOn))) << run.err;
        }
        const std::string interrupted = Expected::kUpdateInterruptedLine;
        if (c.transferCompletes)
            EXPECT_FALSE(Contains(run.err, interrupted)) << run.err;
        else
            EXPECT_TRUE(Contains(run.err, interrupted + "\n\nFirmware update terminated.\n")) << run.err;

        if (c.armedDevice) {
            const std::vector<SummaryRow> expected{
                {"COM3", bench.Sim(3).SlavePath(), c.transferCompletes ? "updated" : "interrupted",
                 c.transferCompletes ? "24/24" : "", c.transferCompletes ? "0" : "5"},
                {"COM4", bench.Sim(4).SlavePath(), "cancelled", "-", "5"},
            };
            std::vector<SummaryRow> rows = SummaryRows(run.out);
            ASSERT_EQ(rows.size(), 2u) << run.out;
            if (!c.transferCompletes) {
                // Stopped after some pages, before the last.
                EXPECT_TRUE(std::regex_match(rows[0].pages, std::regex("([1-9]|1[0-9]|2[0-3])/24"))) << rows[0].pages;
                rows[0].pages.clear();
            }
            EXPECT_EQ(rows, expected) << run.out;
            EXPECT_TRUE(Contains(run.err, "\nCOM4 (" + bench.Sim(4).SlavePath() + "):\nUpdate cancelled.\n")) << run.err;

            // The armed device's job ended at the signal, while the transfer still ran, and polled
            // no more: its end is traced before the transfer's, and no poll after it.
            const std::regex stamped("\\[ *\\d+\\.\\d{3}\\] (.*)");
            std::vector<std::string> steps;
            for (const std::string& line : Lines(run.err)) {
                std::smatch step;
                if (std::regex_match(line, step, stamped)) steps.push_back(step[1]);
            }
            const auto startsWith = [](const std::string& prefix) {
                return [prefix](const std::string& step) { return step.rfind(prefix, 0) == 0; };
            };
            const auto com4Ended = std::find_if(steps.begin(), steps.end(), startsWith("COM4: run ended: Cancelled"));
            const auto com3Ended = std::find_if(steps.begin(), steps.end(), startsWith("COM3: run ended: "));
            ASSERT_NE(com4Ended, steps.end()) << run.err;
            ASSERT_NE(com3Ended, steps.end()) << run.err;
            if (c.transferCompletes) {
                EXPECT_LT(com4Ended, com3Ended) << run.err;
            }
            EXPECT_TRUE(std::none_of(com4Ended, steps.end(), startsWith("COM4: poll sent"))) << run.err;
            // The armed device saw polls and nothing else.
            bench.Sim(4).Signal(SIGTERM);
            ASSERT_TRUE(bench.Sim(4).WaitExit(SimProcess::kStartLimitMs).has_value());
            const std::string log = ReadFile(bench.Log(4));
            for (const std::string& line : Lines(log)) {
                if (line != "poll") {
                    EXPECT_TRUE(line.rfind("attached", 0) == 0 || line.rfind("listening", 0) == 0 ||
                                line.rfind("stopped", 0) == 0)
                        << line;
                }
            }
        }
        bench.ExpectImage(3, c.transferCompletes);
        EXPECT_EQ(LinesEqualTo(ReadFile(bench.Log(3)), "end marker"), c.transferCompletes ? 1u : 0u);
        EXPECT_EQ(EntriesIn(bench.ImageDir()), 0u) << "every page image is deleted";
    }
}

// --verbose and --log in a run of two: each step of each device in the trace, named by its port,
// the version text the failing one received escaped; the log holds the same lines as the screen.
TEST(CliSeveralDevices, TraceNamesEachDevice)
{
    Bench bench(2 * 512 + 10);   // 3 pages
    bench.Attach(3, kUnpaced);
    bench.Attach(4, kWrongBootLoader);
    const std::string logFile = bench.dir.File("update.log");
    const ProgramRun run = bench.Run({"--port", "3", "--port", "4", "--verbose", "--log", logFile});
    ASSERT_FALSE(run.timedOut) << run.out << run.err;
    EXPECT_EQ(run.exitCode, 1) << run.out << run.err;

    const std::vector<std::string> log = Lines(ReadFile(logFile));
    ASSERT_GE(log.size(), 2u);
    EXPECT_TRUE(std::regex_match(log.front(), std::regex("=== \\S+ \\S+  pellacore-update-cli \\S+  args: --port 3 "
                                                         "--port 4 --verbose --log \\S+ --description \\S+")))
        << log.front();
    const std::regex stamped("\\[ *\\d+\\.\\d{3}\\] (.*)");
    std::vector<std::string> steps;
    for (size_t i = 1; i < log.size(); ++i) {
        std::smatch step;
        ASSERT_TRUE(std::regex_match(log[i], step, stamped)) << log[i];
        steps.push_back(step[1]);
        EXPECT_TRUE(Contains(run.err, log[i] + "\n")) << "on the screen too: " << log[i];
    }
    // Every line but the run's last names its device.
    EXPECT_EQ(steps.back(), "run ended: exit status 1");
    for (size_t i = 0; i + 1 < steps.size(); ++i)
        EXPECT_TRUE(std::regex_match(steps[i], std::regex("COM[34]: .+"))) << steps[i];
    auto has = [&steps](const std::string& wanted) { return std::count(steps.begin(), steps.end(), wanted) == 1; };
    EXPECT_TRUE(has("COM4: version text received \"PLZK-AT-9.99\\r\", expected \"PLZK-AT-1.10\\r\": rejected"));
    EXPECT_TRUE(has("COM4: run ended: DeviceFailed (exit status 1)"));
    EXPECT_TRUE(has("COM3: version text received \"PLZK-AT-1.10\\r\""));
    EXPECT_TRUE(has("COM3: page 3 of 3 accepted (0x21 '!')"));
    EXPECT_TRUE(has("COM3: end marker sent (FF FF FF FF)"));
    EXPECT_TRUE(has("COM3: run ended: Updated (exit status 0)"));
    EXPECT_FALSE(std::any_of(steps.begin(), steps.end(), [](const std::string& step) {
        return step.rfind("COM4: page", 0) == 0 || step.rfind("COM4: end marker", 0) == 0;
    }));
    bench.ExpectImage(3, true);
    bench.ExpectImage(4, false);
}

struct AskedCase {
    const char* name;
    std::vector<int> simPorts;
    std::vector<std::string> args;   // "@" stands for the path of the first simulator's line
    std::vector<int> linkedPorts{};  // listed as a link of their own to the first simulator's line
};

// --all takes every offered port (here only the simulators'); a device asked for by its port and by
// its path is updated once, whichever comes first.
TEST(CliSeveralDevices, AllPortsAndADeviceAskedForTwice)
{
    const AskedCase cases[] = {
        {"--all", {3, 8}, {"--all"}},
        {"its port, then its path", {3}, {"--port", "3", "--device", "@"}},
        {"its path, then its port", {3}, {"--device", "@", "--port", "COM3"}},
        // One device under two names of the port list: the device is the same once links are
        // followed, whichever name it is asked by.
        {"--all with a second name", {3, 8}, {"--all"}, {6}},
        {"its two names", {3}, {"--port", "3", "--port", "6"}, {6}},
        {"its second name, then its path", {3}, {"--port", "3", "--port", "6", "--device", "@"}, {6, 9}},
    };
    for (const AskedCase& c : cases) {
        SCOPED_TRACE(c.name);
        Bench bench(2 * 512 + 10);   // 3 pages
        for (const int port : c.simPorts) bench.Attach(port, kUnpaced);
        for (const int port : c.linkedPorts)
            bench.ListAs(port, bench.Link("COM" + std::to_string(port), bench.Sim(c.simPorts.front()).SlavePath()));
        std::vector<std::string> args = c.args;
        for (std::string& arg : args)
            if (arg == "@") arg = bench.Sim(c.simPorts.front()).SlavePath();
        const ProgramRun run = bench.Run(args);
        ASSERT_FALSE(run.timedOut) << run.out << run.err;
        EXPECT_EQ(run.exitCode, 0) << "stdout:\n" << run.out << "stderr:\n" << run.err;
        std::vector<SummaryRow> expected;
        for (const int port : c.simPorts)
            expected.push_back({"COM" + std::to_string(port), bench.Sim(port).SlavePath(), "updated", "3/3", "0"});
        EXPECT_EQ(SummaryRows(run.out), expected) << run.out;
        for (const int port : c.simPorts) {
            bench.ExpectImage(port, true);
            EXPECT_EQ(LinesEqualTo(ReadFile(bench.Log(port)), "unlock ok"), 1u) << "one session on COM" << port;
        }
    }
}

// The window holds 22 port choices; the terminal program offers every port of COM1 to COM100. Here
// COM1 to COM24 are files (offered, as their paths exist, but no serial devices) and COM25 the device.
TEST(CliSeveralDevices, PortsBeyondTheWindowsChoicesAreOffered)
{
    constexpr int kDevicePort = 25;
    const std::vector<std::vector<std::string>> asked{{"--port", "25"}, {"--all"}};
    for (const std::vector<std::string>& args : asked) {
        SCOPED_TRACE(args.front());
        Bench bench(2 * 512 + 10);   // 3 pages
        for (int port = 1; port < kDevicePort; ++port) {
            bench.dir.Write("no-serial-device" + std::to_string(port), "");
            bench.ListAs(port, bench.dir.File("no-serial-device" + std::to_string(port)));
        }
        bench.Attach(kDevicePort, kUnpaced);
        const ProgramRun run = bench.Run(args);
        ASSERT_FALSE(run.timedOut) << run.out << run.err;
        if (args.front() == "--all") {
            const std::vector<SummaryRow> rows = SummaryRows(run.out);
            ASSERT_EQ(rows.size(), static_cast<size_t>(kDevicePort)) << run.out << run.err;
            EXPECT_EQ(rows.back(), (SummaryRow{"COM25", bench.Sim(kDevicePort).SlavePath(), "updated", "3/3", "0"}));
            EXPECT_EQ(run.exitCode, 4) << run.err;   // the files cannot be opened as serial devices
        } else {
            // One device: the run of one, with no table.
            EXPECT_EQ(run.exitCode, 0) << "stdout:\n" << run.out << "stderr:\n" << run.err;
            EXPECT_TRUE(Contains(run.out, "Serial port  =  COM25  (" + bench.Sim(kDevicePort).SlavePath() + ")\n"))
                << run.out;
        }
        bench.ExpectImage(kDevicePort, true);
    }
}

// When no thread is left for a device's update, that device fails with the system's reason; those
// whose thread started are updated, and the run ends with its summary and the status of the first
// device not updated. The threads are refused by a preloaded library (as a limit on processes
// would refuse them), after the number of threads given.
TEST(CliSeveralDevices, DevicesWithoutAThreadFailWithTheReasonAndTheRunEnds)
{
    Bench bench(2 * 512 + 10);   // 3 pages
    for (const int port : {3, 4, 5}) bench.Attach(port, kUnpaced);
    std::map<std::string, std::string> environment = bench.Environment();
    environment["LD_PRELOAD"] = PELLACORE_THREAD_LIMIT_LIBRARY;
    environment["PELLACORE_TEST_THREADS"] = "1";
    const ProgramRun run = RunProgram({bench.Cli(), "--port", "3", "--port", "4", "--port", "5", "--description",
                                       bench.Description()},
                                      environment, {"DISPLAY"}, kRunLimitMs);
    ASSERT_FALSE(run.timedOut) << run.out << run.err;
    EXPECT_EQ(run.exitCode, 4) << "stdout:\n" << run.out << "stderr:\n" << run.err;
    const std::vector<SummaryRow> expected{
        {"COM3", bench.Sim(3).SlavePath(), "updated", "3/3", "0"},
        {"COM4", bench.Sim(4).SlavePath(), "cannot open", "-", "4"},
        {"COM5", bench.Sim(5).SlavePath(), "cannot open", "-", "4"},
    };
    EXPECT_EQ(SummaryRows(run.out), expected) << run.out << run.err;
    for (const int port : {4, 5})
        EXPECT_TRUE(Contains(run.err, "COM" + std::to_string(port) + " (" + bench.Sim(port).SlavePath() +
                                          "):\nNo thread could be started for this device's update.\n" +
                                          "Resource temporarily unavailable"))
            << run.err;
    EXPECT_EQ(EntriesIn(bench.ImageDir()), 0u);
    bench.ExpectImage(3, true);
    bench.ExpectImage(4, false);
    bench.ExpectImage(5, false);
}

}  // namespace
