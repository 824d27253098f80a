// Begin Update and Cancel Update: the firmware re-check, the port open with one release request and
// one retry, the locking of the window, the image build, arming, and the way back to idle.
#include "tests/support/ExpectedTexts.h"
#include "tests/support/UpdateFixture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Notice codes as CompanionNotices records them: each recorded pair is a code and a port number,
// kRelease when the companion is asked to let a port go and kReturn when the port is handed back.
constexpr uint64_t kRelease = 1001;
constexpr uint64_t kReturn = 1002;

class UpdateStart : public UpdateFixture {};

// One row of the port-open table: the first four fields set up the world, and the last two are
// what Begin Update is expected to produce from them.
struct OpenCase {
    const char* name;
    int port;                  // 3 has a device, 7 has none
    int failuresFirst;         // opens of the port that fail before it works
    bool companion;            // a companion window is running
    bool armed;                // the update arms
    // Worked: a companion holding port 3 with one failed open costs one release wait of 1000, then
    // 200 after the reopen, 1200 in all. Port 7 with a companion costs only the 1000 wait, since
    // no open succeeds. With no companion the retry is immediate, so port 7 then costs 0.
    uint32_t elapsedMs;        // time the start takes: 1000 per release wait, 200 after the open
    std::vector<std::pair<uint64_t, int64_t>> noticesAfterStart;
};

TEST_F(UpdateStart, OpensThePortWithOneReleaseRequestAndOneRetry)
{
    // Port 7 has no device, so its opens fail whatever failuresFirst says. In this table a release
    // request is expected only where the first open fails and a companion is running.
    const OpenCase cases[] = {
        {"first open works", 3, 0, false, true, 200, {}},
        {"first open works, companion running but not asked", 3, 0, true, true, 200, {}},
        {"first open fails, no companion: retried at once", 3, 1, false, true, 200, {}},
        {"companion holds the port: released, one wait, reopened", 3, 1, true, true, 1200, {{kRelease, 3}}},
        {"port 7 unopenable", 7, 0, false, false, 0, {}},
        {"port 7 unopenable, companion told and given it back", 7, 0, true, false, 1000,
         {{kRelease, 7}, {kReturn, 7}}},
    };
    for (const OpenCase& c : cases) {
        SCOPED_TRACE(c.name);
        FakeWorld& w = world;
        // The fixture lives for the whole table, so each row clears the windows, posted messages
        // and recorded opens left by the row before and starts a fresh recording host.
        w.windows.windows.clear();
        w.windows.posted.clear();
        w.serial.opens.clear();
        // A companion row adds a top-level window carrying the companion's title, the window the
        // dialog may send its release request to.
        if (c.companion) w.windows.windows.push_back({77, true, "Tolvenmark Serial Test Program"});
        w.serial.failuresLeft[c.port] = c.failuresFirst;
        host = RecordingHost{};
        // Each row must start with no borrowed port, so this also checks that the previous row's
        // cancel handed its port back.
        ASSERT_EQ(dlg.State().releasedPort, -1);
        OpenWindow();
        ChoosePort(c.port);
        // Both lines are seeded with leftover text so that the checks below can show Begin Update
        // clears them.
        host.SetItemText(ControlId::kBootLoaderVersionLine, "Boot loader version  =  earlier");
        host.SetItemText(ControlId::kResultLine, Expected::kUpdateFailedLine);

        const uint32_t before = w.clock.Now();
        dlg.OnBeginUpdate();
        EXPECT_EQ(w.clock.Now() - before, c.elapsedMs);
        EXPECT_EQ(CompanionNotices(), c.noticesAfterStart);
        EXPECT_EQ(host.Text(ControlId::kResultLine), "");
        EXPECT_EQ(host.Text(ControlId::kBootLoaderVersionLine), "");
        EXPECT_EQ(host.waitCursorDepth, 0);
        EXPECT_GT(host.waitCursorBegins, 0);
        // Worked: a failed first open or an unopenable port gives exactly two opens of the same
        // port, and a clean first open gives one, so no row ever tries a third time.
        EXPECT_EQ(w.serial.opens, std::vector<int>(c.failuresFirst > 0 || !c.armed ? 2 : 1, c.port));

        if (!c.armed) {
            ASSERT_EQ(host.boxes.size(), 1u);
            EXPECT_EQ(host.boxes[0].text, "Unable to open serial port COM7     ");
            EXPECT_EQ(host.boxes[0].title, Expected::kErrorTitle);
            EXPECT_EQ(host.boxes[0].icon, MessageIcon::Exclamation);
            // The error box carries the serial failure's own details, which must not be empty.
            EXPECT_EQ(host.boxes[0].details, w.serial.failure.Details());
            EXPECT_FALSE(host.boxes[0].details.empty());
            EXPECT_NE(host.Text(ControlId::kBeginUpdate), Expected::kCancelUpdate);
            EXPECT_FALSE(dlg.State().updateArmed);
            EXPECT_EQ(dlg.State().releasedPort, -1);
            // A failed start leaves every control usable again, including the raw ids 2001 and
            // 2002, along with Close on the system menu.
            for (int id : {ControlId::kBeginUpdate, ControlId::kDone, ControlId::kRefreshSerialPorts,
                           ControlId::kContactInformation, 2001, 2002})
                EXPECT_TRUE(host.Enabled(id)) << id;
            EXPECT_TRUE(host.MenuEnabled(SystemCommand::kClose));
            EXPECT_FALSE(ImageExists());
            continue;
        }

        // Armed: only the chosen port and Cancel Update can be used.
        EXPECT_TRUE(host.boxes.empty());
        // The port is configured as 57600 baud, 8 data bits, no parity and one stop bit before
        // arming.
        EXPECT_EQ(device.applied.baudRate, 57600);
        EXPECT_EQ(device.applied.dataBits, 8);
        EXPECT_EQ(device.applied.parity, Parity::None);
        EXPECT_EQ(device.applied.stopBits, StopBits::One);
        EXPECT_TRUE(device.isOpen);
        EXPECT_EQ(host.Text(ControlId::kBeginUpdate), Expected::kCancelUpdate);
        EXPECT_TRUE(host.Enabled(ControlId::kBeginUpdate));
        EXPECT_TRUE(host.Enabled(2001));
        EXPECT_FALSE(host.Enabled(2002));
        EXPECT_FALSE(host.Enabled(ControlId::kDone));
        EXPECT_FALSE(host.Enabled(ControlId::kContactInformation));
        EXPECT_FALSE(host.Enabled(ControlId::kRefreshSerialPorts));
        EXPECT_FALSE(host.MenuEnabled(SystemCommand::kClose));
        EXPECT_FALSE(host.MenuEnabled(SystemCommand::kAbout));
        EXPECT_TRUE(ImageExists());
        EXPECT_TRUE(dlg.State().updateArmed);
        // Arming itself sends nothing: no reset is seen yet, nothing is posted and no byte has
        // been written to the device.
        EXPECT_FALSE(dlg.State().resetDetected);
        EXPECT_TRUE(host.posted.empty());
        EXPECT_TRUE(device.written.empty());

        // Cancel: the borrowed port goes back after the port was closed.
        dlg.OnBeginUpdate();
        // While armed the same button is Cancel Update. A row that borrowed the port expects one
        // kReturn after the cancel, and the only armed row that borrows uses port 3.
        auto notices = c.noticesAfterStart;
        if (!notices.empty()) notices.push_back({kReturn, 3});
        EXPECT_EQ(CompanionNotices(), notices);
        ExpectIdleWindow();
        EXPECT_TRUE(device.written.empty());
    }
}

// Only host events recorded after Begin Update are scanned. Any enable event for an id from 2003
// to the last port choice fails the test, and the trailing space keeps the prefix test to that
// exact id.
TEST_F(UpdateStart, ArmedWindowLeavesEmptyPortSlotsAlone)
{
    OpenWindow();
    const size_t eventsBefore = host.events.size();
    dlg.OnBeginUpdate();
    ASSERT_TRUE(dlg.State().updateArmed);
    for (size_t i = eventsBefore; i < host.events.size(); ++i)
        for (int id = 2003; id <= ControlId::kLastPortChoice; ++id)
            EXPECT_NE(host.events[i].rfind("enable " + std::to_string(id) + " ", 0), 0u) << host.events[i];
}

TEST_F(UpdateStart, CancelBeforeAnyResetSendsNothingAndUnlocksEverything)
{
    OpenWindow();
    dlg.OnBeginUpdate();
    ASSERT_TRUE(dlg.State().updateArmed);
    ASSERT_TRUE(ImageExists());

    // Pressed again while armed, the button cancels, before any reset was detected.
    dlg.OnBeginUpdate();

    EXPECT_TRUE(device.written.empty());
    ExpectIdleWindow();
    EXPECT_EQ(host.Text(ControlId::kResultLine), "");
    EXPECT_TRUE(host.boxes.empty());
    // A tick after the cancel polls nothing.
    Tick();
    EXPECT_TRUE(device.written.empty());
}

TEST_F(UpdateStart, FailingImageBuildShowsItsBoxThenCancelsWithoutASecondBox)
{
    OpenWindow();
    // Without the temporary directory the image cannot be built.
    RemoveTempDir();
    dlg.OnBeginUpdate();

    ASSERT_EQ(host.boxes.size(), 1u);
    EXPECT_EQ(host.boxes[0].text, Expected::kImageUncreatable);
    // The failure box is shown at once, but the cancel is posted rather than run, so it is handled
    // only after the box.
    ASSERT_EQ(host.posted.size(), 1u);
    EXPECT_EQ(host.posted.front(), PrivateMessage::WM_CANCEL_UPDATE);
    EXPECT_TRUE(dlg.State().updateArmed);   // armed until the posted cancel is handled

    // Handling the posted cancel must not add a second box or write to the device.
    host.DeliverPosted(dlg);

    EXPECT_EQ(host.boxes.size(), 1u);
    EXPECT_TRUE(device.written.empty());
    RestoreTempDir();
    ExpectIdleWindow();
}

TEST_F(UpdateStart, FirmwareMissingAtStartOpensNoPort)
{
    OpenWindow();
    // The firmware file disappears after opening, so only the re-check done by Begin Update can
    // notice it.
    std::filesystem::remove(programDir.File(kFirmwareName));
    dlg.OnBeginUpdate();

    ASSERT_EQ(host.boxes.size(), 1u);
    EXPECT_EQ(host.boxes[0].text.rfind("Unable to open the firmware hex file:", 0), 0u);
    EXPECT_TRUE(world.serial.opens.empty());
    EXPECT_FALSE(dlg.State().updateArmed);
    EXPECT_EQ(dlg.State().firmwareFile, kFirmwareName) << "the description read at opening is kept";
    // Begin Update stays disabled after the failed re-check, while Done remains available.
    EXPECT_FALSE(host.Enabled(ControlId::kBeginUpdate));
    EXPECT_TRUE(host.Enabled(ControlId::kDone));
    EXPECT_EQ(host.waitCursorDepth, 0);
}

// A cancel notice that arrives when nothing is armed must not start an update.
TEST_F(UpdateStart, StaleCancelNoticeOnAnIdleWindowDoesNothing)
{
    // The cancel notice is posted and delivered the same way a real one is, but on a window that
    // never armed.
    OpenWindow();
    host.PostPrivateMessage(PrivateMessage::WM_CANCEL_UPDATE);
    host.DeliverPosted(dlg);
    EXPECT_TRUE(world.serial.opens.empty());
    EXPECT_FALSE(dlg.State().updateArmed);
    EXPECT_NE(host.Text(ControlId::kBeginUpdate), Expected::kCancelUpdate);
}

// Done (the cancel command) reached while an update holds a port the companion lent: the port is
// closed and handed back once, and the run ends with the cancel result.
TEST_F(UpdateStart, DoneWhileArmedClosesThePortAndGivesTheBorrowedPortBack)
{
    CompanionHolds(3);
    OpenWindow();
    dlg.OnBeginUpdate();
    ASSERT_TRUE(dlg.State().updateArmed);
    ASSERT_EQ(dlg.State().releasedPort, 3);
    ASSERT_TRUE(device.isOpen);

    // Done while armed closes the port before returning the borrowed one and ends the run with
    // result 2.
    dlg.OnDone();

    EXPECT_FALSE(device.isOpen);
    EXPECT_FALSE(dlg.State().portOpen);
    EXPECT_EQ(dlg.State().releasedPort, -1);
    EXPECT_EQ(CompanionNotices(), (std::vector<std::pair<uint64_t, int64_t>>{{kRelease, 3}, {kReturn, 3}}));
    EXPECT_EQ(host.endResult, 2);
    // A second Done must not add another kReturn, so the notice count stays at two.
    dlg.OnDone();
    EXPECT_EQ(CompanionNotices().size(), 2u) << "the port was handed back twice";
}

}  // namespace
