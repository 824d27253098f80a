#pragma once
// Finding and reading the windows of a dialog from outside: by the thread or process that shows
// them, by exact caption, control by control. Waits poll without a limit of their own (ctest's
// timeout ends a test that hangs); they end early, with a failure, when a message box that nobody
// expected shows up, and that box's text is in the failure.
#include "platform/windows/WindowsText.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <functional>
#include <string>
#include <vector>

namespace window_test {

constexpr DWORD kPollMs = 10;
constexpr const wchar_t* kDialogClass = L"#32770";

inline std::string TextOf(HWND window)
{
    if (!window) return {};
    std::wstring text(static_cast<size_t>(GetWindowTextLengthW(window)) + 1, L'\0');
    const int length = GetWindowTextW(window, text.data(), static_cast<int>(text.size()));
    text.resize(static_cast<size_t>(length > 0 ? length : 0));
    return Utf8FromWide(text);
}

inline std::string ClassOf(HWND window)
{
    wchar_t name[256] = {};
    GetClassNameW(window, name, 256);
    return Utf8FromWide(name);
}

// The text of a dialog's control, as GetDlgItemTextW reads it.
inline std::string ItemText(HWND dialog, int id)
{
    wchar_t text[4096] = {};
    GetDlgItemTextW(dialog, id, text, 4096);
    return Utf8FromWide(text);
}

// The visible dialog windows (class #32770) of a thread, or of a process when thread is 0.
inline std::vector<HWND> DialogWindows(DWORD thread, DWORD process = 0)
{
    struct Search {
        DWORD thread, process;
        std::vector<HWND> found;
    } search{thread, process, {}};
    const WNDENUMPROC collect = [](HWND window, LPARAM data) -> BOOL {
        auto& s = *reinterpret_cast<Search*>(data);
        DWORD process = 0;
        const DWORD thread = GetWindowThreadProcessId(window, &process);
        if ((s.thread == 0 || thread == s.thread) && (s.process == 0 || process == s.process) &&
            IsWindowVisible(window) && ClassOf(window) == "#32770")
            s.found.push_back(window);
        return TRUE;
    };
    EnumWindows(collect, reinterpret_cast<LPARAM>(&search));
    return search.found;
}

// The text of a message box: its one static control that holds text.
inline std::string BoxText(HWND box)
{
    std::string text;
    const WNDENUMPROC read = [](HWND child, LPARAM data) -> BOOL {
        auto& found = *reinterpret_cast<std::string*>(data);
        if (found.empty() && ClassOf(child) == "Static") found = TextOf(child);
        return TRUE;
    };
    EnumChildWindows(box, read, reinterpret_cast<LPARAM>(&text));
    return text;
}

// The texts of a box's static controls that hold text, in their order: a message box has one; a
// task dialog has its text, then its expandable details (there, hidden or not).
inline std::vector<std::string> BoxTexts(HWND box)
{
    std::vector<std::string> texts;
    const WNDENUMPROC read = [](HWND child, LPARAM data) -> BOOL {
        auto& found = *reinterpret_cast<std::vector<std::string>*>(data);
        if (ClassOf(child) == "Static" && GetWindowTextLengthW(child) > 0) found.push_back(TextOf(child));
        return TRUE;
    };
    EnumChildWindows(box, read, reinterpret_cast<LPARAM>(&texts));
    return texts;
}

// The box's child window of this class with exactly this text, or null.
inline HWND ChildWithText(HWND box, const std::string& className, const std::string& text)
{
    struct Search {
        std::string className, text;
        HWND found;
    } search{className, text, nullptr};
    const WNDENUMPROC find = [](HWND child, LPARAM data) -> BOOL {
        auto& s = *reinterpret_cast<Search*>(data);
        if (!s.found && ClassOf(child) == s.className && TextOf(child) == s.text) s.found = child;
        return TRUE;
    };
    EnumChildWindows(box, find, reinterpret_cast<LPARAM>(&search));
    return search.found;
}

// Presses OK of a message box or dialog (queued: the call returns at once).
inline void PressOk(HWND dialog) { PostMessageW(dialog, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0); }

// Who shows the windows being waited for: a thread of this process or another process. The windows
// that are expected are named by their captions; any other dialog window of theirs is a box that
// nobody expected.
struct WindowOwner {
    DWORD thread = 0;
    DWORD process = 0;
    std::vector<std::string> expectedCaptions;
    // False once the owner has gone (the dialog's thread or the process ended).
    std::function<bool()> running = [] { return true; };
};

// Waits until ready() holds. False, with a failure that says why, when a box that nobody expected
// appeared (it is closed) or the owner ended first.
inline bool Await(const WindowOwner& owner, const std::function<bool()>& ready, const std::string& what)
{
    for (;;) {
        if (ready()) return true;
        for (HWND window : DialogWindows(owner.thread, owner.process)) {
            const std::string caption = TextOf(window);
            bool expected = false;
            for (const std::string& known : owner.expectedCaptions) expected = expected || caption == known;
            // A window that went while it was read (a closing dialog) is no box.
            if (expected || !IsWindow(window) || !IsWindowVisible(window)) continue;
            ADD_FAILURE() << "waiting for " << what << ", a box appeared: \"" << caption << "\": " << BoxText(window);
            PressOk(window);
            return false;
        }
        if (!owner.running()) {
            ADD_FAILURE() << "waiting for " << what << ", the window's owner ended";
            return false;
        }
        Sleep(kPollMs);
    }
}

// The visible dialog window of the owner with this exact caption, once it is there; null when the
// wait failed.
inline HWND AwaitWindow(const WindowOwner& owner, const std::string& caption)
{
    WindowOwner watching = owner;
    watching.expectedCaptions.push_back(caption);
    HWND found = nullptr;
    Await(
        watching,
        [&] {
            for (HWND window : DialogWindows(owner.thread, owner.process))
                if (TextOf(window) == caption) found = window;
            return found != nullptr;
        },
        "the window \"" + caption + "\"");
    return found;
}

// Presses OK of a box or dialog of the owner and waits until it has gone.
inline bool CloseAndAwaitEnd(const WindowOwner& owner, HWND dialog)
{
    const std::string caption = TextOf(dialog);
    WindowOwner closing = owner;
    closing.expectedCaptions.push_back(caption);
    PressOk(dialog);
    return Await(closing, [dialog] { return !IsWindow(dialog); }, "the end of \"" + caption + "\"");
}

// Returns once the dialog's thread has handled every message posted to it before the call, and
// every message those posted in turn: a harmless message with a visible effect (a button's pushed
// look) is posted behind them, twice, and awaited.
inline bool DrainPosted(const WindowOwner& owner, HWND button)
{
    for (int round = 0; round < 2; ++round) {
        PostMessageW(button, BM_SETSTATE, TRUE, 0);
        const bool drained = Await(
            owner, [&] { return (SendMessageW(button, BM_GETSTATE, 0, 0) & BST_PUSHED) != 0; }, "the posted messages");
        SendMessageW(button, BM_SETSTATE, FALSE, 0);
        if (!drained) return false;
    }
    return true;
}

// The text of a menu item, by command.
inline std::string MenuItemText(HMENU menu, UINT command)
{
    wchar_t text[512] = {};
    GetMenuStringW(menu, command, text, 512, MF_BYCOMMAND);
    return Utf8FromWide(text);
}

inline bool MenuItemGreyed(HMENU menu, UINT command)
{
    const UINT state = GetMenuState(menu, command, MF_BYCOMMAND);
    return state != static_cast<UINT>(-1) && (state & (MF_GRAYED | MF_DISABLED)) != 0;
}

}  // namespace window_test
