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
}  // namespace

int main(int argc, char** argv)
{
    PrepareConsole();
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

    // Opened before anything else, so a log that cannot be kept stops the run before any port is.
    std::unique_ptr<std::ostream> logFile;
    if (!options.logPath.empty()) {
        std::string why;
        logFile = OpenTraceFile(options.logPath, why);
        if (!logFile) {
            std::cerr << kProgramName << ": cannot open the log file '" << options.logPath << "': " << why << '\n';
            return ExitCode::kUsage;
        }
        *logFile << TraceRunHeader(LocalDateTimeText(), CliVersionText(kProgramName), arguments) << '\n'
                 << std::flush;
    }

    SignalWatch signals;
    SystemPlatform systemPlatform(kCompanyName, kWindowApplicationName);
    Platform& machine = systemPlatform.Get();
    TraceLog trace(machine.clock, logFile.get());
    if (options.listPorts) {
        ListPorts(machine.ports, std::cout, std::cerr);
        return ExitCode::kOk;
    }

    CKRTX_UpdateApp app(kWindowApplicationName, machine.settings);
    const TerminalOutput output{IsTerminal(StandardStream::Output), IsTerminal(StandardStream::Error),
                                TerminalColumns(StandardStream::Error), options.quiet, options.verbose};
    TerminalObserver observer(std::cout, std::cerr, output, machine.clock, signals, &trace);
    const DevicePathOfPort devicePathOf = [&machine](int port) { return machine.ports.DevicePath(port); };
    const RunFiles files = PlaceRunFiles(options.descriptionPath, argv[0]);
    if (options.allPorts || options.devices.size() > 1)
        return RunSeveral(machine, files, options, devicePathOf, observer, output, trace, signals);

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
    return exitCode;
}
