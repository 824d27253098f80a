#include "cli/TerminalRun.h"

#include "app/CKRTX_UpdateApp.h"
#include "cli/JobRun.h"
#include "cli/SignalWatch.h"
#include "cli/TerminalObserver.h"
#include "cli/TraceLog.h"
#include "firmware/FirmwareDescription.h"
#include "job/FirmwareRelease.h"
#include "job/UpdateJob.h"
#include "platform/Platform.h"
#include "platform/Directories.h"
#include "serial/PortTable.h"

#include <algorithm>
#include <filesystem>
#include <ostream>

std::vector<int> OfferedPortsTold(SerialPortList& ports, TerminalObserver& observer)
{
    const std::optional<std::vector<int>> offered = ReadOfferedPorts(ports);
    if (const std::string problem = PortListProblemText(ports.WriteProblem()); !problem.empty())
        observer.PrintLine(problem, true);
    if (!offered) {
        observer.OnMessage({kNoSerialPortsText, "", MessageIcon::Exclamation, ports.ReadProblem()});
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

namespace {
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
    if (const std::string problem = platform.ports.ReadProblem(); !problem.empty()) observer.PrintLine(problem, true);
    if (!release.release) return *release.failure;

    const int port = OfferedPortOfDevice(device.path, offered, device.devicePathOf);
    observer.PrintLine("Serial port  =  " + DisplayedText(device.path) + (port < 0 ? "" : "  (" + PortName(port) + ")"), false);
    observer.RememberPortIn(app);
    const UpdateOutcome outcome = RunJob(platform, {files.programDir, release.release->fileName, files.image},
                                         observer, signals, resetTimeoutMs, UpdateTarget::Device(device.path, port));
    // Only the open can end the update so.
    if (outcome.end == UpdateEnd::PortUnopenable)
        observer.PrintLine(DisplayedText(device.path) + " cannot be used as a serial device (offered ports: " + PortNames(offered) + ").",
                           true);
    return outcome;
}
}  // namespace

RunFiles PlaceRunFiles(const std::string& descriptionPath, const char* argv0)
{
    RunFiles files;
    files.image.tempDir = PrivateTempDirectory(files.image.tempDirProblem, files.tempDirNotice);
    if (files.image.tempDirProblem.empty())
        RemoveAbandonedFiles(files.image.tempDir, kPageImagePrefix, kPageImageSuffix);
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
    observer.PrintLine("Serial port  =  " + PortName(port) +
                           (description.empty() ? "" : "  (" + DisplayedText(description) + ")"),
                       false);
    observer.RememberPortIn(app);
    return RunJob(platform, {files.programDir, release.release->fileName, files.image}, observer, signals,
                  resetTimeoutMs, UpdateTarget::Port(port));
}

void ListPorts(SerialPortList& ports, std::ostream& out, std::ostream& err)
{
    const std::optional<std::vector<int>> offered = ReadOfferedPorts(ports);
    if (!offered) {
        err << kNoSerialPortsText << '\n';
        if (const std::string problem = ports.ReadProblem(); !problem.empty()) err << DisplayedText(problem) << '\n';
        err << std::flush;
    }
    for (const int port : offered.value_or(std::vector<int>{})) {
        const std::string description = ports.Describe(port);
        out << PortName(port) << (description.empty() ? "" : "  " + DisplayedText(description)) << '\n';
    }
    out << std::flush;
}
