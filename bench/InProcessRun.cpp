#include "bench/InProcessRun.h"

#include "app/CKRTX_UpdateApp.h"
#include "bench/BenchRig.h"
#include "bench/Clocks.h"
#include "bench/Report.h"
#include "job/FirmwareRelease.h"
#include "job/UpdateJob.h"
#include "platform/linux/LinuxDirectories.h"
#include "platform/linux/LinuxPlatform.h"

#include <cstdio>
#include <stdexcept>
#include <string>

namespace {

constexpr const char* kApplicationName = "pellacore-bench";
constexpr uint32_t kResetLimitMs = 10000;

struct Measurement {
    double transferMs = 0;   // reset detected to the end of the transfer
    double pagesMs = 0;      // the first page's start to the end of the transfer
    double cpuMs = 0;        // this process, user and system, over transferMs
};

// Notes when the first page starts; everything else a person would see is not wanted here.
class BenchObserver : public UpdateObserver {
public:
    double firstPageMs = 0;
    void OnStatusLine(StatusLine, const std::string&) override {}
    void OnMessage(const Message&) override {}
    void OnPageStarted(uint32_t page, uint32_t) override
    {
        if (page == 1) firstPageMs = MonotonicMs();
    }
};

}  // namespace

int RunInProcess(int pages)
{
    BenchRig rig(pages);
    LinuxPlatform machine(kCompanyName, kApplicationName);
    Platform& platform = machine.Get();
    CKRTX_UpdateApp app(kApplicationName, platform.settings);
    BenchObserver observer;

    const ReleaseLoad release =
        LoadFirmwareRelease(platform.files, rig.DescriptionPath(), rig.ProgramDirectory(), observer);
    if (!release.release) throw std::runtime_error("the firmware is unusable: " + release.failure->message.text);
    PageImagePlace image;
    image.tempDir = PrivateTempDirectory(image.tempDirProblem);
    CRS232 channel(platform.serial);
    PortHandoff handoff(platform.windows, platform.clock);
    UpdateJob job(app, platform, channel, handoff, {rig.ProgramDirectory(), release.release->fileName, image},
                  observer);
    if (!job.Begin(BenchRig::kPort)) throw std::runtime_error("the update did not start: " + job.Outcome()->message.text);

    Measurement m;
    const uint32_t armedAt = platform.clock.Now();
    while (!job.Ended()) {
        if (platform.clock.Now() - armedAt >= kResetLimitMs) throw std::runtime_error("no reset detected");
        platform.clock.Sleep(kResetTickPeriodMs);
        const ResetWait::Event event = job.Tick();
        if (event == ResetWait::Event::LineFailed) job.EndOnLineFailure();
        if (event != ResetWait::Event::ResetSeen) continue;
        const double wall0 = MonotonicMs(), cpu0 = ProcessCpuMs();
        job.RunBootLoaderTransfer();
        const double wall1 = MonotonicMs(), cpu1 = ProcessCpuMs();
        m.transferMs = wall1 - wall0;
        m.cpuMs = cpu1 - cpu0;
        m.pagesMs = observer.firstPageMs > 0 ? wall1 - observer.firstPageMs : 0;
    }
    const UpdateOutcome& outcome = *job.Outcome();
    const bool success = outcome.end == UpdateEnd::Updated;
    const bool imageReceived = rig.ImageReceived();

    PrintHeading("update job in this process", pages, rig.Firmware().size());
    PrintOutcome(success ? "success" : outcome.message.text, imageReceived);
    PrintWallTime("transfer wall time", m.transferMs, "reset detected to the end", TransferFloorMs(pages));
    PrintPageTimes(m.pagesMs, pages, "first page to the end");
    PrintCpuTime("updater CPU time", m.cpuMs, m.transferMs, "transfer wall time");
    std::printf("  pages accepted by the device: %u of %u\n", outcome.pagesSent, outcome.pageCount);
    std::printf("  aims: ratio <= 1.05, CPU fraction < 0.05\n");
    return success && imageReceived ? 0 : 1;
}
