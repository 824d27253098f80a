// pellacore-update: the firmware update window.
#include "app/CCommandLine.h"
#include "app/CKRTX_UpdateApp.h"
#include "gui/AppIcon.h"
#include "gui/UpdateWindow.h"
#include "platform/linux/LinuxDirectories.h"
#include "platform/linux/LinuxPlatform.h"
#include "ui/CKRTX_UpdateDlg.h"

#include <QApplication>

#include <vector>

int main(int argc, char** argv)
{
    const std::string appName = ApplicationName(argv[0]);
    LinuxPlatform machine(kCompanyName, appName);
    Platform& platform = machine.Get();
    CKRTX_UpdateApp app(appName, platform.settings);

    // Our switches are read from the whole command line; Qt gets a copy, as it removes its own.
    CCommandLine(app).ParseCommandLine(argc, argv);
    std::vector<char*> qtArgs(argv, argv + argc);
    qtArgs.push_back(nullptr);
    int qtArgc = argc;
    QApplication qt(qtArgc, qtArgs.data());
    QApplication::setApplicationName(QString::fromStdString(appName));
    QApplication::setWindowIcon(MakeAppIcon());

    UpdateWindow window(platform.shell);
    CKRTX_UpdateDlg dlg(app, platform, window);
    window.SetDialog(dlg);
    dlg.programDir = ProgramDirectory(argv[0]);
    dlg.tempDir = PrivateTempDirectory(dlg.tempDirProblem);
    window.DoModal();
    return 0;
}
