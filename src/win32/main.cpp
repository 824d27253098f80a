// pellacore-update.exe: the firmware update window on Windows.
#include "app/CCommandLine.h"
#include "app/CKRTX_UpdateApp.h"
#include "app/ProgramDirRule.h"
#include "platform/windows/WindowsDirectories.h"
#include "platform/windows/WindowsPlatform.h"
#include "platform/windows/WindowsText.h"
#include "ui/CKRTX_UpdateDlg.h"
#include "win32/AboutDialog.h"
#include "win32/UpdateDialog.h"

#include <windows.h>
#include <commctrl.h>

#include <string>
#include <vector>
#include <utility>

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int)
{
    INITCOMMONCONTROLSEX controls{sizeof controls, ICC_STANDARD_CLASSES | ICC_WIN95_CLASSES};
    InitCommonControlsEx(&controls);
    LoadRichEditControl();

    // The settings key and the boxes without a title are named after the program file.
    const std::string appName = ApplicationName(nullptr);
    WindowsPlatform machine(kCompanyName, appName);
    Platform& platform = machine.Get();
    CKRTX_UpdateApp app(appName, platform.settings);

    std::vector<std::string> arguments = CommandLineArguments();
    std::vector<char*> argv;
    for (std::string& argument : arguments) argv.push_back(argument.data());
    argv.push_back(nullptr);
    CCommandLine(app).ParseCommandLine(static_cast<int>(arguments.size()), argv.data());

    UpdateDialog window(instance, platform.shell);
    // The directory as the raw command line names it; a command line that names none (a bare
    // program name, an unclosed quote) gives the program file's own directory instead of the
    // current one.
    WindowDirectories directories{ProgramDirFromCommandLine(Utf8FromWide(GetCommandLineW())), "", ""};
    if (directories.programDir.empty()) directories.programDir = ProgramDirectory(nullptr);
    directories.tempDir = PrivateTempDirectory(directories.tempDirProblem);
    CKRTX_UpdateDlg dlg(app, platform, window, std::move(directories));
    window.SetDialog(dlg);
    window.DoModal();
    return 0;
}
