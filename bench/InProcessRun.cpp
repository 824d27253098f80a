#include "bench/InProcessRun.h"

#include "app/CKRTX_UpdateApp.h"
#include "bench/BenchRig.h"
#include "bench/Clocks.h"
#include "bench/HeadlessHost.h"
#include "bench/Report.h"
#include "platform/linux/LinuxDirectories.h"
#include "platform/linux/LinuxPlatform.h"
#include "ui/CKRTX_UpdateDlg.h"
#include "ui/ControlIds.h"

#include <cstdio>
#include <stdexcept>
#include <string>

namespace {

constexpr const char* kApplicationName = "pellacore-bench";
constexpr uint32_t kResetLimitMs = 10000;

struct Measurement {
    double transferMs = 0;   // reset detected to the end of its handler
    double pagesMs = 0;      // the first page's progress to the end of the handler
    double cpuMs = 0;        // this process, user and system, over transferMs
};

}  // namespace

int RunInProcess(int pages)
{
    BenchRig rig(pages);
    LinuxPlatform machine(kApplicationName);
    Platform& platform = machine.Get();
    CKRTX_UpdateApp app(kApplicationName, platform.settings);
    app.commandLinePort = BenchRig::kPort;
    HeadlessHost host;
    CKRTX_UpdateDlg dlg(app, platform, host);
    dlg.programDir = rig.ProgramDirectory();
    dlg.tempDir = PrivateTempDirectory(dlg.tempDirProblem);

    Measurement m;
    double firstPageMs = 0;
    host.onProgress = [&](int page, int) {
        if (page == 1) firstPageMs = MonotonicMs();
    };

    dlg.OnInitDialog();
    if (!host.IsItemEnabled(ControlId::kBeginUpdate))
        throw std::runtime_error("Begin Update stays disabled: " + host.GetItemText(ControlId::kFirmwareFileLine));
    dlg.OnBeginUpdate();
    if (host.lastBox) throw std::runtime_error("the update did not start: " + host.lastBox->text);

    const uint32_t armedAt = platform.clock.Now();
    while (!host.lastBox) {
        if (platform.clock.Now() - armedAt >= kResetLimitMs) throw std::runtime_error("no reset detected");
        platform.clock.Sleep(kPollTimerPeriodMs);
        dlg.OnTimer(kPollTimerId);
        while (!host.posted.empty()) {
            const unsigned message = host.posted.front();
            host.posted.pop_front();
            if (message != WM_RESET_DETECTED) {
                dlg.OnPostedMessage(message);
                continue;
            }
            const double wall0 = MonotonicMs(), cpu0 = ProcessCpuMs();
            dlg.OnPostedMessage(message);
            const double wall1 = MonotonicMs(), cpu1 = ProcessCpuMs();
            m.transferMs = wall1 - wall0;
            m.cpuMs = cpu1 - cpu0;
            m.pagesMs = firstPageMs > 0 ? wall1 - firstPageMs : 0;
        }
    }
    const bool success = host.lastBox->title == "Firmware Update Complete";
    const bool imageReceived = rig.ImageReceived();

    PrintHeading("window logic in this process", pages, rig.Firmware().size());
    PrintOutcome(success ? "success" : host.lastBox->text, imageReceived);
    PrintWallTime("transfer wall time", m.transferMs, "reset detected to the end", TransferFloorMs(pages));
    PrintPageTimes(m.pagesMs, pages, "first page to the end");
    PrintCpuTime("updater CPU time", m.cpuMs, m.transferMs, "transfer wall time");
    std::printf("  aims: ratio <= 1.05, CPU fraction < 0.05\n");
    return success && imageReceived ? 0 : 1;
}
