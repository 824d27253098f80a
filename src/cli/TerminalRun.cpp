#include "cli/TerminalRun.h"

#include "app/CKRTX_UpdateApp.h"
#include "cli/SignalWatch.h"
#include "cli/TerminalObserver.h"
#include "cli/TickLoop.h"
#include "firmware/FirmwareDescription.h"
#include "job/FirmwareRelease.h"
#include "job/UpdateJob.h"
#include "platform/Platform.h"
#include "platform/Directories.h"
#include "serial/PortTable.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <ostream>

namespace {
std::string SecondsText(uint32_t ms)
{
    char text[32];
    std::snprintf(text, sizeof text, "%g", ms / 1000.0);
    return text;
}

// The ports on offer, telling the person what the window would: the box when there is no list, a
// line when the list names no usable port, and why new port numbers could not be kept.
std::vector<int> OfferedPortsTold(SerialPortList& ports, TerminalObserver& observer)
{
    const std::optional<std::vector<int>> offered = ReadOfferedPorts(ports);
    if (const std::string problem = PortListProblemText(ports.WriteProblem()); !problem.empty())
        observer.PrintLine(problem, true);
    if (!offered) {
        observer.OnMessage({kNoSerialPortsText, "", MessageIcon::Exclamation, ""});
        return {};
    }
    if (offered->empty()) observer.PrintLine("No serial port is installed (none of COM1 to COM100 was found).", true);
    return *offered;
}

std::string PortNames(const std::vector<int>& ports)
{
    std::string names;
    for (const int port : ports) names += (names.empty() ? "" : ", ") + PortName(port);
    return names.empty() ? "none" : names;
}

// The reset awaited on the loop's tick, then the transfer; a signal or the time-out cancels the wait.
UpdateOutcome AwaitResetAndTransfer(UpdateJob& job, Platform& platform, TerminalObserver& observer,
                                    SignalWatch& signals, std::optional<uint32_t> resetTimeoutMs)
{
    observer.ShowResetPrompt();
    std::optional<uint32_t> giveUpAtMs;
    if (resetTimeoutMs) giveUpAtMs = platform.clock.Now() + *resetTimeoutMs;
    TickLoop loop(platform.clock, signals, kResetTickPeriodMs);
    while (!job.Ended()) {
        switch (loop.Wait(giveUpAtMs)) {
        case TickLoop::Wake::Signal:
            job.Cancel(UpdateEnd::Cancelled);
            observer.PrintLine("Update cancelled.", true);
            break;
        case TickLoop::Wake::Deadline:
            job.Cancel(UpdateEnd::ResetTimedOut);
            observer.PrintLine("No reset within " + SecondsText(*resetTimeoutMs) + " seconds: update cancelled.", true);
            break;
        case TickLoop::Wake::Tick:
            switch (job.Tick()) {
            case ResetWait::Event::ResetSeen: job.RunBootLoaderTransfer(); break;
            case ResetWait::Event::LineFailed: job.EndOnLineFailure(); break;
            case ResetWait::Event::Waiting: break;
            }
            break;
        }
    }
    return *job.Outcome();
}

// The update on the port or device the run settled on: a stop asked for so far cancels it before
// anything is opened; begin opens the port and arms the job; then the reset and the transfer.
UpdateOutcome RunJob(CKRTX_UpdateApp& app, Platform& platform, const RunFiles& files, const std::string& firmwareFile,
                     TerminalObserver& observer, SignalWatch& signals, std::optional<uint32_t> resetTimeoutMs,
                     const std::function<bool(UpdateJob&)>& begin)
{
    if (observer.StopRequested()) {
        observer.PrintLine("Update cancelled.", true);
        return OutcomeOf(UpdateEnd::Cancelled);
    }
    CRS232 channel(platform.serial);
    PortHandoff handoff(platform.windows, platform.clock);
    UpdateJob job(app, platform, channel, handoff, {files.programDir, firmwareFile, files.image}, observer);
    if (!begin(job)) return *job.Outcome();
    return AwaitResetAndTransfer(job, platform, observer, signals, resetTimeoutMs);
}

// The run on a device named by its path: the port list is read only to know whether the path is
// one of its ports, so a missing or empty list ends nothing.
UpdateOutcome RunOnDevice(CKRTX_UpdateApp& app, Platform& platform, const RunFiles& files,
                          TerminalObserver& observer, SignalWatch& signals, std::optional<uint32_t> resetTimeoutMs,
                          const DeviceTarget& device)
{
    const ReleaseLoad release = LoadFirmwareRelease(platform.files, files.descriptionPath, files.programDir, observer);
    const std::vector<int> offered = ReadOfferedPorts(platform.ports).value_or(std::vector<int>{});
    if (const std::string problem = PortListProblemText(platform.ports.WriteProblem()); !problem.empty())
        observer.PrintLine(problem, true);
    if (!release.release) return *release.failure;

    const int port = OfferedPortOfDevice(device.path, offered, device.devicePathOf);
    observer.PrintLine("Serial port  =  " + device.path + (port < 0 ? "" : "  (" + PortName(port) + ")"), false);
    const UpdateOutcome outcome =
        RunJob(app, platform, files, release.release->fileName, observer, signals, resetTimeoutMs,
               [&](UpdateJob& job) { return job.BeginOnDevice(device.path, port); });
    // Only the open can end the update so.
    if (outcome.end == UpdateEnd::PortUnopenable)
        observer.PrintLine(device.path + " cannot be used as a serial device (offered ports: " + PortNames(offered) + ").",
                           true);
    return outcome;
}
}  // namespace

RunFiles PlaceRunFiles(const std::string& descriptionPath, const char* argv0)
{
    RunFiles files;
    files.image.tempDir = PrivateTempDirectory(files.image.tempDirProblem);
    if (descriptionPath.empty()) {
        files.programDir = ProgramDirectory(argv0);
        files.descriptionPath = files.programDir + kDescriptionFileName;
        return files;
    }
    std::error_code ignored;
    // The text is UTF-8 on every system (the Windows program converts its arguments).
    if (std::filesystem::is_directory(std::u8string(descriptionPath.begin(), descriptionPath.end()), ignored)) {
        files.programDir = WithTrailingSeparator(descriptionPath);
        files.descriptionPath = files.programDir + kDescriptionFileName;
        return files;
    }
    // Names are appended to programDir with nothing in between, so it keeps its trailing separator;
    // a bare file name leaves it empty (the current directory).
    const auto separator = std::find_if(descriptionPath.rbegin(), descriptionPath.rend(), IsPathSeparator);
    files.programDir = std::string(descriptionPath.begin(), separator.base());
    files.descriptionPath = descriptionPath;
    return files;
}

UpdateOutcome RunTerminalUpdate(CKRTX_UpdateApp& app, Platform& platform, const RunFiles& files,
                                TerminalObserver& observer, SignalWatch& signals,
                                std::optional<uint32_t> resetTimeoutMs, const std::optional<DeviceTarget>& device)
{
    if (device) return RunOnDevice(app, platform, files, observer, signals, resetTimeoutMs, *device);
    // Both are told as the window tells them at its opening, in the same order.
    const ReleaseLoad release = LoadFirmwareRelease(platform.files, files.descriptionPath, files.programDir, observer);
    const std::vector<int> offered = OfferedPortsTold(platform.ports, observer);
    if (!release.release) return *release.failure;
    if (offered.empty()) return OutcomeOf(UpdateEnd::NoPort);

    // A port asked for is that port or none: updating another device than the one named is worse
    // than not updating. Without one, the remembered port when offered, else the first.
    if (app.commandLinePort != -1 && std::find(offered.begin(), offered.end(), app.commandLinePort) == offered.end()) {
        observer.PrintLine(PortName(app.commandLinePort) + " is not offered (offered: " + PortNames(offered) + ").", true);
        return OutcomeOf(UpdateEnd::NoPort);
    }
    const int port = ChoosePort(offered, app.PreferredPort());
    const std::string description = platform.ports.Describe(port);
    observer.PrintLine("Serial port  =  " + PortName(port) + (description.empty() ? "" : "  (" + description + ")"),
                       false);
    return RunJob(app, platform, files, release.release->fileName, observer, signals, resetTimeoutMs,
                  [port](UpdateJob& job) { return job.Begin(port); });
}

void ListPorts(SerialPortList& ports, std::ostream& out, std::ostream& err)
{
    const std::optional<std::vector<int>> offered = ReadOfferedPorts(ports);
    if (!offered) err << kNoSerialPortsText << '\n' << std::flush;
    for (const int port : offered.value_or(std::vector<int>{})) {
        const std::string description = ports.Describe(port);
        out << PortName(port) << (description.empty() ? "" : "  " + description) << '\n';
    }
    out << std::flush;
}
