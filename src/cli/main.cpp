// pellacore-update-cli: the update of one device from a terminal, for benches and scripts.
#include "app/CKRTX_UpdateApp.h"
#include "cli/CliOptions.h"
#include "cli/Console.h"
#include "cli/ExitCode.h"
#include "cli/SignalWatch.h"
#include "cli/TerminalObserver.h"
#include "cli/TerminalRun.h"

#ifdef _WIN32
#include "platform/windows/WindowsPlatform.h"
using SystemPlatform = WindowsPlatform;
#else
#include "platform/linux/LinuxPlatform.h"
using SystemPlatform = LinuxPlatform;
#endif

#include <iostream>
#include <string>

namespace {
// The window's settings store and port list, so both front ends remember one port.
constexpr const char* kWindowApplicationName = "pellacore-update";
constexpr const char* kProgramName = "pellacore-update-cli";
}  // namespace

int main(int argc, char** argv)
{
    PrepareConsole();
    const CliParseResult parsed = ParseCliOptions(ProgramArguments(argc, argv));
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
    if (options.listPorts) {
        ListPorts(machine.ports, std::cout, std::cerr);
        return ExitCode::kOk;
    }

    CKRTX_UpdateApp app(kWindowApplicationName, machine.settings);
    if (options.port) app.commandLinePort = static_cast<int8_t>(*options.port);

    const TerminalOutput output{IsTerminal(StandardStream::Output), IsTerminal(StandardStream::Error),
                                TerminalColumns(StandardStream::Error), options.quiet};
    TerminalObserver observer(std::cout, std::cerr, output, machine.clock, signals);
    const UpdateOutcome outcome = RunTerminalUpdate(app, machine, PlaceRunFiles(options.descriptionPath, argv[0]),
                                                    observer, signals, options.resetTimeoutMs);
    return ExitCode::Of(outcome.end);
}
