// Port discovery and selection against a fake port list, fake settings and a recording host.
#include "app/CKRTX_UpdateApp.h"
#include "tests/support/FakePlatform.h"
#include "tests/support/RecordingHost.h"
#include "tests/support/ExpectedTexts.h"
#include "tests/support/TempDir.h"
#include "ui/CKRTX_UpdateDlg.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace {

using Values = std::vector<std::pair<std::string, std::string>>;   // name, data

// Values named like the system's list, one per data text.
Values Ports(const std::vector<std::string>& data)
{
    Values values;
    // values.size() is read before the push, so the names are "/dev/serial/port0", "port1", and so
    // on, and each port's name goes in the data.
    for (const auto& d : data) values.push_back({"/dev/serial/port" + std::to_string(values.size()), d});
    return values;
}

// A program folder whose release is usable (its firmware file is there) or not (it is missing).
struct ProgramFolder {
    // The description file names the firmware file. The 600-byte firmware is written only when
    // firmwareThere, and its absence makes the release unusable.
    explicit ProgramFolder(bool firmwareThere = true)
    {
        dir.Write("Pellacore_AT.txt", "V2.0\nPellacore_AT.bin\n");
        if (firmwareThere) dir.Write("Pellacore_AT.bin", std::string(600, '\x5A'));
    }
    // The temporary folder serves as both of the first two directories; the third is left empty.
    WindowDirectories Directories() const { return {dir.Dir(), dir.Dir(), ""}; }
    TempDir dir;
};

// The "no serial ports" boxes among those shown.
size_t NoPortBoxes(const RecordingHost& host)
{
    size_t count = 0;
    // Each comparison adds 0 or 1.
    for (const auto& box : host.boxes) count += box.text == Expected::kNoSerialPorts;
    return count;
}

// Both ends are included, so ComRange(1, 22) gives 22 names, COM1 to COM22.
std::vector<std::string> ComRange(int first, int last)
{
    std::vector<std::string> names;
    for (int n = first; n <= last; ++n) names.push_back("COM" + std::to_string(n));
    return names;
}

// The defaults describe a usable release with no stored port, no switch and no user check.
// comPortRead true means the stored port is expected to be read at each refresh.
struct Case {
    const char* what = "";
    Values values{};                       // the system's list
    bool listAvailable = true;
    std::optional<int32_t> storedComPort{};  // "Settings"/"ComPort"
    int commandLinePort = -1;
    bool firmwareThere = true;             // the release is usable
    int userChecksSlot = -1;               // the person checks this choice before the second refresh
    // After the second refresh:
    std::vector<std::string> captions{};   // of the shown choices, in order
    // This is the port number that is checked, not a slot index.
    int checkedPort = -1;                  // -1: no choice checked
    bool comPortRead = true;
    // This counts only the "no serial ports" boxes. A missing firmware file adds one more box of
    // its own, counted separately below.
    int boxes = 0;                         // "no serial ports" boxes over both refreshes
    bool beginUpdateEnabled = false;
};

TEST(PortSelection, EdgeCases)
{
    // The list's data buffer holds 51 bytes. Fifty characters plus the terminator fit, while 51
    // plus the terminator need 52, which ends the reading at that value. tooLongName does the same
    // through the name's limit.
    const std::string tooLongData(51, 'C');   // 52 bytes with its terminator: does not fit 51
    const std::string longestData(50, 'C');
    const std::string tooLongName(501, 'n');
    const Case cases[] = {
        {.what = "COM1, COM3, COM10 and no remembered port",
         .values = Ports({"COM1", "COM3", "COM10"}),
         .captions = {"COM1", "COM3", "COM10"}, .checkedPort = 1, .beginUpdateEnabled = true},
        {.what = "the same ports listed in another order",
         .values = Ports({"COM10", "COM3", "COM1"}),
         .captions = {"COM1", "COM3", "COM10"}, .checkedPort = 1, .beginUpdateEnabled = true},
        {.what = "remembered 3", .values = Ports({"COM10", "COM1", "COM3"}), .storedComPort = 3,
         .captions = {"COM1", "COM3", "COM10"}, .checkedPort = 3, .beginUpdateEnabled = true},
        {.what = "remembered 7, not installed", .values = Ports({"COM1", "COM3", "COM10"}), .storedComPort = 7,
         .captions = {"COM1", "COM3", "COM10"}, .checkedPort = 1, .beginUpdateEnabled = true},
        {.what = "a stored -1 is no remembered port", .values = Ports({"COM3", "COM4"}), .storedComPort = -1,
         .captions = {"COM3", "COM4"}, .checkedPort = 3, .beginUpdateEnabled = true},
        {.what = "switch 10 over remembered 3", .values = Ports({"COM1", "COM3", "COM10"}),
         .storedComPort = 3, .commandLinePort = 10,
         .captions = {"COM1", "COM3", "COM10"}, .checkedPort = 10, .comPortRead = false,
         .beginUpdateEnabled = true},
        {.what = "switch names a port that is not installed", .values = Ports({"COM1", "COM3"}),
         .storedComPort = 3, .commandLinePort = 7,
         .captions = {"COM1", "COM3"}, .checkedPort = 1, .comPortRead = false, .beginUpdateEnabled = true},
        {.what = "25 ports, remembered 24", .values = Ports(ComRange(1, 25)), .storedComPort = 24,
         .captions = ComRange(1, 22), .checkedPort = 1, .beginUpdateEnabled = true},
        {.what = "the 22 lowest of ports above 22", .values = Ports(ComRange(60, 100)),
         .captions = ComRange(60, 81), .checkedPort = 60, .beginUpdateEnabled = true},
        {.what = "COM150 alone is never offered", .values = Ports({"COM150"}), .storedComPort = 150,
         .captions = {}, .checkedPort = -1},
        {.what = "lower case com4", .values = Ports({"com4", "COM150", "cOm2"}),
         .captions = {"COM2", "COM4"}, .checkedPort = 2, .beginUpdateEnabled = true},
        {.what = "leading zeros, blanks, other names and numbers out of range",
         .values = Ports({"COM04", "COM4 ", " COM4", "COM0", "COM101", "COM-1", "COM", "LPT1", "", "COM2"}),
         .captions = {"COM2"}, .checkedPort = 2, .beginUpdateEnabled = true},
        {.what = "a port listed twice is offered once", .values = Ports({"COM5", "com5"}),
         .captions = {"COM5"}, .checkedPort = 5, .beginUpdateEnabled = true},
        {.what = "data of 50 characters fits and is ignored",
         .values = {{"a", "COM2"}, {"b", longestData}, {"c", "COM5"}},
         .captions = {"COM2", "COM5"}, .checkedPort = 2, .beginUpdateEnabled = true},
        {.what = "data too long ends the reading",
         .values = {{"a", "COM2"}, {"b", tooLongData}, {"c", "COM5"}},
         .captions = {"COM2"}, .checkedPort = 2, .beginUpdateEnabled = true},
        {.what = "a name too long ends the reading",
         .values = {{"a", "COM2"}, {tooLongName, "COM3"}, {"c", "COM5"}},
         .captions = {"COM2"}, .checkedPort = 2, .beginUpdateEnabled = true},
        {.what = "a list without ports", .values = {}, .storedComPort = 3, .captions = {}, .checkedPort = -1},
        {.what = "no list: the box at every refresh", .listAvailable = false, .storedComPort = 3,
         .captions = {}, .checkedPort = -1, .boxes = 2},
        {.what = "refresh selects the remembered port again", .values = Ports({"COM1", "COM3", "COM10"}),
         .storedComPort = 3, .userChecksSlot = 2,
         .captions = {"COM1", "COM3", "COM10"}, .checkedPort = 3, .beginUpdateEnabled = true},
        {.what = "refresh selects the first port again", .values = Ports({"COM1", "COM3", "COM10"}),
         .userChecksSlot = 1, .captions = {"COM1", "COM3", "COM10"}, .checkedPort = 1,
         .beginUpdateEnabled = true},
        {.what = "no firmware file: a port is selected, Begin Update stays off",
         .values = Ports({"COM1", "COM3"}), .storedComPort = 3, .firmwareThere = false,
         .captions = {"COM1", "COM3"}, .checkedPort = 3},
    };

    // Each case gets a fresh world, host, app and dialog, so no state carries from one case to the
    // next.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        FakeWorld world;
        world.ports.values = c.values;
        world.ports.available = c.listAvailable;
        // Descriptions are given for ports 1 to 100 only, which is why each offered caption below
        // can be checked against a tooltip.
        for (int n = 1; n <= 100; ++n) world.ports.descriptions[n] = "/dev/ttyUSB" + std::to_string(n) + " \u2014 adapter";
        // Nothing is stored when the optional is empty. A case that sets -1 stores -1 explicitly,
        // which must also count as no remembered port.
        if (c.storedComPort) world.settings.values["Settings/ComPort"] = *c.storedComPort;
        RecordingHost host;
        CKRTX_UpdateApp app("pellacore-update", world.settings);
        // Every value the cases use (-1, 7, 10) fits int8_t unchanged.
        app.commandLinePort = static_cast<int8_t>(c.commandLinePort);
        const ProgramFolder program(c.firmwareThere);
        CKRTX_UpdateDlg dlg(app, world.platform, host, program.Directories());

        dlg.OnInitDialog();   // the first refresh
        // The person checks a slot between the two refreshes. The assertion makes sure that check
        // differs from the expected result, so the second refresh must actively move the choice
        // back and cannot pass by leaving it as it was.
        if (c.userChecksSlot >= 0) {
            host.CheckRadioButton(ControlId::kFirstPortChoice, ControlId::kLastPortChoice,
                                  ControlId::kFirstPortChoice + c.userChecksSlot);
            ASSERT_NE(dlg.State().checkedPort, c.checkedPort) << "the person's check must differ from the expected one";
        }
        dlg.OnRefreshSerialPorts();

        // Every slot is examined. An offered slot is shown and enabled, with its caption, tooltip
        // and port number. Any slot beyond the offered ones is hidden, disabled, has no tooltip
        // and holds port number -1.
        for (int i = 0; i < ControlId::kPortChoiceCount; ++i) {
            const int id = ControlId::kFirstPortChoice + i;
            SCOPED_TRACE("choice " + std::to_string(id));
            if (static_cast<size_t>(i) < c.captions.size()) {
                EXPECT_TRUE(host.Visible(id));
                EXPECT_TRUE(host.Enabled(id));
                EXPECT_EQ(host.Text(id), c.captions[static_cast<size_t>(i)]);
                // Dropping "COM" leaves the number: "COM10" gives "10", so the tooltip must be
                // "/dev/ttyUSB10 — adapter" and the stored port number must be 10.
                const std::string number = c.captions[static_cast<size_t>(i)].substr(3);
                EXPECT_EQ(host.toolTips[id], "/dev/ttyUSB" + number + " \u2014 adapter");
                EXPECT_EQ(dlg.State().portNumbers[static_cast<size_t>(i)], std::stoi(number));
            } else {
                EXPECT_FALSE(host.Visible(id));
                EXPECT_FALSE(host.Enabled(id));
                EXPECT_EQ(host.toolTips[id], "");
                EXPECT_EQ(dlg.State().portNumbers[static_cast<size_t>(i)], -1);
            }
        }

        EXPECT_EQ(dlg.State().checkedPort, c.checkedPort);
        // The host should record exactly one checked choice when a port is selected, and none
        // otherwise.
        EXPECT_EQ(host.checked.size(), c.checkedPort == -1 ? 0u : 1u);
        EXPECT_EQ(host.Enabled(ControlId::kBeginUpdate), c.beginUpdateEnabled);

        // The stored port is read once per refresh, which makes two reads. A command-line port
        // means it is never read.
        const std::vector<std::string> expectedReads =
            c.comPortRead ? std::vector<std::string>{"Settings/ComPort", "Settings/ComPort"}
                          : std::vector<std::string>{};
        EXPECT_EQ(world.settings.reads, expectedReads);

        EXPECT_EQ(NoPortBoxes(host), static_cast<size_t>(c.boxes));
        // A missing firmware file adds a single box over both refreshes, not one per refresh.
        EXPECT_EQ(host.boxes.size(), static_cast<size_t>(c.boxes) + (c.firmwareThere ? 0 : 1));
        for (const auto& box : host.boxes) {
            if (box.text != Expected::kNoSerialPorts) continue;
            EXPECT_EQ(box.title, "pellacore-update");
            EXPECT_EQ(box.icon, MessageIcon::Exclamation);
        }

        // The list is open only while it is read; the busy cursor is shown for each refresh.
        EXPECT_FALSE(dlg.State().portListOpen);
        EXPECT_FALSE(world.ports.isOpen);
        // The list is opened at every refresh, even when it is unavailable, but it is closed only
        // after an open that succeeded.
        EXPECT_EQ(world.ports.opens, 2);
        EXPECT_EQ(world.ports.closes, c.listAvailable ? 2 : 0);
        // A depth of 0 means each busy cursor begun was also ended.
        EXPECT_EQ(host.waitCursorBegins, 2);
        EXPECT_EQ(host.waitCursorDepth, 0);
    }
}

// Begin Update is disabled at the start of a refresh, so a refresh that finds no port any more
// leaves it off even when it was on.
TEST(PortSelection, RefreshThatLosesEveryPortTurnsBeginUpdateOffAndClearsTheChoices)
{
    FakeWorld world;
    world.ports.values = Ports({"COM3"});
    RecordingHost host;
    CKRTX_UpdateApp app("pellacore-update", world.settings);
    const ProgramFolder program;
    CKRTX_UpdateDlg dlg(app, world.platform, host, program.Directories());

    // The first refresh finds COM3 and turns Begin Update on, so the second refresh has something
    // to turn off.
    dlg.OnInitDialog();
    ASSERT_TRUE(host.Enabled(ControlId::kBeginUpdate));
    ASSERT_EQ(dlg.State().checkedPort, 3);

    world.ports.values.clear();
    dlg.OnRefreshSerialPorts();
    EXPECT_FALSE(host.Enabled(ControlId::kBeginUpdate));
    EXPECT_FALSE(host.Visible(ControlId::kFirstPortChoice));
    EXPECT_EQ(dlg.State().checkedPort, -1);
    EXPECT_TRUE(host.checked.empty());
    // The presence entry at index 2 is cleared as well.
    EXPECT_EQ(dlg.State().portPresent[2], 0);
}

// When an update ends, the offered choices are enabled again and nothing else: the hidden choices
// stay off.
TEST(PortSelection, TheEndOfAnUpdateEnablesOnlyTheOfferedChoices)
{
    FakeWorld world;
    world.ports.Install({"COM2", "COM9"});
    // Only COM2 has a device attached, so arming (the first OnBeginUpdate) opens it. The second
    // call cancels.
    FakeSerialDevice& device = world.serial.Attach(2);
    RecordingHost host;
    CKRTX_UpdateApp app("pellacore-update", world.settings);
    const ProgramFolder program;
    CKRTX_UpdateDlg dlg(app, world.platform, host, program.Directories());
    dlg.OnInitDialog();
    dlg.OnBeginUpdate();   // armed on COM2: COM9's choice is locked
    ASSERT_TRUE(device.isOpen);
    ASSERT_FALSE(host.Enabled(ControlId::kFirstPortChoice + 1));
    // Clearing the events first keeps only what the cancel does.
    host.events.clear();

    dlg.OnBeginUpdate();   // Cancel Update

    std::vector<std::string> choiceEvents;
    for (const std::string& event : host.events)
        if (event.rfind("enable 20", 0) == 0) choiceEvents.push_back(event);
    EXPECT_EQ(choiceEvents, (std::vector<std::string>{"enable 2001 1", "enable 2002 1"}));
}

// New port numbers that could not be written back hold for this run only; every offered choice's
// tooltip says so, after what tells the port apart.
TEST(PortSelection, AListThatCouldNotBeKeptSaysSoInEveryPortsTooltip)
{
    FakeWorld world;
    RecordingHost host;
    world.ports.Install({"COM3", "COM5"});
    // Only COM3 gets a description, so COM5's tooltip carries the warning alone.
    world.ports.descriptions[3] = "/dev/ttyUSB0";
    world.ports.writeProblem = "Cannot replace /home/t/.config/Tolvenmark Systems/serialcomm.conf: Read-only file system";
    const std::string said = "The numbers of newly found ports could not be saved and hold for this run only. " +
                             world.ports.writeProblem;
    CKRTX_UpdateApp app("pellacore-update", world.settings);
    const ProgramFolder program;
    CKRTX_UpdateDlg dlg(app, world.platform, host, program.Directories());

    // The refresh runs without OnInitDialog first. The write failure is reported in the tooltips
    // and raises no box.
    dlg.OnRefreshSerialPorts();
    // With a description present, a blank line separates it from the warning.
    EXPECT_EQ(host.toolTips[ControlId::kFirstPortChoice], "/dev/ttyUSB0\n\n" + said);
    EXPECT_EQ(host.toolTips[ControlId::kFirstPortChoice + 1], said);
    // The third slot is not offered, so its tooltip stays empty.
    EXPECT_EQ(host.toolTips[ControlId::kFirstPortChoice + 2], "");
    EXPECT_TRUE(host.boxes.empty());
}

}  // namespace
