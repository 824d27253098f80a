#pragma once
#include "platform/WindowSystem.h"

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

struct xcb_connection_t;

// The display's top-level client windows and client messages to them, through xcb.
//
// Windows come from the window manager's _NET_CLIENT_LIST_STACKING when the root has one, else from
// the root's children (without a window manager an application's top-level window is a direct child
// of the root). Visible means viewable, or minimised: a window manager unmaps an iconified client
// and marks it with WM_STATE IconicState, and a minimised window still counts as shown (the person
// can bring it back; its program has not hidden it). A posted message is a ClientMessage of type
// TOLVENMARK_PORT_HANDOFF, format 32, data[0] = message id, data[1] = wParam, data[2] = lParam,
// sent with an empty event mask, which delivers it to the client that created the window.
//
// The display is connected to when it is first needed (a busy port, whose holder may be asked to
// release it), never before, and the connection is waited for at most kConnectLimitMs: a server
// that accepts and never answers (a dead ssh -X forward) costs that once, and the program goes on
// without a display. Without a display, or when the connection fails or takes too long, there are
// no windows and nothing is posted. Queries wait for the X server's reply (a local round trip);
// posting only queues and flushes the request, it never waits for the receiving program. Safe to
// use from several threads.
class X11WindowSystem : public WindowSystem {
public:
    // How long the first use waits for the display's connection.
    static constexpr uint32_t kConnectLimitMs = 2000;

    // displayName null means $DISPLAY, as it is now.
    explicit X11WindowSystem(const char* displayName = nullptr);
    ~X11WindowSystem() override;
    X11WindowSystem(const X11WindowSystem&) = delete;
    X11WindowSystem& operator=(const X11WindowSystem&) = delete;

    // True when a display connection is open; connects first when no connection was tried yet.
    bool Connected();

    std::vector<WindowHandle> TopLevelWindows() override;
    bool IsWindow(WindowHandle window) override;
    bool IsWindowVisible(WindowHandle window) override;
    std::string WindowTitle(WindowHandle window, int maxCount) override;
    bool Post(WindowHandle window, uint32_t message, uint64_t wParam, int64_t lParam) override;

private:
    // Makes the connection on the first call, within kConnectLimitMs; true when one is open.
    bool Connect();
    uint32_t InternAtom(const char* name);
    // Drops queued events and errors (a message to a window that has just gone reports one): this
    // connection only asks and posts, so nothing reads them otherwise.
    void DiscardEvents();
    // The property's value as bytes (format 8) or 32-bit words (format 32); empty when absent.
    std::string ReadProperty(uint32_t window, uint32_t property, uint32_t type);

    std::string displayName;   // empty: no display
    std::once_flag connectOnce;
    xcb_connection_t* connection = nullptr;
    uint32_t root = 0;
    uint32_t atomClientListStacking = 0;
    uint32_t atomNetWmName = 0;
    uint32_t atomUtf8String = 0;
    uint32_t atomHandoff = 0;
    uint32_t atomWmState = 0;
};
