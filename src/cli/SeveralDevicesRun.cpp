#include "cli/SeveralDevicesRun.h"

#include "cli/DeviceLines.h"
#include "cli/ExitCode.h"
#include "cli/JobRun.h"
#include "cli/SignalWatch.h"
#include "cli/StopBoard.h"
#include "cli/TraceLog.h"
#include "cli/TurnTakingFileSystem.h"
#include "job/FirmwareRelease.h"
#include "platform/Platform.h"
#include "serial/PortTable.h"

#include <algorithm>
#include <atomic>
#include <system_error>
#include <thread>

namespace {
// How often the signal watch is looked at while the jobs run.
constexpr uint32_t kWatchPeriodMs = 50;
constexpr const char* kNoThreadText = "No thread could be started for this device's update.";

// One device of the run, as planned before any job starts.
struct Target {
    DeviceResult result;
    int port = -1;          // the offered port opened by number; -1 for a device opened by its path
    bool ended = false;     // ended before a job was started (a port not offered)
};

// What one device's job tells: its line, its trace, and the stops of the run.
class DeviceLineObserver : public JobRunObserver {
public:
    DeviceLineObserver(DeviceLines& lines, size_t row, std::string label, StopBoard& stops, TraceLog* trace,
                       bool verbose)
        : lines(lines), row(row), label(std::move(label)), stops(stops), trace(trace), verbose(verbose)
    {
    }

    void Trace(const std::string& text)
    {
        if (!trace) return;
        const std::string line = trace->Write(label + ": " + text);
        if (verbose) lines.Note(line);
    }

    const std::string& EndText() const { return endText; }

    void OnStatusLine(StatusLine line, const std::string& text) override
    {
        if (text.empty()) return;
        if (line == StatusLine::BootLoaderVersion) lines.Event(row, text, false);
        if (line == StatusLine::Progress) lines.Event(row, text, true);
    }
    // Every message is also the outcome's, told when the device's update ends.
    void OnMessage(const Message&) override {}
    void OnPageStarted(uint32_t page, uint32_t pageCount) override { lines.Page(row, page, pageCount); }
    void OnTrace(const TraceEvent& event) override { Trace(TraceText(event)); }
    bool StopRequested() override { return stops.Current().Stop(transferring); }
    void OnResetAwaited() override { lines.Waiting(row); }
    void OnTransferStarting() override
    {
        transferring = true;
        lines.TransferStarting(row);
    }
    void OnWaitEnded(const std::string& text) override { endText = text; }

private:
    DeviceLines& lines;
    size_t row;
    std::string label;
    StopBoard& stops;
    TraceLog* trace;
    bool verbose;
    bool transferring = false;
    std::string endText;
};

// The end of a device whose update could not be given a thread: its port was never opened.
UpdateOutcome NoThreadOutcome(const std::system_error& failed)
{
    const SystemError error{failed.code().value(), failed.code().message(),
                            "Too many programs or threads are running: end some, or update fewer devices at once."};
    return OutcomeOf(UpdateEnd::PortUnopenable,
                     {kNoThreadText, "Firmware Update Error", MessageIcon::Exclamation, error.Details()}, error);
}

std::string FirstLine(const std::string& text)
{
    std::string line = text.substr(0, text.find('\n'));
    while (!line.empty() && line.back() == ' ') line.pop_back();
    return line;
}

// The devices in the order asked, each once: a port or path whose device (once links are followed)
// is that of a port or path asked for before is that one; a port that is not offered ends at once.
std::vector<Target> PlanTargets(const std::vector<DeviceRequest>& devices, const std::vector<int>& offered,
                                const DevicePathOfPort& devicePathOf, SerialPortList& ports)
{
    std::vector<Target> targets;
    std::vector<DeviceIdentity> planned;   // the devices of the targets, where they could be looked at
    auto plannedPort = [&targets](int port) {
        return std::any_of(targets.begin(), targets.end(),
                           [port](const Target& t) { return t.result.port == PortName(port); });
    };
    for (const DeviceRequest& request : devices) {
        Target target;
        if (request.devicePath.empty()) {
            if (plannedPort(request.port)) continue;
            target.port = request.port;
            target.result.port = PortName(request.port);
            target.result.devicePath = ports.DevicePath(request.port);
            if (std::find(offered.begin(), offered.end(), request.port) == offered.end()) {
                target.ended = true;
                target.result.outcome = OutcomeOf(UpdateEnd::NoPort);
                target.result.endText = PortName(request.port) + " is not offered (offered: " + PortNames(offered) + ").";
            }
        } else {
            const int port = OfferedPortOfDevice(request.devicePath, offered, devicePathOf);
            if (port >= 0 && plannedPort(port)) continue;
            target.result.port = port >= 0 ? PortName(port) : "";
            target.result.devicePath = request.devicePath;
        }
        if (!target.ended) {
            const std::optional<DeviceIdentity> device = IdentityOfDevice(target.result.devicePath);
            if (device && std::find(planned.begin(), planned.end(), *device) != planned.end()) continue;
            if (device) planned.push_back(*device);
        }
        targets.push_back(std::move(target));
    }
    return targets;
}
}  // namespace

SeveralDevicesRun RunSeveralDevices(Platform& platform, const RunFiles& files, const std::vector<DeviceRequest>& devices,
                                    bool allPorts, const DevicePathOfPort& devicePathOf, TerminalObserver& header,
                                    const SeveralDevicesOutput& show, SignalWatch& signals,
                                    std::optional<uint32_t> resetTimeoutMs)
{
    SeveralDevicesRun run;
    const ReleaseLoad release = LoadFirmwareRelease(platform.files, files.descriptionPath, files.programDir, header);
    const bool asksPorts = allPorts || std::any_of(devices.begin(), devices.end(),
                                                   [](const DeviceRequest& d) { return d.devicePath.empty(); });
    // Paths alone need the list only to name their ports; a missing one is then no failure.
    const std::vector<int> offered =
        asksPorts ? OfferedPortsTold(platform.ports, header)
                  : ReadOfferedPorts(platform.ports).value_or(std::vector<int>{});
    if (!release.release) {
        run.failure = release.failure;
        return run;
    }
    std::vector<DeviceRequest> asked = devices;
    if (allPorts)
        for (const int port : offered) asked.push_back({port, ""});
    if (asked.empty()) {
        run.failure = OutcomeOf(UpdateEnd::NoPort);
        return run;
    }

    std::vector<Target> targets = PlanTargets(asked, offered, devicePathOf, platform.ports);
    std::vector<std::string> labels;
    for (const Target& target : targets) labels.push_back(target.result.Label());
    DeviceLines lines(show.out, show.err, show.output, platform.clock, labels);
    lines.Start();

    // Shared by every job's thread: the clock, the serial driver, the port list (read only from
    // here on) and the window system are safe to share; the files take turns.
    TurnTakingFileSystem turnTakingFiles(platform.files);
    Platform jobPlatform{platform.clock, platform.serial,  platform.ports, platform.settings,
                         turnTakingFiles, platform.windows, platform.shell};
    const UpdateFiles jobFiles{files.programDir, release.release->fileName, files.image};
    StopBoard stops;
    std::atomic<size_t> running{0};
    std::vector<std::thread> threads;
    for (size_t row = 0; row < targets.size(); ++row) {
        Target& target = targets[row];
        if (target.ended) {
            lines.Ended(row, target.result.outcome.end, target.result.endText, true);
            continue;
        }
        ++running;
        try {
            threads.emplace_back([&, row] {
                Target& t = targets[row];
                DeviceLineObserver observer(lines, row, t.result.Label(), stops, show.trace, show.output.verbose);
                const UpdateTarget target =
                    t.port >= 0 ? UpdateTarget::Port(t.port) : UpdateTarget::Device(t.result.devicePath, -1);
                t.result.outcome = RunJob(jobPlatform, jobFiles, observer, stops, resetTimeoutMs, target);
                t.result.endText = observer.EndText();
                const UpdateOutcome& outcome = t.result.outcome;
                lines.Ended(row, outcome.end, FirstLine(outcome.message.text.empty() ? t.result.endText : outcome.message.text),
                            outcome.end != UpdateEnd::Updated);
                t.result.transferMs = lines.TransferMs(row);
                observer.Trace(TraceRunEnd(outcome.end, ExitCode::Of(outcome.end)));
                --running;
            });
        } catch (const std::system_error& failed) {
            // No thread left (a limit on processes or memory): this device fails with the reason,
            // the others go on, and the run still ends with its summary.
            --running;
            target.result.outcome = NoThreadOutcome(failed);
            target.result.endText = target.result.outcome.message.text;
            lines.Ended(row, UpdateEnd::PortUnopenable, FirstLine(target.result.endText), true);
            if (show.trace)
                show.trace->Write(target.result.Label() + ": " + TraceRunEnd(UpdateEnd::PortUnopenable,
                                                                             ExitCode::Of(UpdateEnd::PortUnopenable)));
        }
    }

    bool goesOnTold = false;
    while (running > 0) {
        signals.WaitFor(kWatchPeriodMs);
        if (!signals.Drain()) continue;
        const StopRequests requests{signals.Interrupts(), signals.Terminated()};
        stops.Post(requests);
        if (requests.TransferGoesOn() && !goesOnTold && lines.AnyTransferring()) {
            lines.Note(kTransferGoesOnText);
            goesOnTold = true;
        }
    }
    for (std::thread& thread : threads) thread.join();
    for (Target& target : targets) run.results.push_back(std::move(target.result));
    return run;
}
