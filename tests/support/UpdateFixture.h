#pragma once
#include "app/CKRTX_UpdateApp.h"
#include "tests/support/FakePlatform.h"
#include "tests/support/RecordingHost.h"
#include "tests/support/ScriptedBootLoader.h"
#include "tests/support/ExpectedTexts.h"
#include "tests/support/TempDir.h"
#include "ui/CKRTX_UpdateDlg.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

// Whether the last update of the window ended with the device updated.
inline bool Updated(const CKRTX_UpdateDlg& dlg)
{
    const std::optional<UpdateOutcome> outcome = dlg.State().lastOutcome;
    return outcome && outcome->end == UpdateEnd::Updated;
}

// One update window on fakes: ports COM3 (a scripted boot loader) and COM7 (nothing attached, so
// it cannot be opened), a description file and a 3-page firmware file beside the program, and a
// temporary directory of its own for the page image.
class UpdateFixture : public ::testing::Test {
protected:
    static constexpr const char* kFirmwareName = "PellacoreAT.bin";
    static constexpr uint32_t kTickMs = 500;

    UpdateFixture()
    {
        world.ports.Install({"COM3", "COM7"});
        programDir.Write("Pellacore_AT.txt", std::string("Version 1.10\n") + kFirmwareName + "\n");
        WriteFirmware(Firmware(3 * 512));
    }

    // Bytes that differ from page to page and within a page.
    static std::string Firmware(size_t length)
    {
        std::string bytes(length, '\0');
        for (size_t i = 0; i < length; ++i) bytes[i] = static_cast<char>((i * 7 + i / 512 * 13 + 3) & 0xFF);
        return bytes;
    }
    void WriteFirmware(const std::string& bytes) { programDir.Write(kFirmwareName, bytes); }

    // The page image of the update begun last.
    std::string ImagePath() const { return dlg.State().pageImagePath; }
    bool ImageExists() const { return !ImagePath().empty() && std::filesystem::exists(ImagePath()); }
    // Nothing at all is left in the private temporary directory.
    bool TempDirEmpty() const { return EntriesIn(tempDir.path) == 0; }
    // The window's temporary directory disappears (someone cleaned up), and comes back.
    void RemoveTempDir() { std::filesystem::remove_all(tempDir.path); }
    void RestoreTempDir() { std::filesystem::create_directory(tempDir.path); }

    // Opens the window (COM3 is chosen as the first port) and arms an update on the chosen port.
    void OpenWindow() { dlg.OnInitDialog(); }
    void ChoosePort(int port)
    {
        for (int i = 0; i < ControlId::kPortChoiceCount; ++i)
            if (dlg.State().portNumbers[static_cast<size_t>(i)] == port)
                host.CheckRadioButton(ControlId::kFirstPortChoice, ControlId::kLastPortChoice,
                                      ControlId::kFirstPortChoice + i);
    }
    void Tick()
    {
        world.clock.Advance(kTickMs);
        dlg.OnTimer(kPollTimerId);
    }
    // Ticks until the reset answer was seen (at most maxTicks), then delivers the posted messages,
    // which runs the transfer.
    void RunUntilTransferEnds(int maxTicks = 10)
    {
        for (int i = 0; i < maxTicks && !dlg.State().resetDetected; ++i) Tick();
        ASSERT_TRUE(dlg.State().resetDetected) << "the boot loader never answered the poll";
        host.DeliverPosted(dlg);
    }
    // Opens the window, starts the update on COM3 and runs the transfer to its end.
    void UpdateOnCom3()
    {
        OpenWindow();
        dlg.OnBeginUpdate();
        ASSERT_TRUE(dlg.State().updateArmed);
        RunUntilTransferEnds();
    }

    // A companion test program window that answers release requests (by letting the first open fail).
    void CompanionHolds(int port)
    {
        world.windows.windows.push_back({77, true, "Tolvenmark Serial Test Program - COM" + std::to_string(port)});
        world.serial.failuresLeft[port] = 1;
    }
    // The (notice, port) pairs posted to companion windows, in order.
    std::vector<std::pair<uint64_t, int64_t>> CompanionNotices() const
    {
        std::vector<std::pair<uint64_t, int64_t>> notices;
        for (const auto& p : world.windows.posted)
            if (p.message == 0x8065) notices.push_back({p.wParam, p.lParam});
        return notices;
    }

    // The window after any end of an update: nothing locked, nothing open, no image.
    void ExpectIdleWindow()
    {
        EXPECT_FALSE(dlg.State().updateArmed);
        EXPECT_FALSE(dlg.State().resetDetected);
        EXPECT_EQ(host.Text(ControlId::kBeginUpdate), Expected::kBeginUpdate);
        for (int id : {ControlId::kBeginUpdate, ControlId::kDone, ControlId::kRefreshSerialPorts,
                       ControlId::kContactInformation, ControlId::kFirstPortChoice, ControlId::kFirstPortChoice + 1})
            EXPECT_TRUE(host.Enabled(id)) << "control " << id;
        EXPECT_TRUE(host.MenuEnabled(SystemCommand::kClose));
        EXPECT_TRUE(host.MenuEnabled(SystemCommand::kAbout));
        EXPECT_TRUE(TempDirEmpty());
        EXPECT_FALSE(device.isOpen);
        EXPECT_FALSE(dlg.State().portOpen);
        EXPECT_EQ(host.waitCursorDepth, 0);
    }

    FakeWorld world;
    FakeSerialDevice& device = world.serial.Attach(3);
    ScriptedBootLoader loader{device};
    RecordingHost host;
    CKRTX_UpdateApp app{"pellacore-update", world.settings};
    TempDir programDir;
    TempDir tempDir;
    CKRTX_UpdateDlg dlg{app, world.platform, host, {programDir.Dir(), tempDir.Dir(), ""}};
};
