// Whole updates through the real Qt window (offscreen) over the real Linux machine: the port list
// from serialcomm.conf, the serial driver on a pseudo-terminal served by pellacore-bootsim (no
// pacing), the settings file, the page image in a private temporary directory and the real clock.
// Begin Update is pressed by clicking its button; the result box is closed as a person would.
#include "platform/linux/LinuxPlatform.h"
#include "sim/SimProcess.h"
#include "tests/support/SimulatedUpdate.h"
#include "tests/support/ExpectedTexts.h"
#include "tests/support/Watchdog.h"
#include "ui/CKRTX_UpdateDlg.h"

#include <QPushButton>

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

namespace {

constexpr const char* kDevice = "Pellacore AT Keyboard Wedge";
// A whole run: the reset poll (at most two 500 ms ticks), a few pages, a time-out, the box.
constexpr int kRunLimitMs = 15000;
// Beyond this the test process is stopped from another thread: a transfer that hangs inside its
// handler keeps the event loop (and any timer of the test) from running.
constexpr int kWatchdogMs = 30000;

struct Outcome {
    std::string title;
    std::string text;
    std::string details;
    int64_t clickToBoxMs = -1;   // from the click on Begin Update to the box
    std::optional<int> simExit;
};

class UpdateWindowEndToEnd : public SimulatedUpdateFixture {
protected:
    // Starts the simulator with extra fault options, opens the window on it, clicks Begin Update
    // and closes the box that ends the update. simEnds: the simulator is expected to exit by itself
    // (after the image or the hang-up); otherwise it is stopped.
    Outcome RunUpdate(const std::vector<std::string>& faults, bool simEnds = true)
    {
        const auto sim = StartSimulator(faults);
        LinuxPlatform machine(kCompanyName, kUpdaterApplicationName);
        OpenedUpdateWindow opened(machine.Get(), ProgramDir());

        Outcome outcome;
        BeginUpdateRun run;
        {
            Watchdog watchdog(kWatchdogMs, "the update");
            run = opened.ClickBeginUpdate(kRunLimitMs);
        }
        EXPECT_EQ(run.boxes.size(), 1u) << "one box ends the update";
        if (!run.boxes.empty()) {
            outcome.title = run.boxes.front().title;
            outcome.text = run.boxes.front().text;
            outcome.details = run.boxes.front().details;
            outcome.clickToBoxMs = run.boxes.front().sinceClickMs;
        }

        // After every end the window is idle again and the port closed.
        QPushButton* begin = opened.BeginButton();
        EXPECT_EQ(begin->text().toStdString(), Expected::kBeginUpdate);
        EXPECT_TRUE(begin->isEnabled());
        EXPECT_FALSE(opened.dlg.State().portOpen);
        EXPECT_EQ(EntriesIn(opened.directories.tempDir), 0u) << "the page image is deleted";
        if (simEnds) outcome.simExit = sim->WaitExit(SimProcess::kStartLimitMs);
        progressLine = opened.window->GetItemText(ControlId::kProgressLine);
        resultLine = opened.window->GetItemText(ControlId::kResultLine);
        opened.window->close();
        return outcome;
    }

    std::string progressLine;
    std::string resultLine;
};

TEST_F(UpdateWindowEndToEnd, HappyPathProgramsTheImageAndRemembersThePort)
{
    const Outcome outcome = RunUpdate({});

    EXPECT_EQ(outcome.title, Expected::kCompleteTitle);
    EXPECT_EQ(outcome.text, std::string("The ") + kDevice + " firmware has been successfully updated.     ");
    EXPECT_EQ(resultLine, std::string(kDevice) + " firmware successfully updated");
    EXPECT_EQ(progressLine, "Sending firmware page  6  of  6");
    EXPECT_EQ(outcome.simExit, 0);

    const std::string padded = firmware + std::string(412, '\xFF');
    const std::string image = ReadWholeFile(received);
    EXPECT_EQ(image.size(), padded.size());
    EXPECT_TRUE(image == padded) << "the device received other bytes than the padded firmware";

    const std::string settings = ReadWholeFile(SettingsFile());
    EXPECT_NE(settings.find("[Settings]"), std::string::npos) << settings;
    EXPECT_NE(settings.find("ComPort=7"), std::string::npos) << settings;
}

TEST_F(UpdateWindowEndToEnd, WrongBootLoaderVersionFailsAndKeepsTheRememberedPort)
{
    std::filesystem::create_directories(CompanyConfigDirectory(kCompanyName));
    std::ofstream(SettingsFile()) << "[Settings]\nComPort=3\n";

    const Outcome outcome = RunUpdate({"--version", "PLZK-AT-1.11"}, false);

    EXPECT_EQ(outcome.title, Expected::kErrorTitle);
    EXPECT_EQ(outcome.text.rfind(std::string("Invalid version response from the ") + kDevice + ".     \n\n"
                                 "Firmware update terminated.\n", 0),
              0u)
        << outcome.text;
    EXPECT_EQ(resultLine, Expected::kUpdateFailedLine);
    EXPECT_FALSE(std::filesystem::exists(received));
    const std::string settings = ReadWholeFile(SettingsFile());
    EXPECT_NE(settings.find("ComPort=3"), std::string::npos) << settings;
}

// The line hangs up after page 3 was answered: the next page's write fails and the failure box
// comes at once, with why in its details. Only the hang-up gives those details: a box after the
// page's answer time-out would say nothing more than its text.
TEST_F(UpdateWindowEndToEnd, UnpluggedCableEndsInTheFailureBoxAtOnceWithTheReason)
{
    const Outcome outcome = RunUpdate({"--hangup-after", "2"});

    EXPECT_EQ(outcome.title, Expected::kErrorTitle);
    EXPECT_EQ(outcome.text.rfind(std::string("No response from the ") + kDevice + ".\n\n", 0), 0u) << outcome.text;
    EXPECT_NE(outcome.details.find("The line hung up (/dev/pts/"), std::string::npos) << outcome.details;
    EXPECT_NE(outcome.details.find("unplugged or switched off"), std::string::npos) << outcome.details;
    EXPECT_EQ(resultLine, Expected::kUpdateFailedLine);
    EXPECT_EQ(progressLine, "Sending firmware page  4  of  6");
    RecordProperty("click_to_box_ms", static_cast<int>(outcome.clickToBoxMs));
    EXPECT_EQ(outcome.simExit, 0);
    EXPECT_FALSE(std::filesystem::exists(SettingsFile()));
}

}  // namespace
