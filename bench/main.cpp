// pellacore-bench: one whole update of a 64-page firmware against pellacore-bootsim (no line
// pacing) with the real clock, serial driver, files and settings, and the figures of the transfer:
// wall time per page against the floor the pauses set, and the updater's CPU time.
#include "app/CKRTX_UpdateApp.h"
#include "bench/HeadlessHost.h"
#include "platform/linux/LinuxDirectories.h"
#include "platform/linux/LinuxPlatform.h"
#include "sim/SimProcess.h"
#include "ui/CKRTX_UpdateDlg.h"
#include "ui/ControlIds.h"

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

constexpr int kDefaultPages = 64;
constexpr int kPort = 1;
constexpr size_t kPageBytes = 512;
constexpr const char* kApplicationName = "pellacore-bench";
// The pauses of the transfer: settle before the unlock, after the unlock, per page (address, data,
// checksum), after the end marker.
constexpr double kSettleMs = 100, kAfterUnlockMs = 20, kPagePausesMs = 20 + 10 + 20, kAfterEndMarkerMs = 20;
constexpr uint32_t kResetLimitMs = 10000;

double NowMs(clockid_t clock)
{
    timespec now{};
    clock_gettime(clock, &now);
    return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
}

// A scratch directory for the configuration, the firmware, the page image and the received image.
class ScratchDirectory {
public:
    ScratchDirectory()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "pellacore-bench-XXXXXX").string();
        if (!mkdtemp(pattern.data())) throw std::runtime_error("cannot make a scratch directory");
        path = pattern;
    }
    ~ScratchDirectory()
    {
        std::error_code ignored;
        std::filesystem::remove_all(path, ignored);
    }
    ScratchDirectory(const ScratchDirectory&) = delete;
    ScratchDirectory& operator=(const ScratchDirectory&) = delete;
    std::string operator/(const std::string& name) const { return (path / name).string(); }

private:
    std::filesystem::path path;
};

std::vector<uint8_t> MakeFirmware(size_t bytes)
{
    std::vector<uint8_t> firmware(bytes);
    uint32_t state = 0x2545F491u;
    for (auto& byte : firmware) {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        byte = static_cast<uint8_t>(state);
    }
    return firmware;
}

void WriteFile(const std::string& path, const void* data, size_t size)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(static_cast<const char*>(data), static_cast<std::streamsize>(size));
    if (!out) throw std::runtime_error("cannot write " + path);
}

struct Measurement {
    double transferMs = 0;     // reset detected to the end of the handler
    double pagesMs = 0;        // the first page's progress to the result box
    double cpuMs = 0;          // this process, user and system, over transferMs
    bool success = false;
    std::string boxText;
};

int Run(int pages)
{
    ScratchDirectory scratch;
    const std::string configHome = scratch / "config";
    const std::string programDir = scratch / "program" + "/";
    std::filesystem::create_directories(programDir);
    // The updater's own directories of this run, never the user's; no display: no companion windows.
    setenv("XDG_CONFIG_HOME", configHome.c_str(), 1);
    setenv("TMPDIR", (scratch / "").c_str(), 1);
    unsetenv("DISPLAY");

    const std::vector<uint8_t> firmware = MakeFirmware(static_cast<size_t>(pages) * kPageBytes);
    WriteFile(programDir + "bench.bin", firmware.data(), firmware.size());
    const std::string description = "BENCH-1.00\nbench.bin\n";
    WriteFile(programDir + "Pellacore_AT.txt", description.data(), description.size());

    const std::string received = scratch / "received.bin";
    SimProcess sim(SimProcess::OwnDirectory() + "pellacore-bootsim",
                   {"--no-pacing", "--polls", "1", "--attach", "COM" + std::to_string(kPort), "--config-dir",
                    CompanyConfigDirectory(), "--out", received, "--log", scratch / "bootsim.log"});

    LinuxPlatform machine(kApplicationName);
    Platform& platform = machine.Get();
    CKRTX_UpdateApp app(kApplicationName, platform.settings);
    app.commandLinePort = kPort;
    HeadlessHost host;
    CKRTX_UpdateDlg dlg(app, platform, host);
    dlg.programDir = programDir;
    dlg.tempDir = PrivateTempDirectory(dlg.tempDirProblem);

    Measurement m;
    double firstPageMs = 0;
    host.onProgress = [&](int page, int) {
        if (page == 1) firstPageMs = NowMs(CLOCK_MONOTONIC);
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
            const double wall0 = NowMs(CLOCK_MONOTONIC), cpu0 = NowMs(CLOCK_PROCESS_CPUTIME_ID);
            dlg.OnPostedMessage(message);
            const double wall1 = NowMs(CLOCK_MONOTONIC), cpu1 = NowMs(CLOCK_PROCESS_CPUTIME_ID);
            m.transferMs = wall1 - wall0;
            m.cpuMs = cpu1 - cpu0;
            m.pagesMs = firstPageMs > 0 ? wall1 - firstPageMs : 0;
        }
    }
    m.boxText = host.lastBox->text;
    m.success = host.lastBox->title == "Firmware Update Complete";

    const bool simEnded = sim.WaitExit(SimProcess::kStartLimitMs).value_or(-1) == 0;
    std::ifstream in(received, std::ios::binary);
    const std::vector<uint8_t> image{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    const bool imageEqual = simEnded && image == firmware;

    const double floorAllMs = kSettleMs + kAfterUnlockMs + pages * kPagePausesMs + kAfterEndMarkerMs;
    const double floorPagesMs = pages * kPagePausesMs + kAfterEndMarkerMs;
    std::printf("pellacore-bench: %d pages (%zu bytes) against pellacore-bootsim --no-pacing\n", pages,
                firmware.size());
    std::printf("  result                      %s\n", m.success ? "success" : m.boxText.c_str());
    std::printf("  image received == firmware  %s\n", imageEqual ? "yes" : "NO");
    std::printf("  transfer wall time          %8.1f ms  (reset detected to the end; floor %.0f ms)  ratio %.3f\n",
                m.transferMs, floorAllMs, m.transferMs / floorAllMs);
    std::printf("  wall time per page          %8.2f ms  (first page to the end; floor %.0f ms)  ratio %.3f\n",
                m.pagesMs / pages, kPagePausesMs, m.pagesMs / floorPagesMs);
    std::printf("  updater CPU time            %8.1f ms  fraction of wall time %.4f\n", m.cpuMs,
                m.transferMs > 0 ? m.cpuMs / m.transferMs : 0.0);
    std::printf("  aims: ratio <= 1.05, CPU fraction < 0.05\n");
    return m.success && imageEqual ? 0 : 1;
}

}  // namespace

int main(int argc, char* argv[])
{
    int pages = kDefaultPages;
    if (argc == 3 && std::string(argv[1]) == "--pages") pages = std::atoi(argv[2]);
    if (argc != 1 && !(argc == 3 && pages > 0)) {
        std::fprintf(stderr, "usage: pellacore-bench [--pages <count>]\n");
        return 2;
    }
    try {
        return Run(pages);
    } catch (const std::exception& failure) {
        std::fprintf(stderr, "pellacore-bench: %s\n", failure.what());
        return 1;
    }
}
