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

}  // namespace

CliFigures MeasureCli(BenchRig& rig, int pages, const std::string& name, const std::vector<std::string>& argv,
                      const std::string& what)
{
    const MeasuredRun run = RunMeasured(argv, kFirstPageLine, kRunLimitMs);
    const int imagesReceived = rig.ImagesReceived();
    const bool success = run.exitStatus == 0 && !run.timedOut;
    CliFigures figures;
    figures.wholeMs = run.exitMs - run.startMs;
    figures.cpuMs = run.cpuMs;
    figures.ok = success && imagesReceived == rig.DeviceCount();

    PrintHeading(name + what, pages, rig.Firmware().size());
    const std::string result = run.timedOut ? "killed at the time limit" : "exit status " + std::to_string(run.exitStatus);
    if (rig.DeviceCount() == 1)
        PrintOutcome(result, imagesReceived == 1);
    else
        PrintOutcome(result, imagesReceived, rig.DeviceCount());
    PrintWallTime("whole run wall time", figures.wholeMs, "start to exit");
    if (run.markMs) {
        figures.pagesMs = run.exitMs - *run.markMs;
        PrintWallTime("transfer wall time", *figures.pagesMs, "first page line to exit", PagesFloorMs(pages));
        PrintPageTimes(*figures.pagesMs, pages, "first page line to exit");
    } else {
        std::printf("  no page line on its stderr: no transfer figures\n");
    }
    PrintCpuTime(name + " CPU", run.cpuMs, figures.wholeMs, "whole run");
    if (!success) std::fprintf(stderr, "%s stdout:\n%s%s stderr:\n%s", name.c_str(), run.out.c_str(), name.c_str(),
                               run.err.c_str());
    return figures;
}

int RunThroughCli(int pages)
{
    BenchRig rig(pages);
    const CliFigures figures = MeasureCli(rig, pages, kCliName,
                                          {SimProcess::OwnDirectory() + kCliName, "--port",
                                           std::to_string(BenchRig::kPort), "--description", rig.DescriptionPath()});
    return figures.ok ? 0 : 1;
}

int RunThroughWindowsCli(int pages, const std::string& windowsCli)
{
    BenchRig rig(pages);
    setenv("WINEDEBUG", "-all", 0);
    const WinePortLink link(rig.DevicePath());
    const CliFigures figures =
        MeasureCli(rig, pages, std::filesystem::path(windowsCli).filename().string() + " under wine",
                   {"/usr/bin/wine", windowsCli, "--port", std::to_string(kWinePort), "--description",
                    WinePath(rig.DescriptionPath())});
    return figures.ok ? 0 : 1;
}
