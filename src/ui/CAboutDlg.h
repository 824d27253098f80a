#pragma once
#include "platform/Shell.h"

#include <string>

// What the about window's logic needs from its toolkit: texts by control id, the window's place, and
// the keyboard focus. Small on purpose: the window has no other state.
class AboutHost {
public:
    virtual ~AboutHost() = default;
    virtual void SetCaption(const std::string& text) = 0;
    virtual void SetItemText(int id, const std::string& text) = 0;
    // Places the window (its size unchanged) at x, y of the screen and repaints it.
    virtual void MoveWindow(int x, int y) = 0;
    virtual int ScreenWidth() const = 0;
    virtual int ScreenHeight() const = 0;
    virtual int WindowWidth() const = 0;
    virtual int WindowHeight() const = 0;
    // Gives the keyboard focus to the OK button.
    virtual void FocusOk() = 0;
};

// Fixed texts of the about window that are not set at run time: the rights notice's second line.
inline constexpr const char* kAboutRightsSecondLine = "All rights reserved.";

// The about and contact window's logic: its texts, its place and its three links (web, sales and
// support addresses), which act on the left button's press and never keep the keyboard focus.
class CAboutDlg {
public:
    CAboutDlg(AboutHost& host, Shell& shell) : host(host), shell(shell) {}

    // Places the window and sets its texts; true (the toolkit picks the first focus).
    bool OnInitDialog();
    // A mouse message (MouseMessage: left button down or up, a move...) over a link whose text is
    // linkText. Only the left button's press opens anything: the first address found in the text, in
    // the order sales, support, web. Text holding none of them opens nothing. The shell's result is
    // ignored.
    void OnLinkClicked(unsigned mouseMessage, const std::string& linkText);
    // A link field received the keyboard focus (controls 1081 to 1083): it goes to OK at once.
    void OnLinkFocus(int id);

    // The target a link's text opens; empty when it holds none of the three addresses.
    static std::string LinkTarget(const std::string& linkText);

private:
    AboutHost& host;
    Shell& shell;
};

// Mouse messages a host reports over a link, with the numbers of the Win32 messages (in a namespace:
// <windows.h> defines those names as macros).
namespace MouseMessage {
constexpr unsigned kMove = 0x200;
constexpr unsigned kLeftButtonDown = 0x201;
constexpr unsigned kLeftButtonUp = 0x202;
constexpr unsigned kLeftButtonDoubleClick = 0x203;   // the second press of a double click
constexpr unsigned kRightButtonDown = 0x204;
constexpr unsigned kRightButtonUp = 0x205;
constexpr unsigned kMiddleButtonDown = 0x207;        // any other button
constexpr unsigned kMiddleButtonUp = 0x208;
}  // namespace MouseMessage
