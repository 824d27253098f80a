// pellacore-update-cli under a real terminal (script(1) gives it a pseudo-terminal and records every
// byte): the progress bar is one line redrawn in place with "\r", and the terminal's settings are
// the same after the run as before it.
#include "sim/SimProcess.h"
#include "tests/support/CliProcess.h"
#include "tests/e2e/ReadBack.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace {

constexpr int kRunLimitMs = 30000;
constexpr int kPages = 8;

std::string Quoted(const std::string& text)
{
    return "'" + text + "'";
}

TEST(CliTerminal, TheBarIsRedrawnInPlaceAndTheTerminalIsLeftAsItWas)
{
    const std::string bin = PELLACORE_BIN_DIR;
    TempDir dir;
    const auto configDir = dir.path / "config" / "Tolvenmark Systems";
    std::filesystem::create_directories(configDir);
    std::filesystem::create_directories(dir.path / "tmp");
    dir.Write("Pellacore_AT.txt", "2.0.0.52\nfw.bin\n");
    dir.Write("fw.bin", std::string(kPages * 512, '\x5A'));

    // Paced like the real line, so the bar is redrawn over about a second.
    SimProcess sim(bin + "/pellacore-bootsim",
                   {"--polls", "1", "--attach", "COM7", "--config-dir", configDir.string() + "/", "--log",
                    dir.File("bootsim.log")});

    const std::string before = dir.File("stty-before"), after = dir.File("stty-after");
    const std::string command = "stty -g > " + Quoted(before) + "; " + Quoted(bin + "/pellacore-update-cli") +
                                " --port 7 --description " + Quoted(dir.File("Pellacore_AT.txt")) +
                                "; code=$?; stty -g > " + Quoted(after) + "; exit $code";
    const std::string typescript = dir.File("typescript");
    const ProgramRun run =
        RunProgram({"/usr/bin/script", "-q", "-e", "-c", command, typescript},
                   {{"XDG_CONFIG_HOME", (dir.path / "config").string()}, {"TMPDIR", dir.File("tmp")}},
                   {"DISPLAY"}, kRunLimitMs);
    ASSERT_FALSE(run.timedOut);
    ASSERT_EQ(run.exitCode, 0) << run.out << run.err;

    const std::string bytes = ReadFile(typescript);
    const auto barStart = bytes.find("\r[");
    const auto success = bytes.find("The Pellacore AT Keyboard Wedge firmware has been successfully updated.");
    ASSERT_NE(barStart, std::string::npos) << bytes;
    ASSERT_NE(success, std::string::npos) << bytes;
    ASSERT_LT(barStart, success);
    const std::string bar = bytes.substr(barStart, success - barStart);

    // One line: every page drawn over the last with "\r", a single line end after the last drawing.
    EXPECT_EQ(bar.find('\n'), bar.size() - 1) << bar;
    size_t at = 0;
    for (int page = 1; page <= kPages; ++page) {
        const auto drawn = bar.find("\r[", at);
        ASSERT_NE(drawn, std::string::npos) << "page " << page << "\n" << bar;
        const std::string label = "page " + std::to_string(page) + " of " + std::to_string(kPages);
        EXPECT_EQ(bar.find(label, drawn), bar.find("]", drawn) + 3) << label << "\n" << bar;
        at = drawn + 1;
    }
    // Then one last drawing of the whole transfer with the time it took, and nothing more.
    const auto last = bar.find("\r[", at);
    ASSERT_NE(last, std::string::npos) << bar;
    EXPECT_NE(bar.find("page " + std::to_string(kPages) + " of " + std::to_string(kPages) + "  100%", last),
              std::string::npos) << bar;
    EXPECT_NE(bar.find(" taken", last), std::string::npos) << bar;
    EXPECT_EQ(bar.find("\r[", last + 1), std::string::npos) << bar;
    // The page lines of a non-terminal never appear on a terminal.
    EXPECT_EQ(bytes.find("Sending firmware page"), std::string::npos);

    const std::string settingsBefore = ReadFile(before);
    EXPECT_FALSE(settingsBefore.empty());
    EXPECT_EQ(ReadFile(after), settingsBefore);
}

}  // namespace
