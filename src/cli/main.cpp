// pellacore-update-cli: the update of one device, or of several at once, from a terminal, for benches,
// production lines and scripts.
#include "app/CKRTX_UpdateApp.h"
#include "cli/CliOptions.h"
#include "cli/Console.h"
#include "cli/ExitCode.h"
#include "cli/SeveralDevicesRun.h"
#include "cli/SignalWatch.h"
#include "cli/TerminalObserver.h"
#include "cli/TerminalRun.h"
#include "cli/TraceLog.h"
#include "firmware/FirmwareDescription.h"

#ifdef _WIN32
#include "platform/windows/WindowsPlatform.h"
using SystemPlatform = WindowsPlatform;
#else
#include "platform/linux/LinuxPlatform.h"
using SystemPlatform = LinuxPlatform;
#endif

#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {
// The window's settings store and port list, so both front ends remember one port.
constexpr const char* kWindowApplicationName = "pellacore-update";
constexpr const char* kProgramName = "pellacore-update-cli";

// Several devices at once: their lines, then the summary on standard output and each failure's
// whole text on standard error.
int RunSeveral(Platform& machine, const RunFiles& files, const CliOptions& options,
               const DevicePathOfPort& devicePathOf, TerminalObserver& header, const TerminalOutput& output,
               TraceLog& trace, SignalWatch& signals)
{
    const SeveralDevicesRun run =
        RunSeveralDevices(machine, files, options.devices, options.allPorts, devicePathOf, header,
                          {std::cout, std::cerr, output, &trace}, signals, options.resetTimeoutMs);
    if (run.failure) {
        const int exitCode = ExitCode::Of(run.failure->end);
        header.TraceLine(TraceRunEnd(run.failure->end, exitCode));
        return exitCode;
    }
    std::cout << '\n' << SummaryTable(run.results) << std::flush;
    const std::string failures = FailureReport(run.results);
    if (!failures.empty()) std::cerr << '\n' << failures << std::flush;
    const int exitCode = RunExitCode(run.results);
    header.TraceLine("run ended: exit status " + std::to_string(exitCode));
    return exitCode;
}

// The log for this run, its header written: null, with why, when it is one of the run's own files
// (appending to the firmware or its description would change what the device is sent), cannot be
// opened, or does not take the header.
std::unique_ptr<std::ostream> OpenRunLog(const std::string& path, FileSystem& fileSystem, const RunFiles& files,
                                         const std::vector<std::string>& arguments, std::string& why)
{
    std::vector<NamedFile> runFiles;
    if (!files.descriptionPath.empty()) {
        runFiles.push_back({files.descriptionPath, "the firmware description"});
        const DescriptionRead read = ReadFirmwareDescription(fileSystem, files.descriptionPath);
        if (read.description) runFiles.push_back({files.programDir + read.description->fileName, "the firmware file"});
    }
    why = LogFileClash(path, runFiles);
    if (!why.empty()) return nullptr;
    std::unique_ptr<std::ostream> file = OpenTraceFile(path, why);
    if (!file) return nullptr;
    *file << TraceRunHeader(LocalDateTimeText(), CliVersionText(kProgramName), arguments) << '\n' << std::flush;
    if (file->good()) return file;
    why = TraceFileFailure(*file);
    return nullptr;
}

// The run's exit status, after the failed write of the log, if one failed, is told again as the
// run's last line, below its results.
int WithLogFailureTold(int exitCode, TraceLog& trace)
{
    if (const std::string failure = trace.Failure(); !failure.empty()) std::cerr << failure << '\n' << std::flush;
    return exitCode;
}
}  // namespace

int main(int argc, char** argv)
{
    if (!PrepareConsole()) return ExitCode::kUsage;
    const std::vector<std::string> arguments = ProgramArguments(argc, argv);
    const CliParseResult parsed = ParseCliOptions(arguments);
    if (!parsed.Ok()) {
        std::cerr << kProgramName << ": " << parsed.error << "\nTry '" << kProgramName << " --help'.\n";
        return ExitCode::kUsage;
    }
    const CliOptions& options = parsed.options;
    if (options.help) {
        std::cout << CliHelpText(kProgramName);
        return ExitCode::kOk;
    }
    if (options.version) {
        std::cout << CliVersionText(kProgramName) << '\n';
        return ExitCode::kOk;
    }

    SignalWatch signals;
    SystemPlatform systemPlatform(kCompanyName, kWindowApplicationName);
    Platform& machine = systemPlatform.Get();
    // A listing of the ports reads no firmware and makes no page image.
    const RunFiles files = options.listPorts ? RunFiles{} : PlaceRunFiles(options.descriptionPath, argv[0]);
    if (!files.tempDirNotice.empty()) std::cerr << DisplayedText(files.tempDirNotice) << '\n' << std::flush;

    // Opened before any port is, so a log that cannot be kept stops the run before anything is sent.
    std::unique_ptr<std::ostream> logFile;
    if (!options.logPath.empty()) {
        std::string why;
        logFile = OpenRunLog(options.logPath, machine.files, files, arguments, why);
        if (!logFile) {
            std::cerr << kProgramName << ": cannot open the log file '" << DisplayedText(options.logPath)
                      << "': " << why << '\n';
            return ExitCode::kUsage;
        }
    }
    TraceLog trace(machine.clock, logFile.get());
    trace.TellFailureTo(std::cerr, options.logPath);
    if (options.listPorts) {
        ListPorts(machine.ports, std::cout, std::cerr);
        return ExitCode::kOk;
    }

    CKRTX_UpdateApp app(kWindowApplicationName, machine.settings);
    const TerminalOutput output{IsTerminal(StandardStream::Output), IsTerminal(StandardStream::Error),
                                TerminalColumns(StandardStream::Error), options.quiet, options.verbose};
    TerminalObserver observer(std::cout, std::cerr, output, machine.clock, signals, &trace);
    const DevicePathOfPort devicePathOf = [&machine](int port) { return machine.ports.DevicePath(port); };
    if (options.allPorts || options.devices.size() > 1)
        return WithLogFailureTold(RunSeveral(machine, files, options, devicePathOf, observer, output, trace, signals),
                                  trace);

    std::optional<DeviceTarget> device;
    if (options.devices.size() == 1) {
        const DeviceRequest& asked = options.devices.front();
        if (asked.devicePath.empty())
            app.commandLinePort = static_cast<int8_t>(asked.port);
        else
            device = DeviceTarget{asked.devicePath, devicePathOf};
    }
    const UpdateOutcome outcome =
        RunTerminalUpdate(app, machine, files, observer, signals, options.resetTimeoutMs, device);
    const int exitCode = ExitCode::Of(outcome.end);
    observer.TraceLine(TraceRunEnd(outcome.end, exitCode));
    return WithLogFailureTold(exitCode, trace);
}
