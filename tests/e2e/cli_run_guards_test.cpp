// pellacore-update-cli against pellacore-bootsim where the run's surroundings work against it: a log
// that is one of the run's own files, a device, a FIFO, a planted link or a file the disk refuses;
// standard streams closed at the start; control characters in a path or a version line; a
// temporary directory someone else put in the way, and images left by killed runs; a port list that
// cannot be read; a first run without the firmware's files.
#include "cli/CliOptions.h"
#include "cli/TraceLog.h"
#include "sim/SimProcess.h"
#include "tests/support/CliProcess.h"
#include "tests/e2e/ReadBack.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;

constexpr int kRunLimitMs = 30000;
constexpr const char* kFirmwareName = "PellacoreAT.bin";
constexpr size_t kFirmwareBytes = 2 * 512 + 300;   // 3 pages, the last padded with 0xFF
// ulimit -f counts blocks of 1024 bytes: the log's limit; the page image (3 pages) stays below it.
constexpr size_t kFileLimitBytes = 4096;
constexpr const char* kFileLimitBlocks = "4";
constexpr uid_t kNobody = 65534;

using Args = std::vector<std::string>;

bool Contains(const std::string& text, const std::string& piece) { return text.find(piece) != std::string::npos; }

// A release beside a private configuration and temporary directory, the simulated device, and runs
// of the program on them.
class GuardBench {
public:
    GuardBench()
    {
        fs::create_directories(dir.path / "config" / "Tolvenmark Systems");
        fs::create_directories(dir.path / "tmp");
        fs::create_directories(dir.path / "nosys");
        firmware.resize(kFirmwareBytes);
        for (size_t i = 0; i < firmware.size(); ++i) firmware[i] = static_cast<char>((i * 13 + i / 512) & 0xFF);
        WriteRelease("2.0.0.52");
        dir.Write(kFirmwareName, firmware);
    }

    void WriteRelease(const std::string& version) const
    {
        dir.Write("release.txt", version + "\n" + kFirmwareName + "\n");
    }

    // The simulated device, answering at once and writing what it received to received.bin.
    SimProcess& StartDevice()
    {
        sim = std::make_unique<SimProcess>(std::string(PELLACORE_BIN_DIR) + "/pellacore-bootsim",
                                           Args{"--polls", "1", "--no-pacing", "--out", Received(), "--log",
                                                dir.File("bootsim.log")});
        return *sim;
    }

    // Ends the device when the run sent it nothing; then what it received ("" for nothing).
    std::string DeviceReceived(bool updated)
    {
        if (!updated) sim->Signal(SIGTERM);
        EXPECT_TRUE(sim->WaitExit(SimProcess::kStartLimitMs).has_value());
        return ReadFile(Received());
    }

    std::string Padded() const
    {
        std::string padded = firmware;
        padded.resize((padded.size() + 511) / 512 * 512, '\xFF');
        return padded;
    }

    // The program with args, started through "bash -c <shell>" when shell is given ("$0" is the
    // program, "$@" its arguments).
    ProgramRun Run(const Args& args, const std::string& shell = {}, std::map<std::string, std::string> env = {}) const
    {
        Args argv;
        if (!shell.empty()) argv = {"/bin/bash", "-c", shell};
        argv.push_back(std::string(PELLACORE_BIN_DIR) + "/pellacore-update-cli");
        argv.insert(argv.end(), args.begin(), args.end());
        env.emplace("XDG_CONFIG_HOME", dir.File("config"));
        env.emplace("XDG_CONFIG_DIRS", dir.File("nosys"));
        env.emplace("TMPDIR", dir.File("tmp"));
        const ProgramRun run = RunProgram(argv, env, {"DISPLAY", "WAYLAND_DISPLAY"}, kRunLimitMs);
        EXPECT_FALSE(run.timedOut);
        return run;
    }

    std::string Received() const { return dir.File("received.bin"); }
    std::string Release() const { return dir.File("release.txt"); }
    std::string PrivateDir() const { return dir.File("tmp/pellacore-update-" + std::to_string(geteuid())); }

    TempDir dir;
    std::string firmware;
    std::unique_ptr<SimProcess> sim;
};

// A log that is a file the run reads, a device, a FIFO or a link, or that takes not even its first
// line, ends the run with exit 2 before the device is sent anything, and changes no file.
TEST(CliRunGuards, ALogThatCannotBeKeptSafelyEndsTheRunBeforeAnyPort)
{
    struct Case {
        const char* name;
        // Makes what the log is and returns its path.
        std::function<std::string(GuardBench&)> log;
        const char* reason;
        const char* shell = "";
    };
    const std::string limited = std::string("ulimit -f ") + kFileLimitBlocks + "; exec \"$0\" \"$@\"";
    const Case cases[] = {
        {"the firmware file", [](GuardBench& b) { return b.dir.File(kFirmwareName); }, "it is the firmware file"},
        {"the description", [](GuardBench& b) { return b.Release(); }, "it is the firmware description"},
        {"a second name of the firmware file",
         [](GuardBench& b) {
             fs::create_hard_link(b.dir.path / kFirmwareName, b.dir.path / "update.log");
             return b.dir.File("update.log");
         },
         "it is the firmware file"},
        {"the device's own line", [](GuardBench& b) { return b.sim->SlavePath(); }, "it is a character device"},
        {"a FIFO",
         [](GuardBench& b) {
             mkfifo(b.dir.File("update.log").c_str(), 0600);
             return b.dir.File("update.log");
         },
         "it is a FIFO"},
        {"a link planted to another file",
         [](GuardBench& b) {
             b.dir.Write("victim", "important=1\n");
             fs::create_symlink(b.dir.path / "victim", b.dir.path / "update.log");
             return b.dir.File("update.log");
         },
         "it is a symbolic link"},
        {"a file the size limit leaves no room in",
         [](GuardBench& b) {
             b.dir.Write("update.log", std::string(kFileLimitBytes, 'x'));
             return b.dir.File("update.log");
         },
         "File too large", limited.c_str()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GuardBench bench;
        bench.StartDevice();
        const std::string log = c.log(bench);
        const ProgramRun run = bench.Run(
            {"--device", bench.sim->SlavePath(), "--description", bench.Release(), "--log", log}, c.shell);
        EXPECT_EQ(run.exitCode, 2) << "stdout:\n" << run.out << "stderr:\n" << run.err;
        EXPECT_TRUE(Contains(run.err, "cannot open the log file '" + log + "': ")) << run.err;
        EXPECT_TRUE(Contains(run.err, c.reason)) << run.err;
        EXPECT_EQ(bench.DeviceReceived(false), "");
        EXPECT_EQ(ReadFile(bench.dir.path / kFirmwareName), bench.firmware);
        EXPECT_EQ(ReadFile(bench.Release()), "2.0.0.52\n" + std::string(kFirmwareName) + "\n");
        if (fs::exists(bench.dir.path / "victim")) {
            EXPECT_EQ(ReadFile(bench.dir.path / "victim"), "important=1\n");
        }
    }
}

// A log that takes its first line but not a later one: the update goes on, and the failure is told
// at once and again as the run's last line.
TEST(CliRunGuards, ALogWriteThatFailsLaterIsToldAndTheUpdateGoesOn)
{
    GuardBench bench;
    bench.StartDevice();
    const std::string log = bench.dir.File("update.log");
    const Args args{"--device", bench.sim->SlavePath(), "--description", bench.Release(), "--log", log};
    // The header fits with a few bytes to spare, fewer than any trace line needs.
    const size_t header =
        TraceRunHeader("2026-01-01 00:00:00", CliVersionText("pellacore-update-cli"), args).size() + 1;
    constexpr size_t kSpareBytes = 8;
    bench.dir.Write("update.log", std::string(kFileLimitBytes - header - kSpareBytes, 'x'));

    const ProgramRun run = bench.Run(args, std::string("ulimit -f ") + kFileLimitBlocks + "; exec \"$0\" \"$@\"");
    EXPECT_EQ(run.exitCode, 0) << "stdout:\n" << run.out << "stderr:\n" << run.err;
    const std::string told = "The log file " + log + " could not be written (File too large)";
    EXPECT_TRUE(Contains(run.err, told)) << run.err;
    EXPECT_NE(run.err.find(told), run.err.rfind(told)) << "told once only:\n" << run.err;
    EXPECT_TRUE(run.err.ends_with("the trace of this run is incomplete there.\n")) << run.err;
    EXPECT_EQ(bench.DeviceReceived(true), bench.Padded());
}

// Standard streams closed by whoever started the program: neither the port nor the signal pipe
// takes their numbers, so nothing meant for the terminal reaches the device or stops the run.
TEST(CliRunGuards, ClosedStandardStreamsNeverReachTheDevice)
{
    struct Case {
        const char* name;
        const char* shell;
    };
    const Case cases[] = {
        {"0, 1 and 2 closed", "exec \"$0\" \"$@\" <&- >&- 2>&-"},
        {"1 and 2 closed", "exec \"$0\" \"$@\" >&- 2>&-"},
        {"2 closed", "exec \"$0\" \"$@\" 2>&-"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GuardBench bench;
        bench.StartDevice();
        const std::string log = bench.dir.File("update.log");
        const ProgramRun run =
            bench.Run({"--device", bench.sim->SlavePath(), "--description", bench.Release(), "--log", log}, c.shell);
        EXPECT_EQ(run.exitCode, 0) << ReadFile(log);
        EXPECT_EQ(bench.DeviceReceived(run.exitCode == 0), bench.Padded());
        EXPECT_TRUE(Contains(ReadFile(log), "run ended: Updated (exit status 0)")) << ReadFile(log);
    }
}

// A path and a version line with control characters are printed escaped: nothing sets the
// terminal's title or clears it, and each stays on its line.
TEST(CliRunGuards, ControlCharactersInAPathOrAVersionArePrintedEscaped)
{
    GuardBench bench;
    bench.StartDevice();
    bench.WriteRelease("PLZK\x1b]0;owned\x07 1.10\x1b[2J");
    const fs::path link = bench.dir.path / "tty\x1b[2J\nCOM9";
    fs::create_symlink(bench.sim->SlavePath(), link);

    const ProgramRun run = bench.Run({"--device", link.string(), "--description", bench.Release()});
    EXPECT_EQ(run.exitCode, 0) << "stdout:\n" << run.out << "stderr:\n" << run.err;
    for (const std::string* text : {&run.out, &run.err}) {
        EXPECT_EQ(text->find('\x1b'), std::string::npos) << *text;
        EXPECT_EQ(text->find('\x07'), std::string::npos) << *text;
    }
    EXPECT_TRUE(Contains(run.out, "Firmware version  =  PLZK\\x1B]0;owned\\x07 1.10\\x1B[2J\n")) << run.out;
    EXPECT_TRUE(Contains(run.out, "Serial port  =  " + bench.dir.File("tty\\x1B[2J\\nCOM9") + "\n")) << run.out;
    EXPECT_EQ(bench.DeviceReceived(true), bench.Padded());
}

// A private temporary directory that someone else made, or planted as a link, does not stop the
// update: a new one of the run's own is used, and the person is told. Where none can be made at
// all, the run ends before the port is opened.
TEST(CliRunGuards, ATemporaryDirectoryInTheWayIsReplacedByAFreshOne)
{
    struct Case {
        const char* name;
        std::function<void(GuardBench&)> plant;
        const char* reason;
    };
    const Case cases[] = {
        {"a link to another directory",
         [](GuardBench& b) {
             fs::create_directory(b.dir.path / "elsewhere");
             fs::create_directory_symlink(b.dir.path / "elsewhere", b.PrivateDir());
         },
         "is a symbolic link"},
        {"another user's directory, open to all",
         [](GuardBench& b) {
             fs::create_directory(b.PrivateDir());
             chmod(b.PrivateDir().c_str(), 0777);
             if (chown(b.PrivateDir().c_str(), kNobody, kNobody) != 0) GTEST_SKIP() << "only root can give it away";
         },
         "belongs to user id 65534"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GuardBench bench;
        c.plant(bench);
        if (testing::Test::IsSkipped()) return;
        bench.StartDevice();
        const ProgramRun run = bench.Run({"--device", bench.sim->SlavePath(), "--description", bench.Release()});
        EXPECT_EQ(run.exitCode, 0) << "stdout:\n" << run.out << "stderr:\n" << run.err;
        EXPECT_TRUE(Contains(run.err, c.reason)) << run.err;
        EXPECT_TRUE(Contains(run.err, "This run uses the new private directory " + bench.PrivateDir() + "-"))
            << run.err;
        EXPECT_EQ(bench.DeviceReceived(true), bench.Padded());
        if (fs::exists(bench.dir.path / "elsewhere")) {
            EXPECT_EQ(EntriesIn(bench.dir.path / "elsewhere"), 0u);
        }
    }
    {
        SCOPED_TRACE("no directory can be made: the path that names no device is not even tried");
        GuardBench bench;
        const std::string missingTmp = bench.dir.File("missing/tmp");
        const ProgramRun run = bench.Run({"--device", bench.dir.File("ttyUSB-gone"), "--description", bench.Release()},
                                         {}, {{"TMPDIR", missingTmp}});
        EXPECT_EQ(run.exitCode, 3) << "exit 4 is the port's open, tried first\nstdout:\n" << run.out
                                   << "stderr:\n" << run.err;
        EXPECT_TRUE(Contains(run.err, "could not be created")) << run.err;
        EXPECT_FALSE(Contains(run.err, "Unable to open serial port")) << run.err;
    }
}

// The images of runs that were killed are removed by the next run; one a running update holds
// (locked), an empty one that may have just been made, and any other file stay.
TEST(CliRunGuards, ImagesLeftByKilledRunsAreRemovedAtTheStart)
{
    GuardBench bench;
    fs::create_directory(bench.PrivateDir());
    chmod(bench.PrivateDir().c_str(), 0700);
    const fs::path privateDir = bench.PrivateDir();
    const std::string page(512, '\x5A');
    std::ofstream(privateDir / "Hex-00000000000000aa.tmp", std::ios::binary) << page;
    std::ofstream(privateDir / "Hex-00000000000000bb.tmp", std::ios::binary) << page;
    std::ofstream(privateDir / "Hex-00000000000000cc.tmp", std::ios::binary);
    std::ofstream(privateDir / "notes.txt") << page;
    const int held = open((privateDir / "Hex-00000000000000bb.tmp").c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_EQ(flock(held, LOCK_EX | LOCK_NB), 0);

    bench.StartDevice();
    const ProgramRun run = bench.Run({"--device", bench.sim->SlavePath(), "--description", bench.Release()});
    close(held);
    EXPECT_EQ(run.exitCode, 0) << "stdout:\n" << run.out << "stderr:\n" << run.err;
    EXPECT_EQ(bench.DeviceReceived(true), bench.Padded());
    EXPECT_FALSE(fs::exists(privateDir / "Hex-00000000000000aa.tmp"));
    EXPECT_TRUE(fs::exists(privateDir / "Hex-00000000000000bb.tmp"));
    EXPECT_TRUE(fs::exists(privateDir / "Hex-00000000000000cc.tmp"));
    EXPECT_TRUE(fs::exists(privateDir / "notes.txt"));
    EXPECT_EQ(EntriesIn(privateDir), 3u) << "the run's own image is gone too";
}

// A port list that cannot be read numbers no port: the port asked for is not taken from a guess,
// and the file and its reason are named.
TEST(CliRunGuards, APortListThatCannotBeReadNumbersNoPort)
{
    GuardBench bench;
    const fs::path list = bench.dir.path / "config" / "Tolvenmark Systems" / "serialcomm.conf";
    bench.StartDevice();
    std::ofstream(list) << "[Ports]\nCOM1=" << bench.sim->SlavePath() << "\n;" << std::string(1024 * 1024, 'x')
                        << "\n";
    const std::string reason = list.string() + " cannot be read (it is larger than 1 MiB)";

    const ProgramRun run = bench.Run({"--port", "1", "--description", bench.Release()});
    EXPECT_EQ(run.exitCode, 4) << "stdout:\n" << run.out << "stderr:\n" << run.err;
    EXPECT_TRUE(Contains(run.err, reason)) << run.err;
    const ProgramRun listed = bench.Run({"--list-ports"});
    EXPECT_TRUE(Contains(listed.err, reason)) << listed.err;
    EXPECT_EQ(listed.out, "");
    EXPECT_EQ(bench.DeviceReceived(false), "");
}

// The first run where no firmware was installed says where the firmware comes from, and prints no
// version line with nothing in it.
TEST(CliRunGuards, AFirstRunWithoutTheFirmwareSaysWhereItComesFrom)
{
    GuardBench bench;
    fs::remove(bench.Release());
    const ProgramRun run = bench.Run({"--port", "1", "--description", bench.Release()});
    EXPECT_EQ(run.exitCode, 3) << "stdout:\n" << run.out << "stderr:\n" << run.err;
    EXPECT_FALSE(Contains(run.out, "Firmware version")) << run.out;
    EXPECT_TRUE(Contains(run.err, "The firmware comes with the firmware package (pellacore-at-firmware)")) << run.err;
}

}  // namespace
