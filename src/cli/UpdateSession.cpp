#include "cli/UpdateSession.h"

#include "app/CKRTX_UpdateApp.h"
#include "cli/ExitCode.h"
#include "cli/TerminalHost.h"
#include "platform/SerialPortList.h"
#include "platform/linux/LinuxDirectories.h"
#include "ui/CKRTX_UpdateDlg.h"
#include "ui/ControlIds.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <ostream>
#include <string>

namespace {
// Closes the window on every way out, as Done and the window's destruction would: the port is
// closed, a port taken from the companion program is handed back, the timer stops.
class WindowCloser {
public:
    explicit WindowCloser(CKRTX_UpdateDlg& dlg) : dlg(dlg) {}
    ~WindowCloser()
    {
        dlg.OnDone();
        dlg.OnDestroy();
    }
    WindowCloser(const WindowCloser&) = delete;
    WindowCloser& operator=(const WindowCloser&) = delete;

private:
    CKRTX_UpdateDlg& dlg;
};

std::string PortName(int port)
{
    return "COM" + std::to_string(port);
}

std::string SecondsText(uint32_t ms)
{
    char text[32];
    std::snprintf(text, sizeof text, "%g", ms / 1000.0);
    return text;
}

int TransferOutcome(const CKRTX_UpdateDlg& dlg, const TerminalHost& host)
{
    if (dlg.transferCompleted) return ExitCode::kUpdated;
    // A stop asked for by a signal ends the transfer as a failure; the person asked for it.
    return host.StopRequested() ? ExitCode::kCancelled : ExitCode::kDeviceFailed;
}
}  // namespace

int RunUpdate(CKRTX_UpdateApp& app, CKRTX_UpdateDlg& dlg, TerminalHost& host, SerialPortList& ports,
              std::optional<uint32_t> resetTimeoutMs)
{
    host.Attach(dlg);
    dlg.OnInitDialog();
    WindowCloser closer(dlg);
    host.DeliverPosted();

    // The description or the firmware file was unusable at opening: the window said why.
    if (dlg.firmwareFile.empty()) return ExitCode::kFilesUnusable;

    const int choice = host.GetCheckedRadioButton(ControlId::kFirstPortChoice, ControlId::kLastPortChoice);
    if (choice == 0) {
        // Without any list the window has said "There are no serial ports installed ..."; a list
        // without a usable entry is silent in the window, so say it here.
        if (host.Boxes().empty())
            host.PrintLine("No serial port is installed (none of COM1 to COM100 was found).", true);
        return ExitCode::kNoPort;
    }
    const int port = dlg.portNumbers[static_cast<size_t>(choice - ControlId::kFirstPortChoice)];
    if (app.commandLinePort != -1 && app.commandLinePort != port)
        host.PrintLine(PortName(app.commandLinePort) + " is not offered; using " + PortName(port) + ".", true);
    const std::string description = ports.Describe(port);
    host.PrintLine("Serial port  =  " + PortName(port) + (description.empty() ? "" : "  (" + description + ")"),
                   false);

    if (host.StopRequested()) {
        host.PrintLine("Update cancelled.", true);
        return ExitCode::kCancelled;
    }

    dlg.OnBeginUpdate();
    if (dlg.updateArmed != 1) {
        // The firmware check disables Begin Update when it fails; a port that cannot be opened
        // leaves the button as it was.
        return host.IsItemEnabled(ControlId::kBeginUpdate) ? ExitCode::kNoPort : ExitCode::kFilesUnusable;
    }
    host.DeliverPosted();
    // A page image that could not be built cancels the armed update through a posted message.
    if (dlg.updateArmed != 1) return ExitCode::kFilesUnusable;

    host.ShowResetPrompt(dlg.resetPrompt);
    std::optional<uint32_t> giveUpAtMs;
    if (resetTimeoutMs) giveUpAtMs = host.NowMs() + *resetTimeoutMs;

    for (;;) {
        switch (host.WaitForEvent(giveUpAtMs)) {
        case TerminalHost::Wake::Signal:
            if (dlg.updateArmed == 1) dlg.OnBeginUpdate();   // Cancel Update
            host.DeliverPosted();
            host.PrintLine("Update cancelled.", true);
            return ExitCode::kCancelled;
        case TerminalHost::Wake::Deadline:
            if (dlg.updateArmed == 1) dlg.OnBeginUpdate();
            host.DeliverPosted();
            host.PrintLine("No reset within " + SecondsText(*resetTimeoutMs) + " seconds: update cancelled.",
                           true);
            return ExitCode::kCancelled;
        case TerminalHost::Wake::Timer:
            host.DeliverTimer();
            break;
        }

        const auto delivered = host.DeliverPosted();
        if (std::find(delivered.begin(), delivered.end(), WM_RESET_DETECTED) != delivered.end())
            return TransferOutcome(dlg, host);
        if (dlg.updateArmed != 1) return ExitCode::kFilesUnusable;
    }
}

int ListPorts(CKRTX_UpdateDlg& dlg, SerialPortList& ports, std::ostream& out)
{
    dlg.RebuildPortTable();
    for (const int port : dlg.portNumbers) {
        if (port == -1) continue;
        const std::string description = ports.Describe(port);
        out << PortName(port) << (description.empty() ? "" : "  " + description) << '\n';
    }
    out << std::flush;
    return ExitCode::kOk;
}

void PlaceWindowFiles(CKRTX_UpdateDlg& dlg, const std::string& descriptionPath, const char* argv0)
{
    dlg.tempDir = PrivateTempDirectory(dlg.tempDirProblem);
    if (descriptionPath.empty()) {
        dlg.programDir = ProgramDirectory(argv0);
        return;
    }
    std::error_code ignored;
    if (std::filesystem::is_directory(descriptionPath, ignored)) {
        dlg.programDir = descriptionPath.back() == '/' ? descriptionPath : descriptionPath + "/";
        return;
    }
    // Names are appended to programDir with nothing in between, so it keeps its trailing "/"; a
    // bare file name leaves it empty (the current directory).
    const auto slash = descriptionPath.rfind('/');
    dlg.programDir = slash == std::string::npos ? "" : descriptionPath.substr(0, slash + 1);
    dlg.descriptionPath = descriptionPath;
}
