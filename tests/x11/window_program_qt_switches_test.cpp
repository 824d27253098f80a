// Qt's own command-line options reach no part of the window program: started on a private Xvfb
// with each of them, pellacore-update shows the same window as without any, pixel for pixel, at
// the same place, with the same title and class, closes when asked as a window manager asks, and
// prints nothing. Each option below changes one of these when Qt honours it.
#include "tests/support/CliProcess.h"
#include "tests/support/TempDir.h"
#include "tests/support/XvfbServer.h"

#include <sys/stat.h>
#include <xcb/xcb.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <future>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace {

const std::string kProgram = std::string(PELLACORE_BIN_DIR) + "/pellacore-update";
// Limits that only a program which never shows its window (or never ends) comes near.
constexpr int kWindowLimitMs = 20000;
constexpr int kRunLimitMs = 40000;
constexpr int kPollMs = 50;
// The window counts as painted once this many captures in a row are the same.
constexpr int kSettledCaptures = 3;

using Args = std::vector<std::string>;

template <typename Reply>
using ReplyPtr = std::unique_ptr<Reply, decltype(&std::free)>;
template <typename Reply>
ReplyPtr<Reply> Owned(Reply* reply)
{
    return ReplyPtr<Reply>(reply, &std::free);
}

// What a person (and a window manager) sees of the window.
struct WindowLook {
    std::string title;     // WM_NAME
    std::string wmClass;   // WM_CLASS, instance and class
    int x = 0, y = 0, width = 0, height = 0;
    std::vector<uint8_t> pixels;

    // "" when both look the same, else what differs.
    std::string Difference(const WindowLook& other) const
    {
        std::string why;
        if (title != other.title) why += " title '" + title + "' vs '" + other.title + "';";
        if (wmClass != other.wmClass) why += " class differs;";
        if (x != other.x || y != other.y || width != other.width || height != other.height)
            why += " geometry " + Geometry() + " vs " + other.Geometry() + ";";
        if (pixels.size() == other.pixels.size()) {
            size_t changed = 0;
            for (size_t i = 0; i < pixels.size(); ++i) changed += pixels[i] != other.pixels[i];
            if (changed) why += " " + std::to_string(changed) + " bytes of the image differ;";
        } else if (why.empty()) {
            why = " image sizes differ;";
        }
        return why;
    }
    std::string Geometry() const
    {
        return std::to_string(width) + "x" + std::to_string(height) + "+" + std::to_string(x) + "+" + std::to_string(y);
    }
};

// The test's own connection to the X server, looking at the program's window from outside.
class XLooker {
public:
    explicit XLooker(const std::string& display) : connection(xcb_connect(display.c_str(), nullptr))
    {
        if (xcb_connection_has_error(connection)) return;
        root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
        wmProtocols = Atom("WM_PROTOCOLS");
        wmDeleteWindow = Atom("WM_DELETE_WINDOW");
    }
    ~XLooker() { xcb_disconnect(connection); }
    XLooker(const XLooker&) = delete;
    XLooker& operator=(const XLooker&) = delete;

    bool Connected() const { return root != XCB_NONE; }

    // The one mapped top-level window a client shows (no window manager runs, so the program's
    // windows are the root's children; Qt's helper windows stay unmapped).
    std::optional<xcb_window_t> ShownWindow() const
    {
        auto tree = Owned(xcb_query_tree_reply(connection, xcb_query_tree(connection, root), nullptr));
        if (!tree) return std::nullopt;
        const xcb_window_t* children = xcb_query_tree_children(tree.get());
        for (int i = 0; i < xcb_query_tree_children_length(tree.get()); ++i) {
            auto attributes = Owned(xcb_get_window_attributes_reply(
                connection, xcb_get_window_attributes(connection, children[i]), nullptr));
            if (attributes && attributes->map_state == XCB_MAP_STATE_VIEWABLE && !attributes->override_redirect)
                return children[i];
        }
        return std::nullopt;
    }

    // Empty when the window went away meanwhile.
    std::optional<WindowLook> Look(xcb_window_t window) const
    {
        WindowLook look;
        auto geometry = Owned(xcb_get_geometry_reply(connection, xcb_get_geometry(connection, window), nullptr));
        auto place = Owned(xcb_translate_coordinates_reply(
            connection, xcb_translate_coordinates(connection, window, root, 0, 0), nullptr));
        if (!geometry || !place) return std::nullopt;
        look.x = place->dst_x;
        look.y = place->dst_y;
        look.width = geometry->width;
        look.height = geometry->height;
        auto image = Owned(xcb_get_image_reply(
            connection,
            xcb_get_image(connection, XCB_IMAGE_FORMAT_Z_PIXMAP, window, 0, 0, geometry->width, geometry->height, ~0u),
            nullptr));
        if (!image) return std::nullopt;
        const uint8_t* data = xcb_get_image_data(image.get());
        look.pixels.assign(data, data + xcb_get_image_data_length(image.get()));
        look.title = Property(window, XCB_ATOM_WM_NAME);
        look.wmClass = Property(window, XCB_ATOM_WM_CLASS);
        return look;
    }

    // What a window manager sends when the close box is pressed.
    void AskToClose(xcb_window_t window) const
    {
        xcb_client_message_event_t event{};
        event.response_type = XCB_CLIENT_MESSAGE;
        event.format = 32;
        event.window = window;
        event.type = wmProtocols;
        event.data.data32[0] = wmDeleteWindow;
        event.data.data32[1] = XCB_CURRENT_TIME;
        xcb_send_event(connection, 0, window, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&event));
        xcb_flush(connection);
    }

private:
    xcb_atom_t Atom(const char* name) const
    {
        auto reply = Owned(xcb_intern_atom_reply(
            connection, xcb_intern_atom(connection, 0, static_cast<uint16_t>(std::strlen(name)), name), nullptr));
        return reply ? reply->atom : XCB_NONE;
    }
    std::string Property(xcb_window_t window, xcb_atom_t property) const
    {
        auto reply = Owned(xcb_get_property_reply(
            connection, xcb_get_property(connection, 0, window, property, XCB_GET_PROPERTY_TYPE_ANY, 0, 1024), nullptr));
        if (!reply) return {};
        const char* value = static_cast<const char*>(xcb_get_property_value(reply.get()));
        return std::string(value, static_cast<size_t>(xcb_get_property_value_length(reply.get())));
    }

    xcb_connection_t* connection;
    xcb_window_t root = XCB_NONE;
    xcb_atom_t wmProtocols = XCB_NONE;
    xcb_atom_t wmDeleteWindow = XCB_NONE;
};

bool Uniform(const std::vector<uint8_t>& pixels)
{
    return std::all_of(pixels.begin(), pixels.end(), [&](uint8_t byte) { return byte == pixels.front(); });
}

struct WindowRun {
    std::optional<WindowLook> look;   // the last one seen; empty when no window came
    std::string difference;           // from the expected look, when one was given
    ProgramRun program;
};

class WindowProgramQtSwitches : public ::testing::Test {
protected:
    WindowProgramQtSwitches()
    {
        std::filesystem::create_directory(home.File("config"));
        std::filesystem::create_directory(home.File("tmp"));
        std::filesystem::create_directory(home.File("runtime"));
        chmod(home.File("runtime").c_str(), 0700);
        // The program beside a release of its own, so that the window opens without a box about a
        // missing description, whatever the build directory holds.
        std::filesystem::create_directory(home.File("program"));
        std::filesystem::copy_file(kProgram, program);
        home.Write("program/Pellacore_AT.txt", "2.0.0.52\nPellacoreAT.bin\n");
        home.Write("program/PellacoreAT.bin", std::string(1300, '\x5A'));
    }

    // Starts the program with args and waits for its window: until it looks like expected, or,
    // without expected, until it is painted (kSettledCaptures equal captures, not one colour).
    // Then closes it as a window manager would and waits for the program's end.
    WindowRun ShowAndClose(const XLooker& x, const Args& args, const WindowLook* expected)
    {
        Args argv{program};
        argv.insert(argv.end(), args.begin(), args.end());
        const std::map<std::string, std::string> env{{"DISPLAY", xvfb.Display()},
                                                     {"XDG_CONFIG_HOME", home.File("config")},
                                                     {"TMPDIR", home.File("tmp")},
                                                     {"XDG_RUNTIME_DIR", home.File("runtime")}};
        auto program = std::async(std::launch::async, [&] {
            return RunProgram(argv, env, {"QT_QPA_PLATFORM", "WAYLAND_DISPLAY"}, kRunLimitMs);
        });

        WindowRun run;
        std::optional<xcb_window_t> window;
        int equalCaptures = 0;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kWindowLimitMs);
        while (std::chrono::steady_clock::now() < deadline &&
               program.wait_for(std::chrono::milliseconds(kPollMs)) != std::future_status::ready) {
            window = x.ShownWindow();
            if (!window) continue;
            const std::optional<WindowLook> look = x.Look(*window);
            if (!look) continue;
            if (expected) {
                run.look = look;
                run.difference = look->Difference(*expected);
                if (run.difference.empty()) break;
                continue;
            }
            const bool same = run.look && look->Difference(*run.look).empty();
            equalCaptures = same ? equalCaptures + 1 : 1;
            run.look = look;
            if (equalCaptures >= kSettledCaptures && !Uniform(look->pixels)) break;
        }
        if (window) x.AskToClose(*window);
        run.program = program.get();
        return run;
    }

    XvfbServer xvfb;
    TempDir home;
    const std::string program = home.File("program/pellacore-update");
};

TEST_F(WindowProgramQtSwitches, NoneChangesTheWindow)
{
    ASSERT_TRUE(xvfb.Started());
    XLooker x(xvfb.Display());
    ASSERT_TRUE(x.Connected());
    const std::string styleSheet = home.File("red.qss");
    home.Write("red.qss", "* { background: rgb(255, 0, 0); color: rgb(0, 0, 255); }\n");

    const WindowRun plain = ShowAndClose(x, {}, nullptr);
    ASSERT_TRUE(plain.look) << "no window came; stderr:\n" << plain.program.err;
    EXPECT_EQ(plain.look->title, "Pellacore AT Keyboard Wedge Firmware Update");
    EXPECT_EQ(plain.program.exitCode, 0) << plain.program.err;
    EXPECT_EQ(plain.program.err, "");

    // Each line: the switches, and what Qt would change if it honoured them.
    const std::vector<Args> cases = {
        {},                                            // none: the same window again, for comparison
        {"-reverse"},                                  // mirrored labels and radio buttons
        {"-style", "windows"},                         // other frames and buttons
        {"-style=windows"},
        {"-stylesheet", styleSheet},                   // red everywhere
        {"-stylesheet=" + styleSheet},
        {"-qwindowgeometry", "400x300+5+5"},           // size and place
        {"-geometry", "400x300+5+5"},                  // the X plug-in's spelling
        {"-qwindowtitle", "Other"},                    // the title
        {"-title", "Other"},
        {"-name", "other"},                            // WM_CLASS
        {"-platform", "offscreen"},                    // no X window at all
        {"-platform", "no-such-platform"},             // Qt's abort
        {"-display", ":97"},                           // Qt's abort: no server there
        {"-widgetcount"},                              // a count on standard error at the end
        {"-reverse", "-C100", "-style", "windows"},    // among the program's own switch (no COM100)
    };
    for (const Args& args : cases) {
        SCOPED_TRACE(testing::PrintToString(args));
        const WindowRun run = ShowAndClose(x, args, &*plain.look);
        EXPECT_FALSE(run.program.timedOut) << "no window that could be closed came";
        EXPECT_TRUE(run.look) << "no window came";
        EXPECT_EQ(run.difference, "");
        EXPECT_EQ(run.program.exitCode, 0) << run.program.err;
        EXPECT_EQ(run.program.out, "");
        EXPECT_EQ(run.program.err, "");
    }
}

}  // namespace
