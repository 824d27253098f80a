// The port hand-off during whole updates: pellacore-bootsim's device is COM7, held by another program
// when Begin Update is pressed. The machine is the Linux one, except that other programs' windows
// are those of a private Xvfb display, where the companion stand-in (pellacore-companion) keeps its
// window; the Qt window itself stays on the offscreen platform.
#include "platform/linux/LinuxPlatform.h"
#include "platform/linux/X11WindowSystem.h"
#include "serial/PortHandoff.h"
#include "sim/SimProcess.h"
#include "tests/support/CompanionProcess.h"
#include "tests/support/RecordingClock.h"
#include "tests/support/SimulatedUpdate.h"
#include "tests/support/ExpectedTexts.h"
#include "tests/support/Watchdog.h"
#include "tests/support/XvfbServer.h"
#include "ui/CKRTX_UpdateDlg.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QPushButton>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

using Lines = std::vector<std::string>;

const std::string kCompanionTitle = "Tolvenmark Serial Test Program v3";
constexpr const char* kDevice = "Pellacore AT Keyboard Wedge";
// The pause after a successful open, before the window is locked.
constexpr int64_t kAfterOpenWaitMs = 200;
// A whole run: the start with its one wait, the reset poll, six pages, the box.
constexpr int kRunLimitMs = 15000;
// A handler that hangs keeps every timer of the test from running; this ends the process instead.
constexpr int kWatchdogMs = 40000;
// How long the simulator may take to log that it stored the image.
constexpr int kSimLogWaitMs = 5000;
// A notice no companion acts on: once a companion has logged it, it has logged every message that
// the updater's display connection posted before it (one client's requests arrive in order).
constexpr uint64_t kMarkerNotice = 1999;
// The port of a companion that holds the device under another number.
constexpr int kOtherPort = 3;

// True when the device can be opened and locked now, as the updater's open locks it.
bool Lockable(const std::string& path)
{
    const int fd = open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return false;
    const bool locked = flock(fd, LOCK_EX | LOCK_NB) == 0;
    close(fd);
    return locked;
}

// Waits (polling, at most timeoutMs) until the file holds text.
bool WaitForText(const std::string& path, const std::string& text, int timeoutMs)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (ReadWholeFile(path).find(text) == std::string::npos) {
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(CompanionProcess::kPollMs));
    }
    return true;
}

// "Done", which closes the window and returns a port still released.
void ClickDone(const OpenedUpdateWindow& opened)
{
    auto* done = qobject_cast<QPushButton*>(opened.window->Item(ControlId::kDone));
    ASSERT_TRUE(done && done->isEnabled()) << "Done is not usable";
    done->click();
    EXPECT_FALSE(opened.window->isVisible());
}

// A process without a window that holds the device open and locked, as a terminal program would.
// It lets go when this object is destroyed, or when this process ends (its stop pipe closes).
class LockingProcess {
public:
    explicit LockingProcess(const std::string& path)
    {
        constexpr int kReadyTimeoutMs = 5000;
        int ready[2];
        int stop[2];
        if (pipe2(ready, O_CLOEXEC) != 0) return;
        if (pipe2(stop, O_CLOEXEC) != 0) {
            close(ready[0]);
            close(ready[1]);
            return;
        }
        const char* device = path.c_str();
        pid = fork();
        if (pid == 0) {
            // This process has other threads: only async-signal-safe calls until _exit.
            close(ready[0]);
            close(stop[1]);
            const int fd = open(device, O_RDWR | O_NOCTTY | O_NONBLOCK);
            const char held = fd >= 0 && flock(fd, LOCK_EX | LOCK_NB) == 0 ? '1' : '0';
            if (write(ready[1], &held, 1) != 1) _exit(1);
            char ignored;
            while (read(stop[0], &ignored, 1) < 0 && errno == EINTR) {
            }
            _exit(0);
        }
        close(ready[1]);
        close(stop[0]);
        stopFd = stop[1];
        if (pid > 0) {
            pollfd p{ready[0], POLLIN, 0};
            char held = '0';
            if (poll(&p, 1, kReadyTimeoutMs) == 1 && read(ready[0], &held, 1) == 1) holding = held == '1';
        }
        close(ready[0]);
    }
    ~LockingProcess()
    {
        if (stopFd >= 0) close(stopFd);
        if (pid <= 0) return;
        while (waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
        }
    }
    LockingProcess(const LockingProcess&) = delete;
    LockingProcess& operator=(const LockingProcess&) = delete;

    bool Holding() const { return holding; }

private:
    pid_t pid = -1;
    int stopFd = -1;
    bool holding = false;
};

class HandoffUpdateEndToEnd : public SimulatedUpdateFixture {
protected:
    static void SetUpTestSuite()
    {
        SimulatedUpdateFixture::SetUpTestSuite();
        server = new XvfbServer;
    }
    static void TearDownTestSuite()
    {
        delete server;
        server = nullptr;
    }

    void SetUp() override
    {
        ASSERT_TRUE(server->Started()) << "Xvfb did not start";
        ASSERT_TRUE(windows.Connected()) << "no connection to " << server->Display();
    }

    // A companion stand-in on the test display, titled kCompanionTitle, holding device as COMport.
    std::unique_ptr<CompanionProcess> StartCompanion(const std::string& device, int port)
    {
        auto companion = std::make_unique<CompanionProcess>(server->Display(), kCompanionTitle, device, port,
                                                            dir.File("companion.log"));
        EXPECT_TRUE(companion->Ready()) << "the companion's window did not come up";
        return companion;
    }

    // Posts a marker to the companion's window through the updater's own display connection and
    // waits for it; returns the companion's log lines before it, markers left out: every notice the
    // updater has posted so far.
    Lines NoticesBeforeMarker(const CompanionProcess& companion, int port)
    {
        const std::string marker = "notice " + std::to_string(kMarkerNotice);
        const auto isMarker = [&marker](const std::string& line) { return line.rfind(marker, 0) == 0; };
        const Lines before = companion.LogLines();
        const auto markersBefore = std::count_if(before.begin(), before.end(), isMarker);
        for (WindowHandle w : windows.TopLevelWindows()) {
            if (windows.WindowTitle(w, kCompanionTitleCapacity) == kCompanionTitle)
                windows.Post(w, Handoff::WM_PORT_HANDOFF, kMarkerNotice, port);
        }
        const auto deadline =
            std::chrono::steady_clock::now() + std::chrono::milliseconds(CompanionProcess::kLogTimeoutMs);
        for (;;) {
            Lines notices;
            auto markers = markersBefore;
            for (const std::string& line : companion.LogLines()) {
                if (!isMarker(line))
                    notices.push_back(line);
                else if (markers-- == 0)
                    return notices;
            }
            if (std::chrono::steady_clock::now() >= deadline) {
                ADD_FAILURE() << "the marker did not reach the companion";
                return notices;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(CompanionProcess::kPollMs));
        }
    }

    // The box of a port that stayed busy, and the idle window after it.
    void ExpectUnableToOpen(const BeginUpdateRun& run, const OpenedUpdateWindow& opened, const std::string& device)
    {
        ASSERT_EQ(run.boxes.size(), 1u) << "exactly one box";
        const SeenBox& box = run.boxes.front();
        EXPECT_EQ(box.text, "Unable to open serial port COM7     ");
        EXPECT_EQ(box.title, Expected::kErrorTitle);
        EXPECT_NE(box.details.find(device), std::string::npos) << box.details;
        EXPECT_NE(box.details.find("Another program holds the port"), std::string::npos) << box.details;
        EXPECT_EQ(opened.window->GetItemText(ControlId::kResultLine), "");
        EXPECT_EQ(opened.BeginButton()->text().toStdString(), Expected::kBeginUpdate);
        EXPECT_TRUE(opened.BeginButton()->isEnabled());
        EXPECT_FALSE(opened.dlg.State().updateArmed);
        EXPECT_FALSE(opened.dlg.State().portOpen);
        EXPECT_EQ(opened.dlg.State().releasedPort, -1);
        EXPECT_EQ(EntriesIn(opened.directories.tempDir), 0u) << "the page image is deleted";
    }

    static XvfbServer* server;
    // The Linux machine, with the test display's windows in place of $DISPLAY's (unset here).
    LinuxPlatform linuxMachine{kCompanyName, kUpdaterApplicationName};
    X11WindowSystem windows{server->Display().c_str()};
    RecordingClock clock{linuxMachine.Get().clock};
    Platform machine{clock,                       linuxMachine.Get().serial, linuxMachine.Get().ports,
                     linuxMachine.Get().settings, linuxMachine.Get().files,  windows,
                     linuxMachine.Get().shell};
};

XvfbServer* HandoffUpdateEndToEnd::server = nullptr;

TEST_F(HandoffUpdateEndToEnd, CompanionReleasesThePortForTheUpdateAndTakesItBackOnce)
{
    // The simulator serves on after the image, so the device is still there for the companion.
    const auto sim = StartSimulator({"--repeat"});
    const auto companion = StartCompanion(sim->SlavePath(), kSimulatedPort);
    ASSERT_TRUE(companion->Ready());
    ASSERT_FALSE(Lockable(sim->SlavePath())) << "the companion holds the device";

    Watchdog watchdog(kWatchdogMs, "the update with the hand-off");
    OpenedUpdateWindow opened(machine, ProgramDir());
    const BeginUpdateRun run = opened.ClickBeginUpdate(kRunLimitMs);

    // The first open failed, the release was asked for, and one wait of a second passed before the
    // second open succeeded and the update was armed.
    EXPECT_GE(run.clickMs, kPortReleaseWaitMs + kAfterOpenWaitMs);
    EXPECT_EQ(clock.SleepsOf(kPortReleaseWaitMs), 1);

    ASSERT_EQ(run.boxes.size(), 1u) << "exactly one box";
    EXPECT_EQ(run.boxes.front().title, Expected::kCompleteTitle);
    EXPECT_EQ(run.boxes.front().text, std::string("The ") + kDevice + " firmware has been successfully updated.     ");
    EXPECT_EQ(opened.BeginButton()->text().toStdString(), Expected::kBeginUpdate);
    EXPECT_FALSE(opened.dlg.State().portOpen);
    EXPECT_EQ(opened.dlg.State().releasedPort, -1);

    ASSERT_TRUE(WaitForText(simLog, "image written", kSimLogWaitMs)) << ReadWholeFile(simLog);
    const std::string image = ReadWholeFile(received);
    const std::string padded = firmware + std::string(412, '\xFF');
    EXPECT_EQ(image.size(), padded.size());
    EXPECT_TRUE(image == padded) << "the device received other bytes than the padded firmware";
    const std::string settings = ReadWholeFile(SettingsFile());
    EXPECT_NE(settings.find("[Settings]"), std::string::npos) << settings;
    EXPECT_NE(settings.find("ComPort=7"), std::string::npos) << settings;

    // The end of the transfer gave the port back, and the companion holds it again; Done, which
    // returns a port still released, tells it nothing more.
    const Lines handedOff{"release 7 message 0x8065 closed", "return 7 message 0x8065 opened"};
    EXPECT_EQ(NoticesBeforeMarker(*companion, kSimulatedPort), handedOff);
    EXPECT_FALSE(Lockable(sim->SlavePath())) << "the companion holds the device again";
    ClickDone(opened);
    EXPECT_EQ(NoticesBeforeMarker(*companion, kSimulatedPort), handedOff);
}

TEST_F(HandoffUpdateEndToEnd, PortHeldByAProgramWithoutWindowFailsAtOnceWithOneBox)
{
    const auto sim = StartSimulator({});
    LockingProcess holder(sim->SlavePath());
    ASSERT_TRUE(holder.Holding()) << "the holder could not lock " << sim->SlavePath();

    Watchdog watchdog(kWatchdogMs, "the start on a busy port");
    OpenedUpdateWindow opened(machine, ProgramDir());
    const BeginUpdateRun run = opened.ClickBeginUpdate(kRunLimitMs);

    ExpectUnableToOpen(run, opened, sim->SlavePath());
    // No companion window: nothing was asked for, so the second open came without the wait.
    EXPECT_EQ(clock.SleepsOf(kPortReleaseWaitMs), 0);
    EXPECT_FALSE(Lockable(sim->SlavePath())) << "the holder keeps the device";
}

TEST_F(HandoffUpdateEndToEnd, CompanionOfAnotherPortKeepsTheDeviceAndHearsTheReturnOnce)
{
    const auto sim = StartSimulator({});
    const auto companion = StartCompanion(sim->SlavePath(), kOtherPort);
    ASSERT_TRUE(companion->Ready());

    Watchdog watchdog(kWatchdogMs, "the start on a port the companion keeps");
    OpenedUpdateWindow opened(machine, ProgramDir());
    const BeginUpdateRun run = opened.ClickBeginUpdate(kRunLimitMs);

    ExpectUnableToOpen(run, opened, sim->SlavePath());
    // The release was asked for and waited for once; the return followed the box, once.
    EXPECT_GE(run.clickMs, kPortReleaseWaitMs);
    EXPECT_EQ(clock.SleepsOf(kPortReleaseWaitMs), 1);
    const Lines toldAndIgnored{"release 7 message 0x8065 other port", "return 7 message 0x8065 other port"};
    EXPECT_EQ(NoticesBeforeMarker(*companion, kOtherPort), toldAndIgnored);
    ClickDone(opened);
    EXPECT_EQ(NoticesBeforeMarker(*companion, kOtherPort), toldAndIgnored);
    EXPECT_FALSE(Lockable(sim->SlavePath())) << "the companion keeps the device";
}

}  // namespace
