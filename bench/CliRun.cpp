#include "bench/CliRun.h"

#include "bench/BenchRig.h"
#include "bench/MeasuredProcess.h"
#include "bench/Report.h"
#include "sim/SimProcess.h"

#include <cstdio>
#include <string>

namespace {

constexpr const char* kCliName = "pellacore-update-cli";
constexpr const char* kFirstPageLine = "Sending firmware page  1  of  ";
// Far beyond a run of a few hundred pages; a run that takes this long has hung.
constexpr int kRunLimitMs = 120000;

}  // namespace

int RunThroughCli(int pages)
{
    BenchRig rig(pages);
    const MeasuredRun run =
        RunMeasured({SimProcess::OwnDirectory() + kCliName, "--port", std::to_string(BenchRig::kPort),
                     "--description", rig.DescriptionPath()},
                    kFirstPageLine, kRunLimitMs);
    const bool imageReceived = rig.ImageReceived();
    const bool success = run.exitStatus == 0 && !run.timedOut;
    const double wholeMs = run.exitMs - run.startMs;

    PrintHeading(kCliName, pages, rig.Firmware().size());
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
    PrintCpuTime(std::string(kCliName) + " CPU", run.cpuMs, wholeMs, "whole run");
    if (!success) std::fprintf(stderr, "%s stdout:\n%s%s stderr:\n%s", kCliName, run.out.c_str(), kCliName,
                               run.err.c_str());
    return success && imageReceived ? 0 : 1;
}
