#pragma once
#include "cli/CliOptions.h"
#include "cli/DevicePort.h"
#include "cli/RunSummary.h"
#include "cli/TerminalObserver.h"
#include "cli/TerminalRun.h"

#include <cstdint>
#include <optional>
#include <vector>

class SignalWatch;
class TraceLog;
struct Platform;

// How a run of several devices shows itself.
struct SeveralDevicesOutput {
    std::ostream& out;
    std::ostream& err;
    TerminalOutput output;
    TraceLog* trace;   // null for none
};

// Several devices updated at once, each by a job of its own on a thread of its own, with its own
// port, page image and reset wait: each transfer starts when its own device answers its reset.
// devices are the ones asked for in that order; with allPorts, every offered port. The firmware
// description is read once (header tells it, as a run of one device does); the jobs take turns on
// the firmware file. A port that is not offered, or a path that is the device of a port asked for
// already, ends nothing: the first is that device's failure, the second is updated once.
//
// The first Ctrl-C cancels every device still waiting for its reset; transfers go on until a
// second one (or SIGTERM). No port is remembered. Returns one result per device, in the order
// given; empty, with the run's own failure in failure, when the description or firmware cannot be
// used, or --all finds no port.
struct SeveralDevicesRun {
    std::vector<DeviceResult> results;
    std::optional<UpdateOutcome> failure;
};
SeveralDevicesRun RunSeveralDevices(Platform& platform, const RunFiles& files, const std::vector<DeviceRequest>& devices,
                                    bool allPorts, const DevicePathOfPort& devicePathOf, TerminalObserver& header,
                                    const SeveralDevicesOutput& show, SignalWatch& signals,
                                    std::optional<uint32_t> resetTimeoutMs);
