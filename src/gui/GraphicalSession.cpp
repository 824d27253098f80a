#include "gui/GraphicalSession.h"

#include <sys/stat.h>
#include <xcb/xcb.h>

#include <cstdlib>

namespace {
std::string EnvironmentValue(const char* name)
{
    const char* value = std::getenv(name);
    return value ? value : "";
}

// xcb_connect is the first call of Qt's X plug-in on the same $DISPLAY: it fails at once when no
// server listens there or the server refuses us (no authorisation), which are the cases where Qt
// would abort.
bool CanOpenXDisplay(const std::string& display)
{
    xcb_connection_t* connection = xcb_connect(display.c_str(), nullptr);
    // xcb_connect never returns null; a failed connection is an object in an error state.
    const bool opened = xcb_connection_has_error(connection) == 0;
    xcb_disconnect(connection);
    return opened;
}

// The compositor's socket, named by WAYLAND_DISPLAY: a path, or a name in XDG_RUNTIME_DIR. A name
// left over from another session (in tmux, say) names no socket.
bool WaylandSocketExists(const std::string& waylandDisplay)
{
    const std::string path = waylandDisplay.front() == '/'
                                 ? waylandDisplay
                                 : EnvironmentValue("XDG_RUNTIME_DIR") + "/" + waylandDisplay;
    struct stat status {};
    return stat(path.c_str(), &status) == 0 && S_ISSOCK(status.st_mode);
}
}  // namespace

std::string MissingGraphicalSession()
{
    // A platform chosen by name (offscreen in the tests, vnc, wayland) is Qt's to start and to
    // report on; only a forced X platform is checked like the default one.
    const std::string platform = EnvironmentValue("QT_QPA_PLATFORM");
    if (!platform.empty() && platform != "xcb") return {};
    const std::string display = EnvironmentValue("DISPLAY");
    if (!display.empty() && CanOpenXDisplay(display)) return {};
    // With a Wayland compositor listening, Qt chooses between its Wayland and X plug-ins by the
    // session type, the desktop and what is installed; that choice stays Qt's, not copied here.
    const std::string waylandDisplay = EnvironmentValue("WAYLAND_DISPLAY");
    if (platform.empty() && !waylandDisplay.empty() && WaylandSocketExists(waylandDisplay)) return {};
    if (display.empty() && platform.empty() && !waylandDisplay.empty())
        return "no Wayland compositor answers on " + waylandDisplay + " and no X display is set";
    if (display.empty()) return "no display is set";
    return "cannot open the X display " + display;
}

std::string QtPlatformName()
{
    const std::string platform = EnvironmentValue("QT_QPA_PLATFORM");
    return platform.empty() ? std::string("(the default one)") : "\"" + platform + "\" (QT_QPA_PLATFORM)";
}
