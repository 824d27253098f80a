#include "platform/linux/X11WindowSystem.h"

#include <xcb/xcb.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>
#include <cstdlib>
#include <cstring>

namespace {
// Longest property read, in 32-bit units: a title or a client list is far shorter.
constexpr uint32_t kMaxPropertyLongs = 16384;
// ICCCM's WM_STATE value for a client its window manager has iconified.
constexpr uint32_t kIconicState = 3;

template <typename Reply>
struct FreeReply {
    void operator()(Reply* reply) const { std::free(reply); }
};
template <typename Reply>
using ReplyPtr = std::unique_ptr<Reply, FreeReply<Reply>>;

// A connection made on a thread of its own, so that its caller can stop waiting for it. A thread
// whose caller gave up still owns what it made and closes it itself when the server answers at last.
struct PendingConnection {
    std::mutex mutex;
    std::condition_variable made;
    bool done = false;
    bool abandoned = false;
    xcb_connection_t* connection = nullptr;
    int screenNumber = 0;
};

void MakeConnection(const std::shared_ptr<PendingConnection>& pending, const std::string& displayName)
{
    int screenNumber = 0;
    xcb_connection_t* connection = xcb_connect(displayName.c_str(), &screenNumber);
    std::lock_guard lock(pending->mutex);
    if (pending->abandoned) {
        xcb_disconnect(connection);
        return;
    }
    pending->connection = connection;
    pending->screenNumber = screenNumber;
    pending->done = true;
    pending->made.notify_all();
}
}  // namespace

X11WindowSystem::X11WindowSystem(const char* name)
{
    if (name) {
        displayName = name;
    } else if (const char* fromEnvironment = std::getenv("DISPLAY")) {
        displayName = fromEnvironment;
    }
}

bool X11WindowSystem::Connected()
{
    return Connect();
}

bool X11WindowSystem::Connect()
{
    std::call_once(connectOnce, [this] {
        if (displayName.empty()) return;
        auto pending = std::make_shared<PendingConnection>();
        try {
            std::thread(MakeConnection, pending, displayName).detach();
        } catch (const std::system_error&) {
            return;   // no thread left: the program goes on as without a display
        }
        xcb_connection_t* candidate = nullptr;
        int screenNumber = 0;
        {
            std::unique_lock lock(pending->mutex);
            if (!pending->made.wait_for(lock, std::chrono::milliseconds(kConnectLimitMs),
                                        [&] { return pending->done; })) {
                pending->abandoned = true;
                return;
            }
            candidate = pending->connection;
            screenNumber = pending->screenNumber;
        }
        // xcb_connect never returns null; a failed connection is an object in an error state.
        if (xcb_connection_has_error(candidate)) {
            xcb_disconnect(candidate);
            return;
        }
        xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(candidate));
        for (int i = 0; i < screenNumber && screens.rem > 0; ++i) xcb_screen_next(&screens);
        if (screens.rem == 0) {
            xcb_disconnect(candidate);
            return;
        }
        connection = candidate;
        root = screens.data->root;
        atomClientListStacking = InternAtom("_NET_CLIENT_LIST_STACKING");
        atomNetWmName = InternAtom("_NET_WM_NAME");
        atomUtf8String = InternAtom("UTF8_STRING");
        atomHandoff = InternAtom("TOLVENMARK_PORT_HANDOFF");
        atomWmState = InternAtom("WM_STATE");
    });
    return connection != nullptr;
}

X11WindowSystem::~X11WindowSystem()
{
    if (connection) xcb_disconnect(connection);
}

uint32_t X11WindowSystem::InternAtom(const char* name)
{
    xcb_intern_atom_cookie_t cookie =
        xcb_intern_atom(connection, 0, static_cast<uint16_t>(std::strlen(name)), name);
    ReplyPtr<xcb_intern_atom_reply_t> reply(xcb_intern_atom_reply(connection, cookie, nullptr));
    return reply ? reply->atom : static_cast<uint32_t>(XCB_ATOM_NONE);
}

std::string X11WindowSystem::ReadProperty(uint32_t window, uint32_t property, uint32_t type)
{
    if (!connection || property == XCB_ATOM_NONE) return {};
    xcb_get_property_cookie_t cookie =
        xcb_get_property(connection, 0, window, property, type, 0, kMaxPropertyLongs);
    ReplyPtr<xcb_get_property_reply_t> reply(xcb_get_property_reply(connection, cookie, nullptr));
    if (!reply || reply->type != type) return {};
    const int length = xcb_get_property_value_length(reply.get());
    if (length <= 0) return {};
    return std::string(static_cast<const char*>(xcb_get_property_value(reply.get())),
                       static_cast<size_t>(length));
}

void X11WindowSystem::DiscardEvents()
{
    while (xcb_generic_event_t* event = xcb_poll_for_event(connection)) std::free(event);
}

std::vector<WindowHandle> X11WindowSystem::TopLevelWindows()
{
    std::vector<WindowHandle> windows;
    if (!Connect()) return windows;
    DiscardEvents();

    // Both lists run from the bottom of the stack to the top; callers want the topmost first.
    const std::string stacking = ReadProperty(root, atomClientListStacking, XCB_ATOM_WINDOW);
    if (!stacking.empty()) {
        const size_t count = stacking.size() / sizeof(uint32_t);
        for (size_t i = count; i-- > 0;) {
            uint32_t window = 0;
            std::memcpy(&window, stacking.data() + i * sizeof(uint32_t), sizeof window);
            windows.push_back(window);
        }
        return windows;
    }

    ReplyPtr<xcb_query_tree_reply_t> tree(
        xcb_query_tree_reply(connection, xcb_query_tree(connection, root), nullptr));
    if (!tree) return windows;
    const xcb_window_t* children = xcb_query_tree_children(tree.get());
    const int count = xcb_query_tree_children_length(tree.get());
    for (int i = count; i-- > 0;) windows.push_back(children[i]);
    return windows;
}

bool X11WindowSystem::IsWindow(WindowHandle window)
{
    if (!Connect() || window == 0 || window > UINT32_MAX) return false;
    ReplyPtr<xcb_get_window_attributes_reply_t> attributes(xcb_get_window_attributes_reply(
        connection, xcb_get_window_attributes(connection, static_cast<xcb_window_t>(window)), nullptr));
    return attributes != nullptr;
}

bool X11WindowSystem::IsWindowVisible(WindowHandle window)
{
    if (!Connect() || window == 0 || window > UINT32_MAX) return false;
    ReplyPtr<xcb_get_window_attributes_reply_t> attributes(xcb_get_window_attributes_reply(
        connection, xcb_get_window_attributes(connection, static_cast<xcb_window_t>(window)), nullptr));
    if (!attributes) return false;
    if (attributes->map_state == XCB_MAP_STATE_VIEWABLE) return true;
    // WM_STATE is the state and the icon window, each a 32-bit word; only the state matters.
    const std::string state = ReadProperty(static_cast<uint32_t>(window), atomWmState, atomWmState);
    uint32_t value = 0;
    if (state.size() < sizeof value) return false;
    std::memcpy(&value, state.data(), sizeof value);
    return value == kIconicState;
}

std::string X11WindowSystem::WindowTitle(WindowHandle window, int maxCount)
{
    if (!Connect() || maxCount <= 0 || window == 0 || window > UINT32_MAX) return {};
    const auto id = static_cast<uint32_t>(window);
    std::string title = ReadProperty(id, atomNetWmName, atomUtf8String);
    if (title.empty()) title = ReadProperty(id, XCB_ATOM_WM_NAME, XCB_ATOM_STRING);
    // A title may carry its own terminator; what follows it is not part of the title.
    title = title.substr(0, title.find('\0'));
    const auto room = static_cast<size_t>(maxCount - 1);
    if (title.size() > room) {
        title.resize(room);
        // Counted in bytes, as a byte buffer of maxCount would hold it; a UTF-8 character cut in
        // two is dropped whole.
        size_t start = title.size();
        while (start > 0 && (static_cast<unsigned char>(title[start - 1]) & 0xC0) == 0x80) --start;
        if (start > 0 && (static_cast<unsigned char>(title[start - 1]) & 0x80) != 0) {
            const auto lead = static_cast<unsigned char>(title[start - 1]);
            const size_t need = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
            if (title.size() - (start - 1) < need) title.resize(start - 1);
        }
    }
    return title;
}

bool X11WindowSystem::Post(WindowHandle window, uint32_t message, uint64_t wParam, int64_t lParam)
{
    if (!Connect() || atomHandoff == XCB_ATOM_NONE || window == 0 || window > UINT32_MAX) return false;
    xcb_client_message_event_t event{};
    event.response_type = XCB_CLIENT_MESSAGE;
    event.format = 32;
    event.window = static_cast<xcb_window_t>(window);
    event.type = atomHandoff;
    event.data.data32[0] = message;
    event.data.data32[1] = static_cast<uint32_t>(wParam);
    event.data.data32[2] = static_cast<uint32_t>(lParam);
    // xcb_send_event takes the event as a 32-byte block.
    char wire[32]{};
    static_assert(sizeof event <= sizeof wire);
    std::memcpy(wire, &event, sizeof event);
    xcb_send_event(connection, 0, event.window, XCB_EVENT_MASK_NO_EVENT, wire);
    return xcb_flush(connection) > 0;
}
