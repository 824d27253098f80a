// pellacore-update: the firmware update window.
#include "app/CCommandLine.h"
#include "app/CKRTX_UpdateApp.h"
#include "gui/AppIcon.h"
#include "gui/GraphicalSession.h"
#include "gui/ShellArguments.h"
#include "gui/UpdateWindow.h"
#include "firmware/PageImage.h"
#include "platform/linux/LinuxDirectories.h"
#include "platform/linux/LinuxPlatform.h"
#include "platform/linux/StandardDescriptors.h"
#include "ui/CKRTX_UpdateDlg.h"

#include <QApplication>
#include <QIcon>

#include <cstdlib>
#include <iostream>
#include <utility>

namespace {
constexpr const char* kProgramName = "pellacore-update";
constexpr int kNoGraphicalSession = 1;

// Qt ends the process with abort() when its platform plug-in cannot start (a QT_QPA_PLATFORM that
// names none, a plug-in that fails): while the QApplication is made, its fatal message is passed on
// as it is, followed by the platform that failed, and the program ends with the status of a missing
// session instead.
bool makingApplication = false;
QtMessageHandler qtHandler = nullptr;

void EndOnPlatformFailure(QtMsgType type, const QMessageLogContext& context, const QString& text)
{
    if (type != QtFatalMsg || !makingApplication) {
        if (qtHandler) qtHandler(type, context, text);
        return;
    }
    std::cerr << text.toStdString() << '\n'
              << kProgramName << ": the window's platform " << QtPlatformName()
              << " could not be started; pellacore-update-cli updates from a terminal.\n"
              << std::flush;
    std::_Exit(kNoGraphicalSession);
}
}  // namespace

int main(int argc, char** argv)
{
    // Before anything is opened: a closed standard stream must not lend its number to a port.
    if (!FillClosedStandardDescriptors()) return kNoGraphicalSession;
    // Answered before anything else: no display, port or settings are needed for these.
    switch (FindShellRequest(argc, argv)) {
    case ShellRequest::Help: std::cout << WindowHelpText(); return 0;
    case ShellRequest::Version: std::cout << WindowVersionText() << '\n'; return 0;
    case ShellRequest::None: break;
    }
    const std::string missing = MissingGraphicalSession();
    if (!missing.empty()) {
        std::cerr << kProgramName << ": this window needs a graphical session (" << missing << "); "
                  << "pellacore-update-cli updates from a terminal.\n";
        return kNoGraphicalSession;
    }

    const std::string appName = ApplicationName(argv[0]);
    LinuxPlatform machine(kCompanyName, appName);
    Platform& platform = machine.Get();
    CKRTX_UpdateApp app(appName, platform.settings);

    // Our switches are read from the whole command line. Qt sees only the program's name, so none of
    // its own options (-platform, -style, -reverse, -display...) changes the window; its environment
    // variables still do. Qt keeps argc and argv for the application's lifetime.
    CCommandLine(app).ParseCommandLine(argc, argv);
    char fallbackName[] = "pellacore-update";
    char* qtArgv[] = {argc > 0 && argv[0] ? argv[0] : fallbackName, nullptr};
    int qtArgc = 1;
    qtHandler = qInstallMessageHandler(EndOnPlatformFailure);
    makingApplication = true;
    QApplication qt(qtArgc, qtArgv);
    makingApplication = false;
    QApplication::setApplicationName(QString::fromStdString(appName));
    QApplication::setWindowIcon(AppIcon());

    UpdateWindow window(platform.shell);
    WindowDirectories directories{ProgramDirectory(argv[0]), "", ""};
    std::string tempDirNotice;
    directories.tempDir = PrivateTempDirectory(directories.tempDirProblem, tempDirNotice);
    if (!tempDirNotice.empty()) std::cerr << kProgramName << ": " << tempDirNotice << '\n' << std::flush;
    if (directories.tempDirProblem.empty())
        RemoveAbandonedFiles(directories.tempDir, kPageImagePrefix, kPageImageSuffix);
    CKRTX_UpdateDlg dlg(app, platform, window, std::move(directories));
    window.SetDialog(dlg);
    window.DoModal();
    return 0;
}
