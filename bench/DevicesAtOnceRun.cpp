#include "bench/DevicesAtOnceRun.h"

#include "bench/BenchRig.h"
#include "bench/CliRun.h"
#include "bench/Report.h"
#include "sim/SimProcess.h"

#include <cstdio>
#include <string>
#include <vector>

namespace {

// What the run of several devices is held against: about the wall time of one device, and no more
// CPU time per device than one device alone takes.
constexpr double kWallRatioAim = 1.10;
constexpr double kCpuPerDeviceRatioAim = 1.00;

// The program with one --port for each of the rig's devices.
std::vector<std::string> CliArguments(const BenchRig& rig)
{
    std::vector<std::string> argv{SimProcess::OwnDirectory() + kCliName};
    for (int d = 0; d < rig.DeviceCount(); ++d) {
        argv.push_back("--port");
        argv.push_back(std::to_string(BenchRig::PortOf(d)));
    }
    argv.push_back("--description");
    argv.push_back(rig.DescriptionPath());
    return argv;
}

// One run on a rig of its own, so no simulator of one run is left beside the other.
CliFigures MeasureDevices(int pages, int devices, const std::string& what)
{
    BenchRig rig(pages, devices);
    return MeasureCli(rig, pages, kCliName, CliArguments(rig), what);
}

}  // namespace

int RunDevicesAtOnce(int pages, int devices)
{
    const CliFigures one = MeasureDevices(pages, 1, ", one device");
    const std::string severalText = std::to_string(devices) + (devices == 1 ? " device" : " devices at once");
    const CliFigures several = MeasureDevices(pages, devices, ", " + severalText);

    std::printf("pellacore-bench: %s against one device\n", severalText.c_str());
    PrintAgainst("whole run wall time", several.wholeMs, one.wholeMs, "for one device");
    if (one.pagesMs && several.pagesMs)
        PrintAgainst("transfer wall time", *several.pagesMs, *one.pagesMs, "for one device");
    PrintAgainst("CPU time per device", several.cpuMs / devices, one.cpuMs, "for one device");
    std::printf("  aims: whole run wall time ratio <= %.2f, CPU time per device ratio <= %.2f\n", kWallRatioAim,
                kCpuPerDeviceRatioAim);
    return one.ok && several.ok ? 0 : 1;
}
