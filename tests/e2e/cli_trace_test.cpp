// The trace of pellacore-update-cli, the real program, against pellacore-bootsim answering with a
// version the updater refuses: -v shows each step on stderr with the version text as received,
// --log appends the same trace run after run, and a log that cannot be opened stops the run before
// the port is touched.
#include "sim/SimProcess.h"
#include "tests/support/CliProcess.h"
#include "tests/e2e/ReadBack.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace {

constexpr int kRunLimitMs = 20000;
const std::string kRejected = R"(version text received "PLZK-AT-9.99\r", expected "PLZK-AT-1.10\r": rejected)";

std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// What the simulated device saw, without its own start and stop lines.
std::vector<std::string> DeviceEvents(const std::filesystem::path& simLog)
{
    std::vector<std::string> events;
    for (const std::string& line : Lines(ReadFile(simLog)))
        if (line.rfind("attached", 0) != 0 && line.rfind("listening", 0) != 0 && line.rfind("stopped", 0) != 0)
            events.push_back(line);
    return events;
}

// The stamped lines of a text, in order.
std::vector<std::string> TraceLines(const std::string& text)
{
    static const std::regex kStamped(R"(\[ *[0-9]+\.[0-9]{3}\] .*)");
    std::vector<std::string> traced;
    for (const std::string& line : Lines(text))
        if (std::regex_match(line, kStamped)) traced.push_back(line);
    return traced;
}

bool HasLineEndingWith(const std::vector<std::string>& lines, const std::string& end)
{
    for (const std::string& line : lines)
        if (line.size() >= end.size() && line.compare(line.size() - end.size(), end.size(), end) == 0) return true;
    return false;
}

struct Bench {
    Bench()
    {
        std::filesystem::create_directories(configDir);
        std::filesystem::create_directories(privateTemp);
        dir.Write("release.txt", "2.0.0.52\nPellacoreAT.bin\n");
        dir.Write("PellacoreAT.bin", std::string(2 * 512, 'p'));
    }
    // A simulator on COM7 that answers the given poll and gives a version the updater refuses.
    SimProcess WrongVersionDevice(const std::string& simLog, int answeredPoll = 1) const
    {
        return SimProcess(std::string(PELLACORE_BIN_DIR) + "/pellacore-bootsim",
                          {"--no-pacing", "--polls", std::to_string(answeredPoll), "--attach", "COM7", "--config-dir", configDir.string() + "/",
                           "--log", dir.File(simLog), "--version", "PLZK-AT-9.99"});
    }
    ProgramRun Run(const std::vector<std::string>& args) const
    {
        std::vector<std::string> argv{std::string(PELLACORE_BIN_DIR) + "/pellacore-update-cli", "--port", "7",
                                      "--description", dir.File("release.txt")};
        argv.insert(argv.end(), args.begin(), args.end());
        return RunProgram(argv, {{"XDG_CONFIG_HOME", (dir.path / "config").string()}, {"TMPDIR", privateTemp.string()}},
                          {"DISPLAY"}, kRunLimitMs);
    }

    TempDir dir;
    std::filesystem::path configDir = dir.path / "config" / "Tolvenmark Systems";
    std::filesystem::path privateTemp = dir.path / "tmp";
};

// The stamp of a traced line in milliseconds since the run began ("[   1.500] ...").
uint32_t StampMs(const std::string& line)
{
    std::smatch match;
    if (!std::regex_search(line, match, std::regex(R"(\[ *([0-9]+)\.([0-9]{3})\])"))) return 0;
    return static_cast<uint32_t>(std::stoul(match[1]) * 1000 + std::stoul(match[2]));
}

// The reset is polled on a half-second tick: never sooner after the previous poll (a trace stamp
// may come a little after its tick, so a poll stamped up to 50 ms early still counts as on time).
TEST(CliTrace, TheResetIsPolledEveryHalfSecond)
{
    constexpr uint32_t kTickMs = 500;
    constexpr uint32_t kStampSlackMs = 50;
    Bench bench;
    SimProcess device = bench.WrongVersionDevice("bootsim-polls.log", 4);
    const ProgramRun run = bench.Run({"--verbose"});
    ASSERT_FALSE(run.timedOut) << run.err;
    EXPECT_EQ(run.exitCode, 1) << run.err;

    std::vector<uint32_t> pollsAtMs;
    for (const std::string& line : TraceLines(run.err))
        if (HasLineEndingWith({line}, "poll sent (0xC0)")) pollsAtMs.push_back(StampMs(line));
    ASSERT_GE(pollsAtMs.size(), 4u) << run.err;
    for (size_t i = 1; i < pollsAtMs.size(); ++i)
        EXPECT_GE(pollsAtMs[i] - pollsAtMs[i - 1], kTickMs - kStampSlackMs) << "poll " << i + 1 << "\n" << run.err;
}

TEST(CliTrace, AWrongVersionIsTracedAsReceivedAndEachRunIsAppendedToTheLog)
{
    Bench bench;
    const std::string log = bench.dir.File("update.log");

    // First run, verbose: every step on stderr, stamped, up to the version text received.
    {
        SimProcess device = bench.WrongVersionDevice("bootsim-1.log");
        const ProgramRun run = bench.Run({"--verbose", "--log", log});
        ASSERT_FALSE(run.timedOut) << run.err;
        EXPECT_EQ(run.exitCode, 1) << run.err;
        const std::vector<std::string> traced = TraceLines(run.err);
        for (const std::string& step : {std::string("poll sent (0xC0)"), std::string("reset seen (0xD0)"),
                                        std::string(R"(unlock text sent "~^%-PLZK-QX-207-3.45")"), kRejected,
                                        std::string("run ended: DeviceFailed (exit status 1)")})
            EXPECT_TRUE(HasLineEndingWith(traced, step)) << step << "\nstderr:\n" << run.err;
        // The message the person reads is unchanged beside it.
        EXPECT_NE(run.err.find("Invalid version response from the Pellacore AT Keyboard Wedge.     \n"), std::string::npos);
        // The same trace went to the log, after the run's header.
        const std::vector<std::string> logged = Lines(ReadFile(log));
        ASSERT_FALSE(logged.empty());
        EXPECT_TRUE(std::regex_match(logged[0], std::regex(R"(=== [0-9]{4}-[0-9]{2}-[0-9]{2} [0-9:]{8}  )"
                                                           R"(pellacore-update-cli 2\.0\.0\.52  args: --port 7 .*)")))
            << logged[0];
        EXPECT_NE(logged[0].find("--verbose --log " + log), std::string::npos) << logged[0];
        EXPECT_EQ(std::vector<std::string>(logged.begin() + 1, logged.end()), traced);
    }

    // A log that cannot be opened: a usage error before the port is touched.
    {
        SimProcess device = bench.WrongVersionDevice("bootsim-2.log");
        const ProgramRun run = bench.Run({"--log", bench.dir.File("missing/update.log")});
        ASSERT_FALSE(run.timedOut) << run.err;
        EXPECT_EQ(run.exitCode, 2) << run.err;
        EXPECT_NE(run.err.find("cannot open the log file '" + bench.dir.File("missing/update.log") + "'"),
                  std::string::npos)
            << run.err;
        device.Signal(SIGTERM);
        ASSERT_TRUE(device.WaitExit(SimProcess::kStartLimitMs).has_value());
        EXPECT_TRUE(DeviceEvents(bench.dir.File("bootsim-2.log")).empty());
    }

    // Second run, quiet: nothing of the trace on stderr, but appended to the log after a header of its own.
    {
        const size_t firstRunLines = Lines(ReadFile(log)).size();
        SimProcess device = bench.WrongVersionDevice("bootsim-3.log");
        const ProgramRun run = bench.Run({"-q", "--log", log});
        ASSERT_FALSE(run.timedOut) << run.err;
        EXPECT_EQ(run.exitCode, 1) << run.err;
        EXPECT_TRUE(TraceLines(run.err).empty()) << run.err;

        const std::vector<std::string> logged = Lines(ReadFile(log));
        ASSERT_GT(logged.size(), firstRunLines);
        EXPECT_EQ(logged[firstRunLines].rfind("=== ", 0), 0u) << logged[firstRunLines];
        EXPECT_NE(logged[firstRunLines].find("args: --port 7 --description "), std::string::npos);
        EXPECT_NE(logged[firstRunLines].find("-q --log " + log), std::string::npos) << logged[firstRunLines];
        const std::vector<std::string> secondRun(logged.begin() + static_cast<std::ptrdiff_t>(firstRunLines) + 1,
                                                 logged.end());
        EXPECT_TRUE(HasLineEndingWith(secondRun, kRejected));
        for (const std::string& line : secondRun) EXPECT_EQ(TraceLines(line).size(), 1u) << "not stamped: " << line;
    }
}

}  // namespace
