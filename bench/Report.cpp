/*
 * Computes the benchmark's lower bounds from the boot loader's fixed waits and prints each figure
 * as an aligned line. The floors add up only the waits, so a ratio against a floor shows how much
 * longer than its pauses a run took. Every print function pads its label to the same width so that
 * the figures line up.
 */
#include "bench/Report.h"

#include "protocol/BootLoader.h"

#include <cstdio>

namespace {
// The waits every page pays: after its address, after its data and after its checksum.
constexpr double kPerPagePausesMs =
    BootLoader::kAfterAddressWaitMs + BootLoader::kAfterDataWaitMs + BootLoader::kAfterChecksumWaitMs;
// Label column width used by every line, so that figures from different print calls line up.
constexpr int kLabelWidth = 27;
}  // namespace

double PagesFloorMs(int pages)
{
    // For example, 3 pages cost three sets of page waits plus one wait after the end marker.
    return pages * kPerPagePausesMs + BootLoader::kAfterEndMarkerWaitMs;
}

double TransferFloorMs(int pages)
{
    // The whole transfer adds the settle and unlock waits that come before the first page.
    return BootLoader::kSettleWaitMs + BootLoader::kAfterUnlockWaitMs + PagesFloorMs(pages);
}

void PrintHeading(const std::string& updater, int pages, size_t firmwareBytes)
{
    std::printf("pellacore-bench: %s, %d pages (%zu bytes) against pellacore-bootsim --no-pacing\n",
                updater.c_str(), pages, firmwareBytes);
}

void PrintOutcome(const std::string& result, bool imageReceived)
{
    std::printf("  %-*s %s\n", kLabelWidth, "result", result.c_str());
    std::printf("  %-*s %s\n", kLabelWidth, "image received == firmware", imageReceived ? "yes" : "NO");
}

void PrintOutcome(const std::string& result, int imagesReceived, int devices)
{
    std::printf("  %-*s %s\n", kLabelWidth, "result", result.c_str());
    std::printf("  %-*s %d of %d%s\n", kLabelWidth, "images received == firmware", imagesReceived, devices,
                imagesReceived == devices ? "" : "  (SOME DIFFER)");
}

void PrintAgainst(const std::string& label, double ms, double referenceMs, const std::string& against)
{
    // A reference of zero prints a ratio of 0 rather than dividing by it.
    std::printf("  %-*s %8.1f ms  (against %.1f ms %s)  ratio %.3f\n", kLabelWidth, label.c_str(), ms, referenceMs,
                against.c_str(), referenceMs > 0 ? ms / referenceMs : 0.0);
}

void PrintWallTime(const std::string& label, double ms, const std::string& span, std::optional<double> floorMs)
{
    if (floorMs) {
        std::printf("  %-*s %8.1f ms  (%s; floor %.0f ms)  ratio %.3f\n", kLabelWidth, label.c_str(), ms,
                    span.c_str(), *floorMs, ms / *floorMs);
    } else {
        std::printf("  %-*s %8.1f ms  (%s)\n", kLabelWidth, label.c_str(), ms, span.c_str());
    }
}

void PrintPageTimes(double pagesMs, int pages, const std::string& span)
{
    // The per-page figure divides by the page count, but the ratio compares the whole span with
    // PagesFloorMs, which includes the end-marker wait.
    std::printf("  %-*s %8.2f ms  (%s; floor %.0f ms)  ratio %.3f\n", kLabelWidth, "wall time per page",
                pagesMs / pages, span.c_str(), kPerPagePausesMs, pagesMs / PagesFloorMs(pages));
}

void PrintCpuTime(const std::string& label, double cpuMs, double wallMs, const std::string& over)
{
    // Zero wall time prints a fraction of 0 rather than dividing by it.
    std::printf("  %-*s %8.1f ms  fraction of %s %.4f\n", kLabelWidth, label.c_str(), cpuMs, over.c_str(),
                wallMs > 0 ? cpuMs / wallMs : 0.0);
}
