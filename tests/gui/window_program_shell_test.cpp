// The window program pellacore-update started from a shell: --help and --version answered before
// anything else, and a plain message with exit status 1 instead of Qt's abort when there is no
// graphical session. Runs the real program as a child; this folder's QT_QPA_PLATFORM=offscreen is
// taken away from the child wherever the case is about the display.
#include "cli/CliOptions.h"
#include "tests/support/CliProcess.h"
#include "tests/support/TempDir.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace {

const std::string kProgram = std::string(PELLACORE_BIN_DIR) + "/pellacore-update";
// The program answers these at once; the limit only stops a program that hangs.
constexpr int kRunLimitMs = 30000;
// An X display number with no server behind it (checked by FreeDisplay).
constexpr const char* kMissingDisplay = ":97";

using Args = std::vector<std::string>;

// A private home for the child: settings, port list, temporary files and the Wayland runtime
// directory all in a fresh directory, so a test sees whatever the program wrote there.
class WindowProgramShell : public ::testing::Test {
protected:
    WindowProgramShell()
    {
        std::filesystem::create_directory(home.File("config"));
        std::filesystem::create_directory(home.File("tmp"));
        std::filesystem::create_directory(home.File("runtime"));
        chmod(home.File("runtime").c_str(), 0700);
    }

    // Runs the program with args, without any display, with env on top.
    ProgramRun Run(const Args& args, std::map<std::string, std::string> env = {}) const
    {
        Args argv{kProgram};
        argv.insert(argv.end(), args.begin(), args.end());
        env.emplace("XDG_CONFIG_HOME", home.File("config"));
        env.emplace("TMPDIR", home.File("tmp"));
        env.emplace("XDG_RUNTIME_DIR", home.File("runtime"));
        std::vector<std::string> unset{"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"};
        for (const auto& [name, value] : env) std::erase(unset, name);
        return RunProgram(argv, env, unset, kRunLimitMs);
    }

    // True while the program has written nothing: no settings, port list or temporary directory.
    bool NothingWritten() const { return EntriesIn(home.File("config")) == 0 && EntriesIn(home.File("tmp")) == 0; }

    // False when an X server listens on kMissingDisplay after all (its socket exists).
    static bool FreeDisplay() { return !std::filesystem::exists(std::string("/tmp/.X11-unix/X") + (kMissingDisplay + 1)); }

    TempDir home;
};

// Without a session the program ends with one line that says what it needs and what to use, never
// with Qt's abort; its own and Qt's switches do not change that, nor do near misses of --help.
TEST_F(WindowProgramShell, WithoutAGraphicalSessionItSaysSoInOneLineAndExits1)
{
    if (!FreeDisplay()) GTEST_SKIP() << "an X server answers on " << kMissingDisplay;
    struct Case {
        const char* name;
        Args args;
        std::map<std::string, std::string> env;
        const char* reason;   // in the message's parentheses
    };
    const std::string missingDisplay = std::string("cannot open the X display ") + kMissingDisplay;
    const Case cases[] = {
        {"no display at all", {}, {}, "no display is set"},
        {"a port switch", {"-C3"}, {}, "no display is set"},
        {"Qt switches, which must not choose a platform", {"-platform", "offscreen", "-display", ":0"}, {},
         "no display is set"},
        {"near misses of the shell arguments", {"-help", "--Help", "-H", "/h", "--help=1", "--versions"}, {},
         "no display is set"},
        {"an X display nobody serves", {}, {{"DISPLAY", kMissingDisplay}}, missingDisplay.c_str()},
        {"the X platform asked for by name", {}, {{"DISPLAY", kMissingDisplay}, {"QT_QPA_PLATFORM", "xcb"}},
         missingDisplay.c_str()},
        {"a Wayland display left over from another session", {},
         {{"DISPLAY", kMissingDisplay}, {"WAYLAND_DISPLAY", "wayland-97"}}, missingDisplay.c_str()},
        {"only a Wayland display, with no compositor behind it", {}, {{"WAYLAND_DISPLAY", "wayland-97"}},
         "no Wayland compositor answers on wayland-97 and no X display is set"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ProgramRun run = Run(c.args, c.env);
        EXPECT_FALSE(run.timedOut);
        EXPECT_EQ(run.exitCode, 1) << "128 + 6 is Qt's abort\n" << run.err;
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(run.err, std::string("pellacore-update: this window needs a graphical session (") + c.reason +
                               "); pellacore-update-cli updates from a terminal.\n");
        EXPECT_TRUE(NothingWritten());
    }
}

// A platform plug-in that cannot start (here one that does not exist) ends the program with Qt's
// own message, the platform named, and exit status 1, instead of Qt's abort.
TEST_F(WindowProgramShell, APlatformThatCannotStartIsNamedAndEndsWithStatus1)
{
    const ProgramRun run = Run({}, {{"QT_QPA_PLATFORM", "bogus"}});
    EXPECT_FALSE(run.timedOut);
    EXPECT_EQ(run.exitCode, 1) << "128 + 6 is Qt's abort\n" << run.err;
    EXPECT_EQ(run.out, "");
    EXPECT_NE(run.err.find("Qt platform plugin"), std::string::npos) << run.err;
    EXPECT_TRUE(run.err.ends_with("pellacore-update: the window's platform \"bogus\" (QT_QPA_PLATFORM) could not "
                                  "be started; pellacore-update-cli updates from a terminal.\n"))
        << run.err;
}

// --help, -h and --version are answered wherever they stand, before any display, platform plug-in,
// setting or port is used: the platform named here does not exist, so making the QApplication would
// abort, and the plug-in loader's debug output would show on standard error.
TEST_F(WindowProgramShell, HelpAndVersionNeedNoDisplayAndTouchNothing)
{
    const std::string version = CliVersionText("pellacore-update") + "\n";
    struct Case {
        Args args;
        bool help;   // else the version
    };
    const Case cases[] = {
        {{"--help"}, true},
        {{"-h"}, true},
        {{"--version"}, false},
        {{"-C3", "ignored", "/C7", "--help"}, true},
        {{"-platform", "xcb", "-h", "-C3"}, true},
        {{"--version", "--help"}, false},   // the first one counts
        {{"-h", "--version"}, true},
    };
    const std::map<std::string, std::string> env{{"QT_QPA_PLATFORM", "no-such-platform"}, {"QT_DEBUG_PLUGINS", "1"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.args));
        const ProgramRun run = Run(c.args, env);
        EXPECT_FALSE(run.timedOut);
        EXPECT_EQ(run.exitCode, 0) << run.err;
        EXPECT_EQ(run.err, "");
        EXPECT_TRUE(NothingWritten());
        if (!c.help) {
            EXPECT_EQ(run.out, version);
            continue;
        }
        EXPECT_EQ(run.out.rfind("Usage: pellacore-update [-C<n> | /C<n>]\n", 0), 0u) << run.out;
        for (const char* mentioned : {"-C<n>, /C<n>", "COM<n>", "1 to 100", "--version", "ignored",
                                      "pellacore-update-cli", "Pellacore_AT.txt",
                                      "Tolvenmark Systems/pellacore-update.conf", "serialcomm.conf"})
            EXPECT_NE(run.out.find(mentioned), std::string::npos) << mentioned << " is not in\n" << run.out;
    }
}

// The offscreen platform (asked for in the environment, as these tests do) still opens the window
// without a display, and a -platform switch on the command line does not replace it: a plug-in of
// that name does not exist, so Qt would abort if it saw the switch. The run is stopped once Qt has
// loaded the offscreen plug-in.
TEST_F(WindowProgramShell, OffscreenPlatformFromTheEnvironmentStillOpensWithoutADisplay)
{
    const std::string loaded = "libqoffscreen.so\" loaded library";
    Args argv{kProgram, "-platform", "no-such-platform", "-C3"};
    const std::map<std::string, std::string> env{{"QT_QPA_PLATFORM", "offscreen"}, {"QT_DEBUG_PLUGINS", "1"},
                                                 {"XDG_CONFIG_HOME", home.File("config")},
                                                 {"TMPDIR", home.File("tmp")},
                                                 {"XDG_RUNTIME_DIR", home.File("runtime")}};
    const ProgramRun run = RunProgram(argv, env, {"DISPLAY", "WAYLAND_DISPLAY"}, kRunLimitMs, loaded,
                                      [](pid_t pid) { kill(pid, SIGTERM); });
    EXPECT_FALSE(run.timedOut);
    EXPECT_NE(run.err.find(loaded), std::string::npos) << run.err;
    EXPECT_EQ(run.err.find("graphical session"), std::string::npos) << run.err;
    EXPECT_EQ(run.exitCode, 128 + SIGTERM) << "stopped by the test, not ended by itself";
}

}  // namespace
