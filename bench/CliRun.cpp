#include "bench/CliRun.h"

#include "bench/BenchRig.h"
#include "bench/MeasuredProcess.h"
#include "bench/Report.h"
#include "sim/SimProcess.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

constexpr const char* kCliName = "pellacore-update-cli";
constexpr const char* kFirstPageLine = "Sending firmware page  1  of  ";
// Far beyond a run of a few hundred pages; a run that takes this long has hung.
constexpr int kRunLimitMs = 120000;

// The simulator's port under wine: a number wine gives none of the machine's own ports (it maps
// COM1 to COM4 itself), and the value of the prefix's SERIALCOMM key that lists it during a run.
constexpr int kWinePort = 37;
constexpr const char* kSerialCommKey = "HKLM\\HARDWARE\\DEVICEMAP\\SERIALCOMM";
constexpr const char* kBenchValueName = "\\Device\\PellacoreBench";

// The simulator's line as COM<kWinePort> of the prefix for as long as it lives.
class WinePortLink {
public:
    explicit WinePortLink(const std::string& devicePath)
        : link(PrefixDirectory() + "/dosdevices/com" + std::to_string(kWinePort))
    {
        std::filesystem::remove(link);
        std::filesystem::create_symlink(devicePath, link);
        Wine("reg add '" + std::string(kSerialCommKey) + "' /v '" + kBenchValueName + "' /t REG_SZ /d COM" +
             std::to_string(kWinePort) + " /f");
    }
    ~WinePortLink()
    {
        Wine("reg delete '" + std::string(kSerialCommKey) + "' /v '" + kBenchValueName + "' /f");
        std::error_code ignored;
        std::filesystem::remove(link, ignored);
    }
    WinePortLink(const WinePortLink&) = delete;
    WinePortLink& operator=(const WinePortLink&) = delete;

private:
    static std::string PrefixDirectory()
    {
        const char* prefix = std::getenv("WINEPREFIX");
        if (!prefix || !*prefix) throw std::runtime_error("set WINEPREFIX to the prefix of the Windows build");
        return prefix;
    }
    // Runs wine with arguments already quoted for the shell.
    static void Wine(const std::string& command)
    {
        (void)std::system(("wine " + command + " >/dev/null 2>&1").c_str());
    }

    std::string link;
};

// A Linux path as the Windows program under wine names it (drive Z: is the root).
std::string WinePath(const std::string& path)
{
    std::string text = "Z:" + path;
    for (char& c : text)
        if (c == '/') c = '\\';
    return text;
}

int Measure(BenchRig& rig, int pages, const std::string& name, const std::vector<std::string>& argv)
{
    const MeasuredRun run = RunMeasured(argv, kFirstPageLine, kRunLimitMs);
    const bool imageReceived = rig.ImageReceived();
    const bool success = run.exitStatus == 0 && !run.timedOut;
    const double wholeMs = run.exitMs - run.startMs;

    PrintHeading(name, pages, rig.Firmware().size());
    PrintOutcome(run.timedOut ? "killed at the time limit" : "exit status " + std::to_string(run.exitStatus),
                 imageReceived);
    PrintWallTime("whole run wall time", wholeMs, "start to exit");
    if (run.markMs) {
        const double pagesMs = run.exitMs - *run.markMs;
        PrintWallTime("transfer wall time", pagesMs, "first page line to exit", PagesFloorMs(pages));
        PrintPageTimes(pagesMs, pages, "first page line to exit");
    } else {
        std::printf("  no page line on its stderr: no transfer figures\n");
    }
    PrintCpuTime(name + " CPU", run.cpuMs, wholeMs, "whole run");
    if (!success) std::fprintf(stderr, "%s stdout:\n%s%s stderr:\n%s", name.c_str(), run.out.c_str(), name.c_str(),
                               run.err.c_str());
    return success && imageReceived ? 0 : 1;
}
}  // namespace

int RunThroughCli(int pages)
{
    BenchRig rig(pages);
    return Measure(rig, pages, kCliName,
                   {SimProcess::OwnDirectory() + kCliName, "--port", std::to_string(BenchRig::kPort), "--description",
                    rig.DescriptionPath()});
}

int RunThroughWindowsCli(int pages, const std::string& windowsCli)
{
    BenchRig rig(pages);
    setenv("WINEDEBUG", "-all", 0);
    const WinePortLink link(rig.DevicePath());
    return Measure(rig, pages, std::filesystem::path(windowsCli).filename().string() + " under wine",
                   {"/usr/bin/wine", windowsCli, "--port", std::to_string(kWinePort), "--description",
                    WinePath(rig.DescriptionPath())});
}
