// pellacore-bench: one whole update of a 64-page firmware against pellacore-bootsim (no line
// pacing) with the real clock, serial driver, files and settings, and the figures of the transfer:
// wall time per page against the floor the pauses set, and the updater's CPU time. The update runs
// either in this process (InProcessRun.h) or through pellacore-update-cli (CliRun.h); --devices N
// updates N devices at once through it and holds that against one (DevicesAtOnceRun.h).
#include "bench/CliRun.h"
#include "bench/DevicesAtOnceRun.h"
#include "bench/InProcessRun.h"

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>

namespace {

constexpr int kDefaultPages = 64;
// The simulated devices are COM1 up to COM<n>, and ports go up to COM100.
constexpr int kMaxDevices = 100;

constexpr const char* kUsage =
    "usage: pellacore-bench [--cli | --windows-cli <exe> | --devices <n: 1-100>] [--pages <count>]\n"
    "  Updates a firmware of <count> pages (default 64) in pellacore-bootsim --no-pacing and prints\n"
    "  the figures: by default the update job runs in this process; with --cli\n"
    "  the update runs through the pellacore-update-cli program beside this one; with\n"
    "  --windows-cli through the Windows program <exe> under wine, in $WINEPREFIX; with\n"
    "  --devices through pellacore-update-cli updating one simulated device alone, then <n> at\n"
    "  once, and the wall time and the CPU time per device of the second against the first.\n";

}  // namespace

int main(int argc, char* argv[])
{
    int pages = kDefaultPages;
    bool throughCli = false;
    std::string windowsCli;
    int devices = 0;   // 0: not --devices
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--help") {
            std::fputs(kUsage, stdout);
            return 0;
        }
        if (arg == "--cli") {
            throughCli = true;
        } else if (arg == "--windows-cli" && i + 1 < argc) {
            windowsCli = argv[++i];
        } else if (arg == "--devices" && i + 1 < argc && std::atoi(argv[i + 1]) > 0 &&
                   std::atoi(argv[i + 1]) <= kMaxDevices) {
            devices = std::atoi(argv[++i]);
        } else if (arg == "--pages" && i + 1 < argc && std::atoi(argv[i + 1]) > 0) {
            pages = std::atoi(argv[++i]);
        } else {
            std::fputs(kUsage, stderr);
            return 2;
        }
    }
    try {
        if (!windowsCli.empty()) return RunThroughWindowsCli(pages, windowsCli);
        if (devices > 0) return RunDevicesAtOnce(pages, devices);
        return throughCli ? RunThroughCli(pages) : RunInProcess(pages);
    } catch (const std::exception& failure) {
        std::fprintf(stderr, "pellacore-bench: %s\n", failure.what());
        return 1;
    }
}
