// Whole updates through the real Qt window (offscreen) over the real Linux machine: the port list
// from serialcomm.conf, the serial driver on a pseudo-terminal served by pellacore-bootsim (no
// pacing), the settings file, the page image in a private temporary directory and the real clock.
// Begin Update is pressed by clicking its button; the result box is closed as a person would.
#include "app/CKRTX_UpdateApp.h"
#include "gui/UpdateWindow.h"
#include "platform/linux/LinuxDirectories.h"
#include "platform/linux/LinuxPlatform.h"
#include "sim/SimProcess.h"
#include "tests/gui/UpdateWindowFixture.h"
#include "tests/support/TempDir.h"
#include "ui/CKRTX_UpdateDlg.h"

#include <QEventLoop>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr int kPort = 7;
constexpr const char* kApplicationName = "pellacore-update";
constexpr const char* kDevice = "Pellacore AT Keyboard Wedge";
constexpr int kPageAnswerTimeoutMs = 3000;
// A whole run: the reset poll (at most two 500 ms ticks), a few pages, a time-out, the box.
constexpr int kRunLimitMs = 15000;
// Beyond this the test process is stopped from another thread: a transfer that hangs inside its
// handler keeps the event loop (and any timer of the test) from running.
constexpr int kWatchdogMs = 30000;

// Ends the process when the guarded run is not over in time.
class Watchdog {
public:
    Watchdog(int limitMs, std::string what)
        : thread([this, limitMs, what] {
              std::unique_lock<std::mutex> lock(mutex);
              if (!wake.wait_for(lock, std::chrono::milliseconds(limitMs), [this] { return over; })) {
                  std::fprintf(stderr, "watchdog: %s still running after %d ms\n", what.c_str(), limitMs);
                  std::_Exit(1);
              }
          })
    {
    }
    ~Watchdog()
    {
        {
            std::lock_guard<std::mutex> lock(mutex);
            over = true;
        }
        wake.notify_one();
        thread.join();
    }

private:
    std::mutex mutex;
    std::condition_variable wake;
    bool over = false;
    std::thread thread;   // last: starts once the rest is made
};

std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// 5 whole pages and 100 bytes: the page image fills the sixth page with 0xFF.
std::string MakeFirmware()
{
    std::string firmware(5 * 512 + 100, '\0');
    for (size_t i = 0; i < firmware.size(); ++i) firmware[i] = static_cast<char>((i * 31 + i / 512) & 0xFF);
    return firmware;
}

struct Outcome {
    std::string title;
    std::string text;
    int64_t clickToBoxMs = -1;   // from the click on Begin Update to the box
    std::optional<int> simExit;
};

// Sets an environment variable for the object's life, then puts back what was there.
class ScopedEnvironment {
public:
    ScopedEnvironment(const char* name, const std::string* value) : name(name)
    {
        if (const char* old = std::getenv(name)) previous = old;
        if (value)
            setenv(name, value->c_str(), 1);
        else
            unsetenv(name);
    }
    ~ScopedEnvironment()
    {
        if (previous)
            setenv(name, previous->c_str(), 1);
        else
            unsetenv(name);
    }
    ScopedEnvironment(const ScopedEnvironment&) = delete;
    ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;

private:
    const char* name;
    std::optional<std::string> previous;
};

class UpdateWindowEndToEnd : public ::testing::Test {
protected:
    static void SetUpTestSuite() { EnsureApplication(); }

    UpdateWindowEndToEnd()
    {
        std::filesystem::create_directories(dir.File("program"));
        std::ofstream(dir.File("program/Pellacore_AT.txt")) << "2.0.0.52\nPellacore_AT.bin\n";
        std::ofstream(dir.File("program/Pellacore_AT.bin"), std::ios::binary) << firmware;
    }

    std::string SettingsFile() const { return CompanyConfigDirectory() + kApplicationName + ".conf"; }

    // Starts the simulator with extra fault options, opens the window on it, clicks Begin Update
    // and closes the box that ends the update. simEnds: the simulator is expected to exit by itself
    // (after the image or the hang-up); otherwise it is stopped.
    Outcome RunUpdate(const std::vector<std::string>& faults, bool simEnds = true)
    {
        std::vector<std::string> args{"--no-pacing", "--polls", "1", "--attach", "COM" + std::to_string(kPort),
                                      "--config-dir", CompanyConfigDirectory(), "--out", received,
                                      "--log", dir.File("bootsim.log")};
        args.insert(args.end(), faults.begin(), faults.end());
        SimProcess sim(std::string(PELLACORE_BIN_DIR) + "/pellacore-bootsim", args);

        LinuxPlatform machine(kApplicationName);
        CKRTX_UpdateApp app(kApplicationName, machine.Get().settings);
        app.commandLinePort = kPort;
        UpdateWindow window(machine.Get().shell);
        CKRTX_UpdateDlg dlg(app, machine.Get(), window);
        window.SetDialog(dlg);
        dlg.programDir = dir.File("program") + "/";
        dlg.tempDir = PrivateTempDirectory(dlg.tempDirProblem);
        tempDir = dlg.tempDir;
        EXPECT_EQ(dlg.tempDirProblem, "");

        window.InitDialog();
        window.show();
        auto* begin = window.findChild<QPushButton*>("control_1006");
        EXPECT_TRUE(begin && begin->isEnabled()) << "Begin Update is not usable";
        // Other ports of the machine may be listed too; the command line's COM7 is the one chosen.
        const int checked = window.GetCheckedRadioButton(ControlId::kFirstPortChoice, ControlId::kLastPortChoice);
        EXPECT_EQ(window.GetItemText(checked), "COM7");

        Outcome outcome;
        if (!begin || !begin->isEnabled()) return outcome;
        Watchdog watchdog(kWatchdogMs, "the update");
        QEventLoop loop;
        QTimer::singleShot(kRunLimitMs, &loop, &QEventLoop::quit);
        const auto clicked = std::chrono::steady_clock::now();
        OnNextModal(&window, [&](QWidget* modal) {
            outcome.clickToBoxMs = std::chrono::duration_cast<std::chrono::milliseconds>(
                                       std::chrono::steady_clock::now() - clicked)
                                       .count();
            if (auto* box = qobject_cast<QMessageBox*>(modal)) {
                outcome.title = box->windowTitle().toStdString();
                outcome.text = box->text().toStdString();
                box->button(QMessageBox::Ok)->click();
            } else {
                modal->close();
            }
            // The outer loop ends once the transfer's handler has returned.
            QTimer::singleShot(0, &loop, &QEventLoop::quit);
        });
        begin->click();
        loop.exec();
        QCoreApplication::processEvents();

        // After every end the window is idle again and the port closed.
        EXPECT_EQ(begin->text().toStdString(), "Begin Update");
        EXPECT_TRUE(begin->isEnabled());
        EXPECT_FALSE(dlg.serialPort.IsOpen());
        EXPECT_FALSE(std::filesystem::exists(tempDir + "Hex.tmp"));
        if (simEnds) outcome.simExit = sim.WaitExit(SimProcess::kStartLimitMs);
        progressLine = window.GetItemText(ControlId::kProgressLine);
        resultLine = window.GetItemText(ControlId::kResultLine);
        window.close();
        return outcome;
    }

    TempDir dir;
    // This run's own configuration and temporary directories; no display, so no companion.
    const std::string configHome = dir.File("config");
    const std::string tempHome = dir.Dir();
    ScopedEnvironment xdgConfigHome{"XDG_CONFIG_HOME", &configHome};
    ScopedEnvironment tmpDir{"TMPDIR", &tempHome};
    ScopedEnvironment display{"DISPLAY", nullptr};
    const std::string firmware = MakeFirmware();
    const std::string received = dir.File("received.bin");
    std::string tempDir;
    std::string progressLine;
    std::string resultLine;
};

TEST_F(UpdateWindowEndToEnd, HappyPathProgramsTheImageAndRemembersThePort)
{
    const Outcome outcome = RunUpdate({});

    EXPECT_EQ(outcome.title, "Firmware Update Complete");
    EXPECT_EQ(outcome.text, std::string("The ") + kDevice + " firmware has been successfully updated.     ");
    EXPECT_EQ(resultLine, std::string(kDevice) + " firmware successfully updated");
    EXPECT_EQ(progressLine, "Sending firmware page  6  of  6");
    EXPECT_EQ(outcome.simExit, 0);

    const std::string padded = firmware + std::string(412, '\xFF');
    const std::string image = ReadFile(received);
    EXPECT_EQ(image.size(), padded.size());
    EXPECT_TRUE(image == padded) << "the device received other bytes than the padded firmware";

    const std::string settings = ReadFile(SettingsFile());
    EXPECT_NE(settings.find("[Settings]"), std::string::npos) << settings;
    EXPECT_NE(settings.find("ComPort=7"), std::string::npos) << settings;
}

TEST_F(UpdateWindowEndToEnd, WrongBootLoaderVersionFailsAndKeepsTheRememberedPort)
{
    std::filesystem::create_directories(CompanyConfigDirectory());
    std::ofstream(SettingsFile()) << "[Settings]\nComPort=3\n";

    const Outcome outcome = RunUpdate({"--version", "PLZK-AT-1.11"}, false);

    EXPECT_EQ(outcome.title, "Firmware Update Error");
    EXPECT_EQ(outcome.text.rfind(std::string("Invalid version response from the ") + kDevice + ".     \n\n"
                                 "Firmware update terminated.\n", 0),
              0u)
        << outcome.text;
    EXPECT_EQ(resultLine, "Firmware update failed");
    EXPECT_FALSE(std::filesystem::exists(received));
    const std::string settings = ReadFile(SettingsFile());
    EXPECT_NE(settings.find("ComPort=3"), std::string::npos) << settings;
}

TEST_F(UpdateWindowEndToEnd, UnpluggedCableEndsInTheFailureBoxAfterThePageTimeOut)
{
    const Outcome outcome = RunUpdate({"--hangup-after", "2"});

    EXPECT_EQ(outcome.title, "Firmware Update Error");
    EXPECT_EQ(outcome.text.rfind(std::string("No response from the ") + kDevice + ".\n\n", 0), 0u) << outcome.text;
    EXPECT_EQ(resultLine, "Firmware update failed");
    // Page 4 (index 3) went into the unplugged line and waited out its answer time-out, no longer.
    EXPECT_EQ(progressLine, "Sending firmware page  4  of  6");
    EXPECT_GE(outcome.clickToBoxMs, kPageAnswerTimeoutMs);
    EXPECT_LT(outcome.clickToBoxMs, kPageAnswerTimeoutMs + 3000);
    EXPECT_EQ(outcome.simExit, 0);
    EXPECT_FALSE(std::filesystem::exists(SettingsFile()));
}

}  // namespace
