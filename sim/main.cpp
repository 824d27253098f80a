// pellacore-bootsim: the device's boot loader on a pseudo-terminal, with faults on demand.
#include "sim/BootLoaderSim.h"
#include "sim/EventLog.h"
#include "sim/SimOptions.h"

#include <cstdio>
#include <exception>

namespace {
// The status for a malformed command line, as the usage text states.
constexpr int kExitUsage = 2;
}

int main(int argc, char* argv[])
{
    std::string error;
    const auto options = ParseSimOptions(argc, argv, error);
    if (!options) {
        // The error sentence comes first and the whole usage follows; the usage text ends with its
        // own newline.
        std::fprintf(stderr, "pellacore-bootsim: %s\n\n%s", error.c_str(), SimUsage());
        return kExitUsage;
    }
    if (options->help) {
        std::fputs(SimUsage(), stdout);
        return 0;
    }
    try {
        EventLog log(options->logFile);
        // log is declared before sim, so it is destroyed after it; an exception from either object
        // becomes the system-error status.
        BootLoaderSim sim(*options, log);
        return sim.Run();
    } catch (const std::exception& failure) {
        std::fprintf(stderr, "pellacore-bootsim: %s\n", failure.what());
        return BootLoaderSim::kExitSystemError;
    }
}
