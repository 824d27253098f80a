// A stand-in for the maker's companion serial test program, for tests: an X11 window with a given
// title that holds a serial device open and hands it over on request.
//
//   pellacore-companion --title <title> --device <path> --port <n> [--log <file>]
//
// It opens the device and locks it (flock LOCK_EX, as the updater's exclusive open checks), maps
// its window and prints "ready" on stdout once the window is mapped. On a ClientMessage of type
// TOLVENMARK_PORT_HANDOFF carrying Handoff::WM_PORT_HANDOFF with Handoff::HANDOFF_RELEASE for its port it closes the
// device at once; with Handoff::HANDOFF_RETURN for its port it opens and locks it again. Every hand-off
// message received is logged as one line, written at once (to the log file, else to stdout):
//   release 7 message 0x8065 closed
//   return 7 message 0x8065 opened
//   release 3 message 0x8065 other port
// It runs until its display connection ends or it is killed.
#include "serial/PortHandoff.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

namespace {

struct Options {
    std::string title;
    std::string device;
    int port = -1;
    std::string log;
};

bool ParseOptions(int argc, char** argv, Options& options)
{
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string name = argv[i];
        const char* value = argv[i + 1];
        if (name == "--title") options.title = value;
        else if (name == "--device") options.device = value;
        else if (name == "--port") options.port = std::atoi(value);
        else if (name == "--log") options.log = value;
        else return false;
    }
    return argc % 2 == 1 && !options.title.empty() && !options.device.empty() && options.port > 0;
}

// The device held open and locked; closed when released or destroyed.
class HeldDevice {
public:
    explicit HeldDevice(std::string path) : path(std::move(path)) {}
    ~HeldDevice() { Close(); }
    HeldDevice(const HeldDevice&) = delete;
    HeldDevice& operator=(const HeldDevice&) = delete;

    // Empty on success, else the reason.
    std::string Open()
    {
        if (fd >= 0) return {};
        const int opened = open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
        if (opened < 0) return std::strerror(errno);
        if (flock(opened, LOCK_EX | LOCK_NB) != 0) {
            const std::string reason = std::strerror(errno);
            close(opened);
            return reason;
        }
        fd = opened;
        return {};
    }
    void Close()
    {
        if (fd >= 0) close(fd);
        fd = -1;
    }

private:
    std::string path;
    int fd = -1;
};

class Log {
public:
    explicit Log(const std::string& path)
        : fd(path.empty() ? STDOUT_FILENO : open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644))
    {
    }
    ~Log()
    {
        if (fd > STDOUT_FILENO) close(fd);
    }
    Log(const Log&) = delete;
    Log& operator=(const Log&) = delete;
    bool Ok() const { return fd >= 0; }
    // One whole line per write, so a reader never sees half of it.
    void Line(const std::string& text)
    {
        const std::string line = text + "\n";
        if (write(fd, line.data(), line.size()) < 0) std::perror("pellacore-companion: log");
    }

private:
    int fd;
};

xcb_atom_t InternAtom(xcb_connection_t* connection, const char* name)
{
    xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(
        connection, xcb_intern_atom(connection, 0, static_cast<uint16_t>(std::strlen(name)), name), nullptr);
    const xcb_atom_t atom = reply ? reply->atom : static_cast<xcb_atom_t>(XCB_ATOM_NONE);
    std::free(reply);
    return atom;
}

std::string Hex(uint32_t value)
{
    char text[16];
    std::snprintf(text, sizeof text, "0x%x", value);
    return text;
}

}  // namespace

int main(int argc, char** argv)
{
    Options options;
    if (!ParseOptions(argc, argv, options)) {
        std::fprintf(stderr, "usage: pellacore-companion --title <title> --device <path> --port <n> [--log <file>]\n");
        return 2;
    }
    Log log(options.log);
    if (!log.Ok()) {
        std::fprintf(stderr, "pellacore-companion: cannot open log %s: %s\n", options.log.c_str(), std::strerror(errno));
        return 1;
    }
    HeldDevice device(options.device);
    if (const std::string reason = device.Open(); !reason.empty()) {
        std::fprintf(stderr, "pellacore-companion: cannot hold %s: %s\n", options.device.c_str(), reason.c_str());
        return 1;
    }

    int screenNumber = 0;
    std::unique_ptr<xcb_connection_t, void (*)(xcb_connection_t*)> connection(xcb_connect(nullptr, &screenNumber),
                                                                              xcb_disconnect);
    if (xcb_connection_has_error(connection.get())) {
        std::fprintf(stderr, "pellacore-companion: cannot connect to the display\n");
        return 1;
    }
    xcb_connection_t* c = connection.get();
    xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(c));
    for (int i = 0; i < screenNumber && screens.rem > 0; ++i) xcb_screen_next(&screens);
    xcb_screen_t* screen = screens.data;

    const xcb_atom_t handoff = InternAtom(c, "TOLVENMARK_PORT_HANDOFF");
    const xcb_atom_t netWmName = InternAtom(c, "_NET_WM_NAME");
    const xcb_atom_t utf8String = InternAtom(c, "UTF8_STRING");

    const xcb_window_t window = xcb_generate_id(c);
    const uint32_t values[] = {screen->white_pixel, XCB_EVENT_MASK_STRUCTURE_NOTIFY};
    xcb_create_window(c, XCB_COPY_FROM_PARENT, window, screen->root, 10, 10, 240, 80, 1,
                      XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual, XCB_CW_BACK_PIXEL | XCB_CW_EVENT_MASK,
                      values);
    const auto titleLength = static_cast<uint32_t>(options.title.size());
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, window, netWmName, utf8String, 8, titleLength,
                        options.title.data());
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, window, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 8, titleLength,
                        options.title.data());
    xcb_map_window(c, window);
    xcb_flush(c);

    while (xcb_generic_event_t* raw = xcb_wait_for_event(c)) {
        std::unique_ptr<xcb_generic_event_t, void (*)(void*)> event(raw, std::free);
        const uint8_t kind = event->response_type & 0x7F;
        if (kind == XCB_MAP_NOTIFY) {
            std::printf("ready\n");
            std::fflush(stdout);
            continue;
        }
        if (kind != XCB_CLIENT_MESSAGE) continue;
        const auto* message = reinterpret_cast<const xcb_client_message_event_t*>(event.get());
        if (message->type != handoff || message->format != 32) continue;

        const uint32_t id = message->data.data32[0];
        const uint32_t notice = message->data.data32[1];
        const auto port = static_cast<int32_t>(message->data.data32[2]);
        std::string line = (notice == Handoff::HANDOFF_RELEASE   ? std::string("release")
                            : notice == Handoff::HANDOFF_RETURN ? std::string("return")
                                                       : "notice " + std::to_string(notice)) +
                           " " + std::to_string(port) + " message " + Hex(id);
        if (id != Handoff::WM_PORT_HANDOFF) {
            line += " unknown message";
        } else if (port != options.port) {
            line += " other port";
        } else if (notice == Handoff::HANDOFF_RELEASE) {
            device.Close();
            line += " closed";
        } else if (notice == Handoff::HANDOFF_RETURN) {
            const std::string reason = device.Open();
            line += reason.empty() ? " opened" : " open failed: " + reason;
        }
        log.Line(line);
    }
    return 0;
}
