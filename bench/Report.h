#pragma once
#include <optional>
#include <string>

// The figures of a benchmark run, one line each on standard output. Times in milliseconds.

// The least time the pages of a transfer can take from the first page on: each page's pauses
// after its address, data and checksum, then the pause after the end marker.
double PagesFloorMs(int pages);
// The least time of the whole exchange after the reset: the settle and unlock pauses, then the pages.
double TransferFloorMs(int pages);

void PrintHeading(const std::string& updater, int pages, size_t firmwareBytes);
// result: "success", or what went wrong; imageReceived: the simulator's image was the padded firmware.
void PrintOutcome(const std::string& result, bool imageReceived);
// The same for several devices: imagesReceived of devices received the padded firmware.
void PrintOutcome(const std::string& result, int imagesReceived, int devices);
// A span of wall time; with a floor, the floor and the ratio to it.
void PrintWallTime(const std::string& label, double ms, const std::string& span,
                   std::optional<double> floorMs = std::nullopt);
// The pages' wall time per page, and the ratio of pagesMs to PagesFloorMs(pages).
void PrintPageTimes(double pagesMs, int pages, const std::string& span);
// A time against the same time of a reference run, and their ratio; against says what the
// reference is.
void PrintAgainst(const std::string& label, double ms, double referenceMs, const std::string& against);
// cpuMs as a fraction of wallMs.
void PrintCpuTime(const std::string& label, double cpuMs, double wallMs, const std::string& over);
