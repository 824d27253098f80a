// The update window's opening, colouring, Done, system commands and destruction, against a recording host.
#include "app/CKRTX_UpdateApp.h"
#include "tests/support/FakePlatform.h"
#include "tests/support/RecordingHost.h"
#include "tests/support/ExpectedTexts.h"
#include "tests/support/TempDir.h"
#include "ui/CKRTX_UpdateDlg.h"

#include <gtest/gtest.h>

namespace {

// Members are initialised in declaration order, so world, host and program exist before app takes
// world.settings and dlg takes app, the platform, the host and the program directory.
class UpdateWindow : public ::testing::Test {
protected:
    FakeWorld world;
    RecordingHost host;
    TempDir program;
    CKRTX_UpdateApp app{"pellacore-update", world.settings};
    CKRTX_UpdateDlg dlg{app, world.platform, host, {program.Dir(), program.Dir(), ""}};

    // A usable release beside the program and a device on COM3, the only port: Begin Update arms.
    FakeSerialDevice& ReadyToArm()
    {
        // The description holds the version on its first line and the firmware file name on its
        // second; the firmware file itself is 700 bytes.
        program.Write("Pellacore_AT.txt", "AT-2.00\nfirmware.bin\n");
        program.Write("firmware.bin", std::string(700, '\x5A'));
        // COM3 is the only installed port and the attached device sits on port 3, so the first and
        // only port choice is one that can be opened.
        world.ports.Install({"COM3"});
        return world.serial.Attach(3);
    }
};

TEST_F(UpdateWindow, OpeningSetsCaptionMenuInstructionsPromptAndTimer)
{
    dlg.OnInitDialog();

    EXPECT_EQ(host.caption, "Pellacore AT Keyboard Wedge Firmware Update");
    EXPECT_EQ(host.aboutMenuText, "About Pellacore AT Keyboard Wedge Update && Contact Information...");
    EXPECT_EQ(host.Text(ControlId::kInstructions),
              "- Be sure the USB cable is connected to the \"RS-232 & Prog\" port on the Pellacore AT.\n"
              "- Select your PC serial port number (only installed ports are displayed).\n"
              "- Press the \"Begin Update\" button.\n"
              "- Press and release the reset button on the back of the Pellacore AT.\n"
              "- Once the update starts, the LEDs on the front of the Pellacore AT will rapidly blink.\n"
              "- Monitor the Firmware Update Status information.\n"
              "- A message box will indicate the success of the update.");
    EXPECT_EQ(host.Text(ControlId::kProductLine), "Use for updating the Pellacore AT Keyboard Wedge firmware.");
    EXPECT_EQ(dlg.State().resetPrompt, Expected::kResetPrompt);
    // The font size is in tenths of a point, so 90 is 9 point, at bold weight 700.
    EXPECT_EQ(host.font.pointSizeTenths, 90);
    EXPECT_EQ(host.font.weight, 700);
    EXPECT_EQ(host.font.face, "Microsoft Sans Serif");
    EXPECT_FALSE(dlg.State().updateArmed);
    EXPECT_FALSE(dlg.State().resetDetected);
    // Timer 10 runs every 500 ms, and timerStarted records that it was created; destruction
    // depends on that flag.
    EXPECT_EQ(host.timers.at(10), 500);
    EXPECT_TRUE(dlg.State().timerStarted);
    EXPECT_EQ(dlg.State().releasedPort, -1);
}

TEST_F(UpdateWindow, OpensIdleWithTheFirmwareLinesThePortsAndBeginUpdateEnabled)
{
    // Lines end in CR LF here, and the version and file name must come out without the carriage
    // return.
    program.Write("Pellacore_AT.txt", "AT-2.00\r\nfirmware.bin\r\n");
    program.Write("firmware.bin", std::string(700, '\x5A'));
    // The ports are installed out of order, but the buttons show COM2 then COM4 and the first one
    // is checked.
    world.ports.Install({"COM4", "COM2"});

    dlg.OnInitDialog();

    EXPECT_TRUE(host.boxes.empty());
    // Only the start of the line is fixed; what follows the parenthesis is not checked here.
    EXPECT_EQ(host.Text(ControlId::kFirmwareFileLine).rfind("Firmware file  =  firmware.bin     (", 0), 0u);
    EXPECT_EQ(host.Text(ControlId::kFirmwareVersionLine), "Firmware version  =  AT-2.00");
    for (int line : {ControlId::kBootLoaderVersionLine, ControlId::kProgressLine, ControlId::kResultLine})
        EXPECT_EQ(host.Text(line), "") << line;
    EXPECT_EQ(host.Text(ControlId::kFirstPortChoice), "COM2");
    EXPECT_EQ(host.Text(ControlId::kFirstPortChoice + 1), "COM4");
    EXPECT_EQ(host.GetCheckedRadioButton(ControlId::kFirstPortChoice, ControlId::kLastPortChoice),
              ControlId::kFirstPortChoice);
    // Slots past the two installed ports must be both hidden and disabled.
    for (int id = ControlId::kFirstPortChoice + 2; id <= ControlId::kLastPortChoice; ++id)
        EXPECT_FALSE(host.Visible(id) || host.Enabled(id)) << id;
    for (int id : {ControlId::kBeginUpdate, ControlId::kDone, ControlId::kRefreshSerialPorts,
                   ControlId::kContactInformation, ControlId::kFirstPortChoice, ControlId::kFirstPortChoice + 1})
        EXPECT_TRUE(host.Enabled(id)) << id;
    EXPECT_TRUE(host.MenuEnabled(SystemCommand::kClose));
    // Idle means every main control and both menu items are usable, no wait cursor is held,
    // nothing is posted and no port is open.
    EXPECT_TRUE(host.MenuEnabled(SystemCommand::kAbout));
    EXPECT_EQ(host.waitCursorDepth, 0);
    EXPECT_TRUE(host.posted.empty());
    EXPECT_FALSE(dlg.State().portOpen);
    EXPECT_EQ(dlg.State().firmwareVersion, "AT-2.00");
    EXPECT_EQ(dlg.State().firmwareFile, "firmware.bin");
}

// What the window does with a description it cannot use: the box under its own title, Begin Update
// disabled, no firmware kept; the reading itself is the firmware description's (its own tests).
TEST_F(UpdateWindow, AnUnusableReleaseShowsItsBoxAndDisablesBeginUpdate)
{
    // There are two ways the release can be unusable, told apart by how the box text starts.
    struct Case {
        const char* name;
        bool descriptionWritten;
        std::string boxStart;
    };
    const Case cases[] = {
        {"no description", false, "Unable to open the firmware description file:"},
        {"no firmware file", true, "Unable to open the firmware hex file:"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case runs with its own directory, host and dialog, so boxes and state from one case
        // cannot reach the next.
        TempDir dir;
        if (c.descriptionWritten) dir.Write("Pellacore_AT.txt", "AT-2.00\nfirmware.bin\n");
        RecordingHost shown;
        CKRTX_UpdateDlg window{app, world.platform, shown, {dir.Dir(), dir.Dir(), ""}};
        world.ports.Install({"COM2"});

        window.OnInitDialog();

        ASSERT_EQ(shown.boxes.size(), 1u);
        EXPECT_EQ(shown.boxes[0].text.rfind(c.boxStart, 0), 0u) << shown.boxes[0].text;
        EXPECT_EQ(shown.boxes[0].title, Expected::kFirmwareBoxTitle);
        EXPECT_EQ(shown.boxes[0].icon, MessageIcon::Exclamation);
        EXPECT_FALSE(shown.Enabled(ControlId::kBeginUpdate)) << "a port choice must not enable it again";
        // The version line keeps its label with an empty value, matching the empty firmware state.
        EXPECT_EQ(shown.Text(ControlId::kFirmwareVersionLine), "Firmware version  =  ");
        EXPECT_EQ(window.State().firmwareVersion, "");
        EXPECT_EQ(window.State().firmwareFile, "");
    }
}

TEST_F(UpdateWindow, OpeningPlacesTheWindowCentredAcrossAndAQuarterDown)
{
    // Worked: across, (1024 - 480) / 2 = 272; down, a quarter of the spare height, (768 - 390) / 4
    // = 94.5, truncated to 94.
    host.screenWidth = 1024;
    host.screenHeight = 768;
    host.windowWidth = 480;
    host.windowHeight = 390;
    dlg.OnInitDialog();
    EXPECT_EQ(host.movedX, 272);
    EXPECT_EQ(host.movedY, 94);
}

TEST_F(UpdateWindow, ProductLineIsAlwaysEmphasizedResultLineOnlyWhileArmed)
{
    ReadyToArm();
    dlg.OnInitDialog();
    // Before arming only the product line is emphasized. After arming the result line joins it,
    // while other lines stay plain.
    EXPECT_TRUE(dlg.CtlColor(ControlId::kProductLine).emphasized);
    EXPECT_FALSE(dlg.CtlColor(ControlId::kResultLine).emphasized);
    EXPECT_FALSE(dlg.CtlColor(ControlId::kProgressLine).emphasized);
    dlg.OnBeginUpdate();
    ASSERT_TRUE(dlg.State().updateArmed);
    EXPECT_TRUE(dlg.CtlColor(ControlId::kResultLine).emphasized);
    EXPECT_TRUE(dlg.CtlColor(ControlId::kProductLine).emphasized);
    EXPECT_FALSE(dlg.CtlColor(ControlId::kFirmwareFileLine).emphasized);
}

TEST_F(UpdateWindow, DoneClosesThePortAndEndsTheRunWithTheCancelResult)
{
    FakeSerialDevice& device = ReadyToArm();
    dlg.OnInitDialog();
    dlg.OnBeginUpdate();
    ASSERT_TRUE(device.isOpen);
    dlg.OnDone();
    EXPECT_FALSE(device.isOpen);
    EXPECT_FALSE(dlg.State().portOpen);
    // 2 is the cancel result the host records when the run ends.
    EXPECT_EQ(host.endResult, 2);
}

TEST_F(UpdateWindow, EnterDoesNothing)
{
    dlg.OnInitDialog();
    const auto before = host.events.size();
    // Enter must neither record a host event nor end the run; -1 means no end result was recorded.
    dlg.OnOK();
    EXPECT_EQ(host.events.size(), before);
    EXPECT_EQ(host.endResult, -1);
}

TEST_F(UpdateWindow, SystemCommandSixteenWithAnyLowBitsShowsTheAboutWindow)
{
    // Commands are compared with the low four bits ignored: 0x11 and 0x1F count as 0x10 and return
    // true, while 0x20, 0xF060, 0xF020 and 0 return false and show nothing.
    for (unsigned command : {0x10u, 0x11u, 0x1Fu}) EXPECT_TRUE(dlg.OnSysCommand(command)) << command;
    EXPECT_EQ(host.aboutShown, 3);
    for (unsigned command : {0xF060u, 0xF020u, 0x20u, 0x0u}) EXPECT_FALSE(dlg.OnSysCommand(command)) << command;
    EXPECT_EQ(host.aboutShown, 3);
    // The Contact Information button shows the same about window.
    dlg.OnContactInformation();
    EXPECT_EQ(host.aboutShown, 4);
}

TEST_F(UpdateWindow, DestructionStopsTheTimerOnlyWhenItWasStarted)
{
    dlg.OnInitDialog();
    dlg.OnDestroy();
    // The timer started at opening is killed once and removed from the host.
    EXPECT_EQ(host.killedTimers, 1);
    EXPECT_TRUE(host.timers.empty());

    RecordingHost noTimer;
    // A zero result makes the host's timer creation fail, so the dialog must record no timer and
    // later kill none.
    noTimer.timerResult = 0;
    CKRTX_UpdateDlg other{app, world.platform, noTimer, {program.Dir(), program.Dir(), ""}};
    other.OnInitDialog();
    EXPECT_FALSE(other.State().timerStarted);
    other.OnDestroy();
    EXPECT_EQ(noTimer.killedTimers, 0);
}

}  // namespace
