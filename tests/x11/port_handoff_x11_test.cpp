// The port hand-off (PortHandoff) on a real X server: RequestPortRelease and ReturnReleasedPort
// reach companion stand-ins (pellacore-companion) through X11 client messages.
#include "platform/linux/LinuxTickClock.h"
#include "platform/linux/X11WindowSystem.h"
#include "serial/PortHandoff.h"
#include "tests/support/CompanionProcess.h"
#include "tests/support/RecordingClock.h"
#include "tests/support/TempDir.h"
#include "tests/support/XvfbServer.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/file.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

using Lines = std::vector<std::string>;

// A pseudo-terminal whose slave side stands for the serial device a companion holds.
class PseudoTerminal {
public:
    PseudoTerminal() : master(posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC))
    {
        if (master >= 0 && grantpt(master) == 0 && unlockpt(master) == 0) slavePath = ptsname(master);
    }
    ~PseudoTerminal()
    {
        if (master >= 0) close(master);
    }
    PseudoTerminal(const PseudoTerminal&) = delete;
    PseudoTerminal& operator=(const PseudoTerminal&) = delete;

    // True when an exclusive lock on the device can be taken now (as the updater's open takes it).
    bool Lockable() const
    {
        const int fd = open(slavePath.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0) return false;
        const bool locked = flock(fd, LOCK_EX | LOCK_NB) == 0;
        close(fd);
        return locked;
    }

    int master;
    std::string slavePath;
};

// A notice no companion acts on: once a companion has logged it, every message posted to it before
// has been logged too (one client's requests reach another client in order).
constexpr uint64_t kMarkerNotice = 1999;

class PortHandoffX11 : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        server = new XvfbServer;
        // Xvfb starts over whenever its last client leaves, and refuses connections meanwhile; a
        // connection held for the whole program keeps the next test's first one from meeting that.
        if (server->Started()) keeper = xcb_connect(server->Display().c_str(), nullptr);
    }
    static void TearDownTestSuite()
    {
        if (keeper) xcb_disconnect(keeper);
        keeper = nullptr;
        delete server;
        server = nullptr;
    }

    void SetUp() override { ASSERT_TRUE(server->Started()) << "Xvfb did not start"; }

    std::unique_ptr<CompanionProcess> StartCompanion(const std::string& title, const PseudoTerminal& device,
                                                     int port, const std::string& logName)
    {
        auto companion =
            std::make_unique<CompanionProcess>(server->Display(), title, device.slavePath, port, temp.File(logName));
        EXPECT_TRUE(companion->Ready()) << title;
        return companion;
    }

    // Posts the marker to every window titled title and waits until the companion has logged it;
    // returns the lines before it.
    Lines LinesBeforeMarker(const CompanionProcess& companion, const std::string& title, int port)
    {
        const size_t before = companion.LogLines().size();
        for (WindowHandle w : x11.TopLevelWindows()) {
            if (x11.WindowTitle(w, 100) == title) x11.Post(w, Handoff::WM_PORT_HANDOFF, kMarkerNotice, port);
        }
        Lines lines = companion.WaitForLogLines(before + 1);
        EXPECT_GT(lines.size(), before) << "the marker did not arrive";
        if (!lines.empty() && lines.back().rfind("notice 1999", 0) == 0) lines.pop_back();
        return lines;
    }

    static XvfbServer* server;
    static xcb_connection_t* keeper;
    TempDir temp;
    X11WindowSystem x11{server->Display().c_str()};
    LinuxTickClock realClock;
    RecordingClock clock{realClock};
    PortHandoff handoff{x11, clock};
};

XvfbServer* PortHandoffX11::server = nullptr;
xcb_connection_t* PortHandoffX11::keeper = nullptr;

// ICCCM's WM_STATE values, which a window manager keeps on each client window it manages.
enum class WmState : uint32_t { Withdrawn = 0, Normal = 1, Iconic = 3 };

// What a window manager does to a client's window, from a connection of its own: the tests run
// without one, so they minimise and hide windows themselves.
class WindowManagerStandIn {
public:
    explicit WindowManagerStandIn(const std::string& display) : c(xcb_connect(display.c_str(), nullptr))
    {
        if (xcb_connection_has_error(c)) return;
        root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
        const char* name = "WM_STATE";
        xcb_intern_atom_reply_t* atom =
            xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, static_cast<uint16_t>(std::strlen(name)), name), nullptr);
        if (atom) wmState = atom->atom;
        std::free(atom);
    }
    // The windows made here are gone before the next test lists the display's windows.
    ~WindowManagerStandIn()
    {
        for (xcb_window_t window : created) xcb_destroy_window(c, window);
        Sync();
        xcb_disconnect(c);
    }
    WindowManagerStandIn(const WindowManagerStandIn&) = delete;
    WindowManagerStandIn& operator=(const WindowManagerStandIn&) = delete;

    bool Ok() const { return !xcb_connection_has_error(c) && wmState != XCB_ATOM_NONE; }

    // A top-level window of this connection, mapped or not.
    xcb_window_t CreateWindow(bool mapped)
    {
        const xcb_window_t window = xcb_generate_id(c);
        xcb_create_window(c, XCB_COPY_FROM_PARENT, window, root, 0, 0, 100, 50, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                          XCB_COPY_FROM_PARENT, 0, nullptr);
        if (mapped) xcb_map_window(c, window);
        Sync();
        created.push_back(window);
        return window;
    }
    // Unmaps the window and records its state, as a window manager does when it iconifies a
    // client (state Iconic) or when the client withdraws it (state Withdrawn).
    void UnmapWithState(WindowHandle window, WmState state)
    {
        const auto id = static_cast<xcb_window_t>(window);
        xcb_unmap_window(c, id);
        SetState(id, state);
    }
    void SetState(xcb_window_t window, WmState state)
    {
        // The state and the icon window (none).
        const uint32_t value[2] = {static_cast<uint32_t>(state), XCB_WINDOW_NONE};
        xcb_change_property(c, XCB_PROP_MODE_REPLACE, window, wmState, wmState, 32, 2, value);
        Sync();
    }

private:
    // Returns once the server has carried out every request sent before.
    void Sync() { std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr)); }

    xcb_connection_t* c;
    xcb_window_t root = 0;
    xcb_atom_t wmState = XCB_ATOM_NONE;
    std::vector<xcb_window_t> created;
};

const std::string kTitle1 = "tolvenmark quorvane - COM7";
const std::string kTitle2 = "Tolvenmark Serial Test Program";
const std::string kOtherTitle = "Serial Test Program";

TEST_F(PortHandoffX11, TwoCompanionsReleaseThePortWithinOneWaitAndTakeItBackOnce)
{
    PseudoTerminal device1, device2, device3;
    auto companion1 = StartCompanion(kTitle1, device1, 7, "one.log");
    auto companion2 = StartCompanion(kTitle2, device2, 7, "two.log");
    auto stranger = StartCompanion(kOtherTitle, device3, 7, "stranger.log");
    ASSERT_TRUE(x11.Connected());
    ASSERT_FALSE(device1.Lockable()) << "the companion holds its device";

    const auto start = std::chrono::steady_clock::now();
    handoff.RequestPortRelease(7);
    const auto waitedMs =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();

    EXPECT_EQ(handoff.ReleasedPort(), 7);
    // One wait of a second, however many companions were told.
    EXPECT_GE(waitedMs, 1000);
    EXPECT_EQ(clock.SleepsOf(kPortReleaseWaitMs), 1);
    EXPECT_EQ(companion1->WaitForLogLines(1), (Lines{"release 7 message 0x8065 closed"}));
    EXPECT_EQ(companion2->WaitForLogLines(1), (Lines{"release 7 message 0x8065 closed"}));
    EXPECT_TRUE(device1.Lockable());
    EXPECT_TRUE(device2.Lockable());

    handoff.ReturnReleasedPort();
    EXPECT_EQ(handoff.ReleasedPort(), -1);
    const Lines both{"release 7 message 0x8065 closed", "return 7 message 0x8065 opened"};
    EXPECT_EQ(companion1->WaitForLogLines(2), both);
    EXPECT_EQ(companion2->WaitForLogLines(2), both);
    EXPECT_FALSE(device1.Lockable()) << "the companion holds its device again";

    // A second return notice is not sent.
    handoff.ReturnReleasedPort();
    EXPECT_EQ(LinesBeforeMarker(*companion1, kTitle1, 7), both);
    EXPECT_EQ(LinesBeforeMarker(*companion2, kTitle2, 7), both);
    // A window whose title is not a companion's heard nothing at all.
    EXPECT_EQ(LinesBeforeMarker(*stranger, kOtherTitle, 7), Lines{});
}

TEST_F(PortHandoffX11, NothingReleasedMeansNothingIsPosted)
{
    PseudoTerminal device;
    auto companion = StartCompanion(kTitle2, device, 5, "companion.log");

    handoff.ReturnReleasedPort();

    EXPECT_EQ(LinesBeforeMarker(*companion, kTitle2, 5), Lines{});
    EXPECT_FALSE(device.Lockable());
}

TEST_F(PortHandoffX11, WithoutADisplayNothingIsPostedAndNothingWaits)
{
    PseudoTerminal device;
    auto companion = StartCompanion(kTitle2, device, 5, "companion.log");

    X11WindowSystem noServer(":99999");
    // DISPLAY unset and no name given: no connection either.
    const std::string savedDisplay = getenv("DISPLAY") ? getenv("DISPLAY") : "";
    unsetenv("DISPLAY");
    X11WindowSystem unset;
    if (!savedDisplay.empty()) setenv("DISPLAY", savedDisplay.c_str(), 1);

    for (X11WindowSystem* windows : {&noServer, &unset}) {
        EXPECT_FALSE(windows->Connected());
        EXPECT_TRUE(windows->TopLevelWindows().empty());
        EXPECT_FALSE(windows->Post(1, Handoff::WM_PORT_HANDOFF, Handoff::HANDOFF_RELEASE, 5));

        PortHandoff blind{*windows, clock};
        blind.RequestPortRelease(5);
        EXPECT_EQ(clock.SleepsOf(kPortReleaseWaitMs), 0) << "no wait without a companion";
        EXPECT_EQ(blind.ReleasedPort(), -1);
        blind.ReturnReleasedPort();
    }
    EXPECT_EQ(LinesBeforeMarker(*companion, kTitle2, 5), Lines{});
}

TEST_F(PortHandoffX11, WindowsAreListedTopmostFirstWithTheirTitlesAndVisibility)
{
    PseudoTerminal device1, device2;
    auto lower = StartCompanion(kTitle1, device1, 1, "lower.log");
    auto upper = StartCompanion(kTitle2, device2, 2, "upper.log");

    std::vector<std::string> titles;
    for (WindowHandle w : x11.TopLevelWindows()) {
        ASSERT_TRUE(x11.IsWindow(w));
        if (x11.IsWindowVisible(w)) titles.push_back(x11.WindowTitle(w, 100));
    }
    // The later window maps above the earlier one.
    EXPECT_EQ(titles, (std::vector<std::string>{kTitle2, kTitle1}));

    const WindowHandle top = x11.TopLevelWindows().front();
    EXPECT_EQ(x11.WindowTitle(top, 11), "Tolvenmark");   // room for 10 characters and the terminator
    EXPECT_EQ(x11.WindowTitle(top, 1), "");
    EXPECT_FALSE(x11.IsWindow(0x7FFFFFF0));
    EXPECT_FALSE(x11.IsWindowVisible(0x7FFFFFF0));
}

// A minimised window still counts as shown, as it does for a minimised window on the desktop the
// hand-off was made for: only the window manager's state tells it apart from a hidden one.
TEST_F(PortHandoffX11, VisibilityFollowsTheMapStateAndTheWindowManagersIconicState)
{
    WindowManagerStandIn manager(server->Display());
    ASSERT_TRUE(manager.Ok());
    struct Case {
        const char* name;
        bool mapped;
        std::optional<WmState> state;   // none: the property is absent
        bool visible;
    };
    const Case cases[] = {
        {"mapped", true, std::nullopt, true},
        {"mapped and managed", true, WmState::Normal, true},
        {"never mapped", false, std::nullopt, false},
        {"minimised", false, WmState::Iconic, true},
        {"withdrawn by its program", false, WmState::Withdrawn, false},
    };
    for (const Case& c : cases) {
        const xcb_window_t window = manager.CreateWindow(c.mapped);
        if (c.state) manager.SetState(window, *c.state);
        EXPECT_TRUE(x11.IsWindow(window)) << c.name;
        EXPECT_EQ(x11.IsWindowVisible(window), c.visible) << c.name;
    }
}

TEST_F(PortHandoffX11, AMinimisedCompanionReleasesThePortAndTakesItBack)
{
    PseudoTerminal device;
    auto companion = StartCompanion(kTitle2, device, 7, "minimised.log");
    WindowManagerStandIn manager(server->Display());
    ASSERT_TRUE(manager.Ok());
    int minimised = 0;
    for (WindowHandle w : x11.TopLevelWindows()) {
        if (x11.WindowTitle(w, 100) != kTitle2) continue;
        manager.UnmapWithState(w, WmState::Iconic);
        ++minimised;
    }
    ASSERT_EQ(minimised, 1);

    handoff.RequestPortRelease(7);
    ASSERT_EQ(handoff.ReleasedPort(), 7) << "the minimised companion was not asked";
    EXPECT_EQ(companion->WaitForLogLines(1), (Lines{"release 7 message 0x8065 closed"}));
    EXPECT_TRUE(device.Lockable());

    handoff.ReturnReleasedPort();
    EXPECT_EQ(companion->WaitForLogLines(2),
              (Lines{"release 7 message 0x8065 closed", "return 7 message 0x8065 opened"}));
    EXPECT_FALSE(device.Lockable()) << "the companion holds its device again";
}

TEST_F(PortHandoffX11, AWindowManagersStackingListIsUsedTopmostFirst)
{
    PseudoTerminal device1, device2;
    auto first = StartCompanion(kTitle1, device1, 1, "first.log");
    auto second = StartCompanion(kTitle2, device2, 2, "second.log");
    const std::vector<WindowHandle> byTree = x11.TopLevelWindows();
    ASSERT_EQ(byTree.size(), 2u);

    // Act as a window manager would: publish the clients bottom to top, in the opposite order of
    // the real stack, and only those two.
    xcb_connection_t* c = xcb_connect(server->Display().c_str(), nullptr);
    ASSERT_FALSE(xcb_connection_has_error(c));
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
    const char* name = "_NET_CLIENT_LIST_STACKING";
    xcb_intern_atom_reply_t* atom =
        xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, static_cast<uint16_t>(std::strlen(name)), name), nullptr);
    ASSERT_NE(atom, nullptr);
    const uint32_t bottomToTop[] = {static_cast<uint32_t>(byTree[0]), static_cast<uint32_t>(byTree[1])};
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, root, atom->atom, XCB_ATOM_WINDOW, 32, 2, bottomToTop);
    xcb_get_input_focus_reply_t* sync = xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr);
    std::free(sync);

    EXPECT_EQ(x11.TopLevelWindows(), (std::vector<WindowHandle>{byTree[1], byTree[0]}));

    xcb_delete_property(c, root, atom->atom);
    std::free(atom);
    xcb_disconnect(c);
}

}  // namespace
