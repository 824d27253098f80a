/*
 * Runs one update job inside this process against one simulated device on BenchRig::kPort and
 * times it. An observer records the wall and CPU clocks when the transfer starts and the wall
 * clock when page 1 starts. Both clocks are read again once RunToOutcome returns, and the
 * differences give the figures that are printed. The check of the received image comes after that
 * second reading, so its wait is not counted.
 */
#include "bench/InProcessRun.h"

#include "app/CKRTX_UpdateApp.h"
#include "bench/BenchRig.h"
#include "bench/Clocks.h"
#include "bench/Report.h"
#include "job/FirmwareRelease.h"
#include "job/RunToOutcome.h"
#include "job/UpdateJob.h"
#include "job/WakeSource.h"
#include "platform/linux/LinuxDirectories.h"
#include "platform/linux/LinuxPlatform.h"

#include <cstdio>
#include <stdexcept>
#include <string>

namespace {

constexpr const char* kApplicationName = "pellacore-bench";
// Passed to RunToOutcome as its time limit; an outcome of ResetTimedOut is turned into an
// exception below.
constexpr uint32_t kResetLimitMs = 10000;

struct Measurement {
    double transferMs = 0;   // reset detected to the end of the transfer
    double pagesMs = 0;      // the first page's start to the end of the transfer
    double cpuMs = 0;        // this process, user and system, over transferMs
};

// Notes when the transfer and its first page start; everything else a person would see is not
// wanted here.
class BenchObserver : public UpdateObserver {
public:
    // Zero until OnTransferStarting runs, so zero later means the transfer never began.
    double transferWallMs = 0, transferCpuMs = 0;
    double firstPageMs = 0;
    void OnStatusLine(StatusLine, const std::string&) override {}
    void OnMessage(const Message&) override {}
    void OnTransferStarting() override
    {
        transferWallMs = MonotonicMs();
        transferCpuMs = ProcessCpuMs();
    }
    void OnPageStarted(uint32_t page, uint32_t) override
    {
        // Only the first page is timed; if it never starts, firstPageMs stays 0 and the per-page
        // figure is reported as 0.
        if (page == 1) firstPageMs = MonotonicMs();
    }
};

}  // namespace

int RunInProcess(int pages)
{
    BenchRig rig(pages);
    LinuxPlatform machine(kCompanyName, kApplicationName);
    Platform& platform = machine.Get();
    BenchObserver observer;

    const ReleaseLoad release =
        LoadFirmwareRelease(platform.files, rig.DescriptionPath(), rig.ProgramDirectory(), observer);
    // An absent release is taken to come with a failure whose message explains it.
    if (!release.release) throw std::runtime_error("the firmware is unusable: " + release.failure->message.text);
    PageImagePlace image;
    image.tempDir = PrivateTempDirectory(image.tempDirProblem);
    CRS232 channel(platform.serial);
    PortHandoff handoff(platform.windows, platform.clock);
    UpdateJob job(platform, channel, handoff, {rig.ProgramDirectory(), release.release->fileName, image}, observer);
    SleepOnly sleep(platform.clock);
    RunToOutcome(job, UpdateTarget::Port(BenchRig::kPort), platform.clock, sleep, kResetLimitMs);
    // Read straight after the job ends, before any printing or image check, so neither adds to the
    // figures.
    const double wall1 = MonotonicMs(), cpu1 = ProcessCpuMs();

    Measurement m;
    // Checked before the transfer start, so a missing reset gets its own message rather than the
    // generic one.
    if (job.Outcome()->end == UpdateEnd::ResetTimedOut) throw std::runtime_error("no reset detected");
    if (observer.transferWallMs == 0)
        throw std::runtime_error("the update did not start: " + job.Outcome()->message.text);
    m.transferMs = wall1 - observer.transferWallMs;
    m.cpuMs = cpu1 - observer.transferCpuMs;
    m.pagesMs = observer.firstPageMs > 0 ? wall1 - observer.firstPageMs : 0;
    const UpdateOutcome& outcome = *job.Outcome();
    const bool success = outcome.end == UpdateEnd::Updated;
    // Blocks until the simulator has exited, so it must follow the clock readings.
    const bool imageReceived = rig.ImageReceived();

    PrintHeading("update job in this process", pages, rig.Firmware().size());
    PrintOutcome(success ? "success" : outcome.message.text, imageReceived);
    PrintWallTime("transfer wall time", m.transferMs, "reset detected to the end", TransferFloorMs(pages));
    PrintPageTimes(m.pagesMs, pages, "first page to the end");
    PrintCpuTime("updater CPU time", m.cpuMs, m.transferMs, "transfer wall time");
    // Shows how far a failed update got, in the job's own page counts.
    std::printf("  pages accepted by the device: %u of %u\n", outcome.pagesSent, outcome.pageCount);
    std::printf("  aims: ratio <= 1.05, CPU fraction < 0.05\n");
    return success && imageReceived ? 0 : 1;
}
