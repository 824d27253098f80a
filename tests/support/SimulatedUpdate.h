#pragma once
// Whole updates through the real Qt window (offscreen) over real Linux parts against
// pellacore-bootsim on a pseudo-terminal, for the end-to-end tests: a program folder with a firmware
// of six pages, this run's own configuration and temporary folders, the simulator attached as COM7,
// and Begin Update pressed until the box that ends the start or the transfer has been closed.
#include "app/CKRTX_UpdateApp.h"
#include "gui/UpdateWindow.h"
#include "platform/Platform.h"
#include "platform/linux/LinuxDirectories.h"
#include "sim/SimProcess.h"
#include "tests/support/OffscreenQt.h"
#include "tests/support/ScopedEnvironment.h"
#include "tests/support/TempDir.h"
#include "ui/CKRTX_UpdateDlg.h"
#include "ui/ControlIds.h"

#include <QApplication>
#include <QEventLoop>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#ifndef PELLACORE_BIN_DIR
#error "PELLACORE_BIN_DIR names the folder of pellacore-bootsim"
#endif

// The port the simulator is attached as, and the one the command line chooses.
constexpr int kSimulatedPort = 7;
constexpr const char* kUpdaterApplicationName = "pellacore-update";
constexpr size_t kFirmwarePageBytes = 512;

inline std::string ReadWholeFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// 5 whole pages and 100 bytes: the page image fills the sixth page with 0xFF.
inline std::string MakeSixPageFirmware()
{
    std::string firmware(5 * kFirmwarePageBytes + 100, '\0');
    for (size_t i = 0; i < firmware.size(); ++i) firmware[i] = static_cast<char>((i * 31 + i / 512) & 0xFF);
    return firmware;
}

// One box the window showed, as a person read it.
struct SeenBox {
    std::string title;
    std::string text;
    std::string details;
    int64_t sinceClickMs = -1;   // from the click on Begin Update to the box
};

// What pressing Begin Update led to.
struct BeginUpdateRun {
    int64_t clickMs = -1;          // how long the click's handler (the update start) ran, boxes included
    std::vector<SeenBox> boxes;    // every box shown, in order; each was closed with OK
};

// The real update window and its logic on machine, opened as the program opens it, with COM7 chosen
// by the command line and the program's files in programDir; shown on the offscreen platform.
class OpenedUpdateWindow {
public:
    OpenedUpdateWindow(Platform& machine, const std::string& programDir)
        : directories(Directories(programDir)),
          app(kUpdaterApplicationName, machine.settings),
          window(std::make_unique<UpdateWindow>(machine.shell)),
          dlg(app, machine, *window, directories)
    {
        app.commandLinePort = kSimulatedPort;
        window->SetDialog(dlg);
        window->InitDialog();
        window->show();
        EXPECT_TRUE(BeginButton() && BeginButton()->isEnabled()) << "Begin Update is not usable";
        // Other ports of the machine may be listed too; the command line's COM7 is the one chosen.
        const int checked = window->GetCheckedRadioButton(ControlId::kFirstPortChoice, ControlId::kLastPortChoice);
        EXPECT_EQ(window->GetItemText(checked), "COM" + std::to_string(kSimulatedPort));
    }
    // The window ends before the logic it calls into.
    ~OpenedUpdateWindow() { window.reset(); }
    OpenedUpdateWindow(const OpenedUpdateWindow&) = delete;
    OpenedUpdateWindow& operator=(const OpenedUpdateWindow&) = delete;

    // The program's own directories, as the program finds them; this run's TMPDIR has no problem.
    static WindowDirectories Directories(const std::string& programDir)
    {
        WindowDirectories directories{programDir, "", ""};
        directories.tempDir = PrivateTempDirectory(directories.tempDirProblem);
        EXPECT_EQ(directories.tempDirProblem, "");
        return directories;
    }

    QPushButton* BeginButton() const { return qobject_cast<QPushButton*>(window->Item(ControlId::kBeginUpdate)); }

    // Clicks Begin Update and runs the event loop until the first box has been closed and the handler
    // that showed it has returned, or runLimitMs has passed; every box meanwhile is closed with OK.
    // A box of the update start is closed inside the click; one of the transfer inside the loop.
    BeginUpdateRun ClickBeginUpdate(int runLimitMs)
    {
        constexpr int kBoxPollMs = 5;
        BeginUpdateRun run;
        QPushButton* begin = BeginButton();
        if (!begin || !begin->isEnabled()) {
            ADD_FAILURE() << "Begin Update is not usable";
            return run;
        }
        const auto clicked = std::chrono::steady_clock::now();
        const auto sinceClick = [clicked] {
            return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - clicked)
                .count();
        };
        QEventLoop loop;
        bool firstClosed = false;
        // Polls from whatever loop runs: the box's own, a nested one of the transfer, or ours.
        QTimer closer;
        QObject::connect(&closer, &QTimer::timeout, [&] {
            QWidget* modal = QApplication::activeModalWidget();
            if (!modal || modal == window.get() || !modal->isVisible()) return;
            SeenBox seen;
            seen.sinceClickMs = sinceClick();
            seen.title = modal->windowTitle().toStdString();
            auto* box = qobject_cast<QMessageBox*>(modal);
            if (box) {
                seen.text = box->text().toStdString();
                seen.details = box->detailedText().toStdString();
            }
            run.boxes.push_back(seen);
            if (box && box->button(QMessageBox::Ok))
                box->button(QMessageBox::Ok)->click();
            else
                modal->close();
            if (!firstClosed) {
                firstClosed = true;
                // Ends our loop once the handler that showed the box has returned to it.
                QTimer::singleShot(0, &loop, &QEventLoop::quit);
            }
        });
        closer.start(kBoxPollMs);
        QTimer::singleShot(runLimitMs, &loop, &QEventLoop::quit);
        begin->click();
        run.clickMs = sinceClick();
        if (!firstClosed) loop.exec();
        QCoreApplication::processEvents();
        return run;
    }

    const WindowDirectories directories;   // the window's, as it was given them
    CKRTX_UpdateApp app;
    std::unique_ptr<UpdateWindow> window;
    CKRTX_UpdateDlg dlg;
};

// This run's folders and firmware, and the simulator started on them. The configuration and the
// temporary folder are this run's own; there is no display (a test that wants companion windows
// hands its own X11 connection to the machine).
class SimulatedUpdateFixture : public ::testing::Test {
protected:
    static void SetUpTestSuite() { EnsureApplication(); }

    SimulatedUpdateFixture()
    {
        std::filesystem::create_directories(ProgramDir());
        std::ofstream(ProgramDir() + "Pellacore_AT.txt") << "2.0.0.52\nPellacore_AT.bin\n";
        std::ofstream(ProgramDir() + "Pellacore_AT.bin", std::ios::binary) << firmware;
    }

    std::string ProgramDir() const { return dir.File("program") + "/"; }
    std::string SettingsFile() const
    {
        return CompanyConfigDirectory(kCompanyName) + kUpdaterApplicationName + ".conf";
    }

    // pellacore-bootsim without line pacing, answering the first poll, attached as COM7 in this run's
    // configuration, writing the image it receives to received and its events to simLog; extra
    // options follow those. Throws when it does not start.
    std::unique_ptr<SimProcess> StartSimulator(const std::vector<std::string>& extra) const
    {
        std::vector<std::string> args{"--no-pacing", "--polls", "1",
                                      "--attach", "COM" + std::to_string(kSimulatedPort),
                                      "--config-dir", CompanyConfigDirectory(kCompanyName),
                                      "--out", received,
                                      "--log", simLog};
        args.insert(args.end(), extra.begin(), extra.end());
        return std::make_unique<SimProcess>(std::string(PELLACORE_BIN_DIR) + "/pellacore-bootsim", args);
    }

    TempDir dir;
    const std::string configHome = dir.File("config");
    const std::string tempHome = dir.Dir();
    ScopedEnvironment xdgConfigHome{"XDG_CONFIG_HOME", &configHome};
    ScopedEnvironment tmpDir{"TMPDIR", &tempHome};
    ScopedEnvironment display{"DISPLAY", nullptr};
    const std::string firmware = MakeSixPageFirmware();
    const std::string received = dir.File("received.bin");
    const std::string simLog = dir.File("bootsim.log");
};
