// The update window and the about window as Win32 dialogs under wine, in this process: the real
// templates and hosts over the Win32 layer on the prefix's registry, files and COM ports, the window
// on a thread of its own, read and driven from the test's thread through messages as another
// program would. Only the shell is a stand-in that records what it was asked to open.
// Run by window_session.sh, which gives the display and COM46, a line that nothing answers.
#include "app/CKRTX_UpdateApp.h"
#include "platform/Platform.h"
#include "platform/windows/Win32WindowSystem.h"
#include "platform/windows/WindowsFileSystem.h"
#include "platform/windows/WindowsSerialDriver.h"
#include "platform/windows/WindowsSerialPortList.h"
#include "platform/windows/WindowsSettingsStore.h"
#include "platform/windows/WindowsTickClock.h"
#include "tests/windows/window/DialogWindows.h"
#include "tests/windows/window/ScratchDirectory.h"
#include "tests/windows/window/TestRegistry.h"
#include "ui/CKRTX_UpdateDlg.h"
#include "ui/ControlIds.h"
#include "win32/ScreenArea.h"
#include "win32/UpdateDialog.h"

#include <gtest/gtest.h>

#include <windows.h>
#include <commctrl.h>

#include <atomic>
#include <cstdlib>
#include <future>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace window_test;

constexpr const char* kCaption = "Pellacore AT Keyboard Wedge Firmware Update";
constexpr const char* kAboutCaption = "About Pellacore AT Keyboard Wedge Update";
constexpr const char* kApplication = "pellacore-window-test";
constexpr const wchar_t* kApplicationWide = L"pellacore-window-test";
constexpr const char* kPrompt = "Press & release the Pellacore AT Reset button to start update.";
constexpr COLORREF kDarkRed = RGB(192, 0, 0);
// A port no machine has, listed but never linked to a device.
constexpr int kListedPort = 58;
constexpr int kCancelResult = 2;

class RecordingShell : public Shell {
public:
    bool Open(const std::string& target) override
    {
        std::lock_guard<std::mutex> lock(mutex);
        opened.push_back(target);
        return true;
    }
    std::vector<std::string> Opened() const
    {
        std::lock_guard<std::mutex> lock(mutex);
        return opened;
    }

private:
    mutable std::mutex mutex;
    std::vector<std::string> opened;
};

// The program's machine but for the shell; the settings are the test application's own.
struct TestMachine {
    WindowsTickClock clock;
    WindowsSerialDriver serial;
    WindowsSerialPortList ports;
    WindowsSettingsStore settings{kCompanyName, kApplication};
    WindowsFileSystem files;
    Win32WindowSystem windows;
    RecordingShell shell;
    Platform platform{clock, serial, ports, settings, files, windows, shell};
};

// The update window run modally on a thread of its own, as the program runs it.
class UpdateWindowThread {
public:
    UpdateWindowThread(Platform& platform, const std::string& programDir, const std::string& tempDir,
                       int commandLinePort)
    {
        std::promise<DWORD> started;
        std::future<DWORD> threadId = started.get_future();
        thread = std::thread([&platform, programDir, tempDir, commandLinePort, &started, this] {
            started.set_value(GetCurrentThreadId());
            CKRTX_UpdateApp app(kApplication, platform.settings);
            app.commandLinePort = static_cast<int8_t>(commandLinePort);
            UpdateDialog host(GetModuleHandleW(nullptr), platform.shell);
            CKRTX_UpdateDlg dlg(app, platform, host, {programDir, tempDir, ""});
            host.SetDialog(dlg);
            result = host.DoModal();
            finished = true;
        });
        id = threadId.get();
    }

    // Ends a window that a failed test left open: boxes are answered, an armed update cancelled.
    ~UpdateWindowThread()
    {
        while (!finished) {
            for (HWND window : DialogWindows(id)) {
                if (TextOf(window) != kCaption)
                    PostMessageW(window, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
                else if (ItemText(window, ControlId::kBeginUpdate) == "Cancel Update")
                    PostMessageW(window, WM_COMMAND, MAKEWPARAM(ControlId::kBeginUpdate, BN_CLICKED), 0);
                else
                    PostMessageW(window, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
            }
            Sleep(50);
        }
        if (thread.joinable()) thread.join();
    }

    WindowOwner Owner() const { return {id, 0, {kCaption, kAboutCaption}, [this] { return !finished.load(); }}; }
    // The update window once it is shown; null when the wait failed.
    HWND Window() const { return AwaitWindow(Owner(), kCaption); }
    DWORD ThreadId() const { return id; }
    bool Finished() const { return finished; }
    // The value DialogBoxParamW returned, once the window has ended.
    INT_PTR Result()
    {
        if (thread.joinable()) thread.join();
        return result;
    }

private:
    std::thread thread;
    DWORD id = 0;
    std::atomic<bool> finished{false};
    INT_PTR result = -1;
};

HWND ThreadWindowOfClass(DWORD thread, const wchar_t* className)
{
    struct Search {
        const wchar_t* className;
        HWND found;
    } search{className, nullptr};
    EnumThreadWindows(
        thread,
        [](HWND window, LPARAM data) -> BOOL {
            auto& s = *reinterpret_cast<Search*>(data);
            wchar_t name[256] = {};
            GetClassNameW(window, name, 256);
            if (lstrcmpiW(name, s.className) == 0) s.found = window;
            return s.found == nullptr;
        },
        reinterpret_cast<LPARAM>(&search));
    return search.found;
}

HWND FocusOf(DWORD thread)
{
    GUITHREADINFO info{};
    info.cbSize = sizeof info;
    return GetGUIThreadInfo(thread, &info) ? info.hwndFocus : nullptr;
}

// How a static control of the window is drawn: what the window's colour request leaves in a drawing
// context, and the control's own font.
struct Look {
    COLORREF textColour;
    int backgroundMode;
    HBRUSH brush;
    LOGFONTW drawnFont;   // the font selected in the context after the request
    HFONT ownFont;        // WM_GETFONT of the control
};

Look LookOf(HWND dialog, int id)
{
    const HDC dc = CreateCompatibleDC(nullptr);
    const HFONT stock = static_cast<HFONT>(GetStockObject(SYSTEM_FONT));
    SelectObject(dc, stock);
    SetTextColor(dc, RGB(1, 2, 3));
    SetBkMode(dc, OPAQUE);
    Look look{};
    look.brush = reinterpret_cast<HBRUSH>(
        SendMessageW(dialog, WM_CTLCOLORSTATIC, reinterpret_cast<WPARAM>(dc), reinterpret_cast<LPARAM>(GetDlgItem(dialog, id))));
    look.textColour = GetTextColor(dc);
    look.backgroundMode = GetBkMode(dc);
    GetObjectW(GetCurrentObject(dc, OBJ_FONT), sizeof look.drawnFont, &look.drawnFont);
    look.ownFont = reinterpret_cast<HFONT>(SendDlgItemMessageW(dialog, id, WM_GETFONT, 0, 0));
    SelectObject(dc, stock);
    DeleteDC(dc);
    return look;
}

LOGFONTW FontOf(HFONT font)
{
    LOGFONTW description{};
    GetObjectW(font, sizeof description, &description);
    return description;
}

// The bold 9-point "Microsoft Sans Serif" of the colouring rule, at the window's DPI.
void ExpectBoldFont(const LOGFONTW& font, HWND dialog, const char* what)
{
    const int dpi = static_cast<int>(WindowDpi(dialog));
    EXPECT_EQ(Utf8FromWide(font.lfFaceName), "Microsoft Sans Serif") << what;
    EXPECT_EQ(font.lfWeight, 700) << what;
    EXPECT_EQ(font.lfHeight, -MulDiv(90, dpi, 720)) << what;
}

void ExpectEmphasized(HWND dialog, int id, const char* what)
{
    const Look look = LookOf(dialog, id);
    const Look plain = LookOf(dialog, ControlId::kProgressLine);
    EXPECT_EQ(look.textColour, kDarkRed) << what;
    EXPECT_EQ(look.backgroundMode, TRANSPARENT) << what;
    EXPECT_EQ(look.brush, plain.brush) << what << ": the window's own background";
    ExpectBoldFont(look.drawnFont, dialog, what);
    ExpectBoldFont(FontOf(look.ownFont), dialog, what);
}

void ExpectPlain(HWND dialog, int id, const char* what)
{
    const Look look = LookOf(dialog, id);
    EXPECT_EQ(look.textColour, GetSysColor(COLOR_WINDOWTEXT)) << what;
    EXPECT_EQ(look.ownFont, reinterpret_cast<HFONT>(SendMessageW(dialog, WM_GETFONT, 0, 0))) << what;
}

// The port choices as shown: label of each visible choice, in id order.
struct PortChoices {
    std::vector<std::string> shown;
    std::vector<std::string> enabled;
    std::vector<std::string> checked;
    bool hiddenOnesDisabled = true;
};

PortChoices ChoicesOf(HWND dialog)
{
    PortChoices choices;
    for (int id = ControlId::kFirstPortChoice; id <= ControlId::kLastPortChoice; ++id) {
        const HWND choice = GetDlgItem(dialog, id);
        if (!IsWindowVisible(choice)) {
            choices.hiddenOnesDisabled = choices.hiddenOnesDisabled && !IsWindowEnabled(choice);
            continue;
        }
        const std::string label = ItemText(dialog, id);
        choices.shown.push_back(label);
        if (IsWindowEnabled(choice)) choices.enabled.push_back(label);
        if (IsDlgButtonChecked(dialog, id) == BST_CHECKED) choices.checked.push_back(label);
    }
    return choices;
}

bool Contains(const std::vector<std::string>& list, const std::string& item)
{
    for (const std::string& entry : list)
        if (entry == item) return true;
    return false;
}

void Click(HWND dialog, int id)
{
    PostMessageW(dialog, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(GetDlgItem(dialog, id)));
}

void PostKey(HWND target, WPARAM key)
{
    PostMessageW(target, WM_KEYDOWN, key, 1);
    PostMessageW(target, WM_KEYUP, key, 0xC0000001);
}

class UpdateWindowOnWine : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        INITCOMMONCONTROLSEX controls{sizeof controls, ICC_STANDARD_CLASSES | ICC_WIN95_CLASSES};
        InitCommonControlsEx(&controls);
    }

    // COM<n> that leads to a line nothing answers, as window_session.sh links it; 0 without it.
    static int SilentPort()
    {
        const char* port = std::getenv("PELLACORE_WINDOW_SILENT_PORT");
        return port ? std::atoi(port) : 0;
    }

    void SetUp() override
    {
        ASSERT_NE(silentPort, 0) << "run by window_session.sh, which links the silent line";
        ASSERT_TRUE(silentValue.Added() && listedValue.Added()) << "SERIALCOMM cannot be written";
        DeleteSettings(kApplicationWide);
    }
    void TearDown() override { DeleteSettings(kApplicationWide); }

    std::string Silent() const { return "COM" + std::to_string(silentPort); }

    const int silentPort = SilentPort();
    SerialCommValue listedValue{L"\\Device\\PellacoreWindowTestListed", kListedPort};
    SerialCommValue silentValue{L"\\Device\\PellacoreWindowTestSilent", SilentPort()};
    ScratchDirectory programDir{"pellacore-window-program-"};
    ScratchDirectory tempDir{"pellacore-window-temp-"};
    TestMachine machine;
};

TEST_F(UpdateWindowOnWine, OpensWithItsTextsPortChoicesFocusMenuAndPlace)
{
    WriteRelease(programDir.Path());
    UpdateWindowThread run(machine.platform, programDir.Text(), tempDir.Text(), kListedPort);
    const HWND window = run.Window();
    ASSERT_TRUE(window);

    // Texts: the logic's, byte for byte, and the template's where the logic sets none.
    EXPECT_EQ(TextOf(window), kCaption);
    struct TextCase {
        int id;
        std::string text;
    };
    const TextCase texts[] = {
        {ControlId::kProductLine, "Use for updating the Pellacore AT Keyboard Wedge firmware."},
        {ControlId::kInstructions,
         "- Be sure the USB cable is connected to the \"RS-232 & Prog\" port on the Pellacore AT.\n"
         "- Select your PC serial port number (only installed ports are displayed).\n"
         "- Press the \"Begin Update\" button.\n"
         "- Press and release the reset button on the back of the Pellacore AT.\n"
         "- Once the update starts, the LEDs on the front of the Pellacore AT will rapidly blink.\n"
         "- Monitor the Firmware Update Status information.\n"
         "- A message box will indicate the success of the update."},
        {ControlId::kFirmwareVersionLine, "Firmware version  =  2.0.0.52"},
        {ControlId::kBootLoaderVersionLine, ""},
        {ControlId::kProgressLine, ""},
        {ControlId::kResultLine, ""},
        {ControlId::kDone, "Done"},
        {ControlId::kRefreshSerialPorts, "Refresh Serial Ports"},
        {ControlId::kBeginUpdate, "Begin Update"},
        {ControlId::kContactInformation, "Contact Information"},
    };
    for (const TextCase& c : texts) EXPECT_EQ(ItemText(window, c.id), c.text) << "control " << c.id;
    EXPECT_EQ(ItemText(window, ControlId::kFirmwareFileLine).rfind("Firmware file  =  PellacoreAT.bin  ", 0), 0u)
        << ItemText(window, ControlId::kFirmwareFileLine);
    // An ampersand in a static text shows as itself.
    for (int id : {ControlId::kInstructions, ControlId::kResultLine, ControlId::kProductLine})
        EXPECT_TRUE(GetWindowLongW(GetDlgItem(window, id), GWL_STYLE) & SS_NOPREFIX) << "control " << id;

    // The ports of the list, the command line's checked, each with its device as tooltip; the empty
    // slots hidden and disabled.
    const PortChoices choices = ChoicesOf(window);
    EXPECT_TRUE(Contains(choices.shown, Silent()));
    EXPECT_TRUE(Contains(choices.shown, "COM58"));
    EXPECT_EQ(choices.enabled, choices.shown);
    EXPECT_EQ(choices.checked, std::vector<std::string>{"COM58"});
    EXPECT_TRUE(choices.hiddenOnesDisabled);
    EXPECT_TRUE(IsWindowEnabled(GetDlgItem(window, ControlId::kBeginUpdate)));
    const HWND toolTips = ThreadWindowOfClass(run.ThreadId(), TOOLTIPS_CLASSW);
    ASSERT_TRUE(toolTips);
    for (int id = ControlId::kFirstPortChoice; id <= ControlId::kLastPortChoice; ++id) {
        if (ItemText(window, id) != "COM58") continue;
        wchar_t tip[256] = {};
        TTTOOLINFOW tool{};
        tool.cbSize = sizeof tool;
        tool.hwnd = window;
        tool.uId = reinterpret_cast<UINT_PTR>(GetDlgItem(window, id));
        tool.lpszText = tip;
        SendMessageW(toolTips, TTM_GETTEXTW, 256, reinterpret_cast<LPARAM>(&tool));
        EXPECT_EQ(Utf8FromWide(tip), "\\Device\\PellacoreWindowTestListed");
    }

    // Done holds the focus; Tab goes Done, the port group, Refresh, Begin, Contact and round again.
    EXPECT_EQ(FocusOf(run.ThreadId()), GetDlgItem(window, IDCANCEL));
    std::vector<int> tabStops;
    HWND stop = GetDlgItem(window, IDCANCEL);
    do {
        const int id = GetDlgCtrlID(stop);
        tabStops.push_back(id >= ControlId::kFirstPortChoice && id <= ControlId::kLastPortChoice ? 2000 : id);
        stop = GetNextDlgTabItem(window, stop, FALSE);
    } while (stop && stop != GetDlgItem(window, IDCANCEL) && tabStops.size() < 30);
    EXPECT_EQ(tabStops, (std::vector<int>{IDCANCEL, 2000, ControlId::kRefreshSerialPorts, ControlId::kBeginUpdate,
                                          ControlId::kContactInformation}));

    // The system menu ends in a separator and the about entry, with the text as the logic gives it.
    const HMENU menu = GetSystemMenu(window, FALSE);
    const int count = GetMenuItemCount(menu);
    ASSERT_GE(count, 2);
    EXPECT_EQ(GetMenuItemID(menu, count - 1), SystemCommand::kAbout);
    EXPECT_EQ(MenuItemText(menu, SystemCommand::kAbout),
              "About Pellacore AT Keyboard Wedge Update && Contact Information...");
    EXPECT_EQ(GetMenuState(menu, static_cast<UINT>(count - 2), MF_BYPOSITION) & MF_SEPARATOR, static_cast<UINT>(MF_SEPARATOR));
    EXPECT_FALSE(MenuItemGreyed(menu, SC_CLOSE));
    EXPECT_FALSE(MenuItemGreyed(menu, SystemCommand::kAbout));

    // The template's frame and size; centred across, a quarter of the free height from the top.
    const LONG style = GetWindowLongW(window, GWL_STYLE);
    EXPECT_TRUE((style & WS_MINIMIZEBOX) && (style & WS_SYSMENU) && (style & WS_CAPTION));
    EXPECT_FALSE(style & (WS_MAXIMIZEBOX | WS_THICKFRAME));
    EXPECT_TRUE(GetWindowLongW(window, GWL_EXSTYLE) & WS_EX_APPWINDOW);
    RECT templateSize{0, 0, 647, 377};
    MapDialogRect(window, &templateSize);
    RECT client{}, frame{};
    GetClientRect(window, &client);
    GetWindowRect(window, &frame);
    EXPECT_EQ(client.right, templateSize.right);
    EXPECT_EQ(client.bottom, templateSize.bottom);
    MONITORINFO monitor{};
    monitor.cbSize = sizeof monitor;
    GetMonitorInfoW(MonitorFromWindow(window, MONITOR_DEFAULTTOPRIMARY), &monitor);
    const RECT& area = monitor.rcWork;
    EXPECT_EQ(frame.left - area.left, ((area.right - area.left) - (frame.right - frame.left)) / 2);
    EXPECT_EQ(frame.top - area.top, ((area.bottom - area.top) - (frame.bottom - frame.top)) / 4);

    // The application's icon in the title bar, and as the minimised window's drag image.
    const HICON icon = reinterpret_cast<HICON>(SendMessageW(window, WM_GETICON, ICON_BIG, 0));
    EXPECT_TRUE(icon);
    EXPECT_EQ(reinterpret_cast<HICON>(SendMessageW(window, WM_QUERYDRAGICON, 0, 0)), icon);

    // The product line is bold dark red from the start; the result line is plain while idle.
    ExpectEmphasized(window, ControlId::kProductLine, "product line");
    ExpectPlain(window, ControlId::kResultLine, "idle result line");

    Click(window, IDCANCEL);
    EXPECT_EQ(run.Result(), kCancelResult);
}

// The description is missing: its box tells why, with the system's reason in its details, before the
// window shows; the window then opens with Begin Update disabled, and a refresh leaves it so.
TEST_F(UpdateWindowOnWine, MissingDescriptionIsReportedAndLeavesBeginUpdateDisabled)
{
    UpdateWindowThread run(machine.platform, programDir.Text(), tempDir.Text(), kListedPort);
    WindowOwner owner = run.Owner();
    const std::string boxTitle = "Pellacore AT Keyboard Wedge Update";
    const HWND box = AwaitWindow(owner, boxTitle);
    ASSERT_TRUE(box);
    const std::string path = programDir.Text() + "Pellacore_AT.txt";
    const std::string text = "Unable to open the firmware description file:     \n     " + path +
                             "     \n\nFirmware update wil be disabled.";
    const std::vector<std::string> shown = BoxTexts(box);
    ASSERT_EQ(shown.size(), 2u) << "the text and the details: " << ::testing::PrintToString(shown);
    EXPECT_EQ(shown[0], text);
    EXPECT_NE(shown[1].find("(" + path + ")"), std::string::npos) << "the reason names the file: " << shown[1];
    EXPECT_TRUE(GetWindowLongW(box, GWL_STYLE) & WS_VISIBLE);
    const HWND hidden = FindWindowW(kDialogClass, WideFromUtf8(kCaption).c_str());
    EXPECT_TRUE(hidden && !IsWindowVisible(hidden)) << "the window shows only after the box";
    ASSERT_TRUE(CloseAndAwaitEnd(owner, box));

    const HWND window = run.Window();
    ASSERT_TRUE(window);
    EXPECT_EQ(ItemText(window, ControlId::kFirmwareFileLine), "Firmware file  =");
    EXPECT_EQ(ItemText(window, ControlId::kFirmwareVersionLine), "Firmware version  =  ");
    EXPECT_FALSE(IsWindowEnabled(GetDlgItem(window, ControlId::kBeginUpdate)));
    Click(window, ControlId::kRefreshSerialPorts);
    ASSERT_TRUE(DrainPosted(run.Owner(), GetDlgItem(window, ControlId::kRefreshSerialPorts)));
    EXPECT_EQ(ChoicesOf(window).checked, std::vector<std::string>{"COM58"});
    EXPECT_FALSE(IsWindowEnabled(GetDlgItem(window, ControlId::kBeginUpdate)));

    Click(window, IDCANCEL);
    EXPECT_EQ(run.Result(), kCancelResult);
}

// Begin Update on a listed port that cannot be opened: a task dialog with the window's title and
// text alone, and the system's reason with the window's hint (its Refresh button) in the details,
// which "Show Details..." shows. After OK the window is idle again.
TEST_F(UpdateWindowOnWine, UnopenablePortIsReportedWithTheReasonAndHintInTheDetails)
{
    WriteRelease(programDir.Path());
    UpdateWindowThread run(machine.platform, programDir.Text(), tempDir.Text(), kListedPort);
    const HWND window = run.Window();
    ASSERT_TRUE(window);
    const WindowOwner owner = run.Owner();
    Click(window, ControlId::kBeginUpdate);
    const HWND box = AwaitWindow(owner, "Firmware Update Error");
    ASSERT_TRUE(box);

    const std::vector<std::string> shown = BoxTexts(box);
    ASSERT_EQ(shown.size(), 2u) << "the text and the details: " << ::testing::PrintToString(shown);
    EXPECT_EQ(shown[0], "Unable to open serial port COM58     ");
    EXPECT_NE(shown[1].find("(COM58)"), std::string::npos) << shown[1];
    EXPECT_NE(shown[1].find("\n\nCheck that the device is plugged in and switched on, then press Refresh Serial Ports."),
              std::string::npos)
        << shown[1];
    const HWND details = ChildWithText(box, "Static", shown[1]);
    ASSERT_TRUE(details);
    EXPECT_FALSE(IsWindowVisible(details)) << "the details are folded away at first";
    const HWND expand = ChildWithText(box, "Button", "Show Details...");
    ASSERT_TRUE(expand);
    PostMessageW(box, WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(expand), BN_CLICKED), reinterpret_cast<LPARAM>(expand));
    WindowOwner boxShown = owner;
    boxShown.expectedCaptions.push_back("Firmware Update Error");
    ASSERT_TRUE(Await(boxShown, [&] { return IsWindowVisible(details) != FALSE; }, "the details shown"));

    ASSERT_TRUE(CloseAndAwaitEnd(owner, box));
    EXPECT_EQ(ItemText(window, ControlId::kBeginUpdate), "Begin Update");
    Click(window, IDCANCEL);
    EXPECT_EQ(run.Result(), kCancelResult);
}

// Begin Update on a line whose device never resets: the window waits, locked, with the prompt
// in bold dark red; Escape, the close box and Close refuse; Cancel Update unlocks it all.
TEST_F(UpdateWindowOnWine, ArmedUpdateLocksTheWindowUntilCancelled)
{
    WriteRelease(programDir.Path());
    UpdateWindowThread run(machine.platform, programDir.Text(), tempDir.Text(), silentPort);
    const HWND window = run.Window();
    ASSERT_TRUE(window);
    const WindowOwner owner = run.Owner();
    const HWND begin = GetDlgItem(window, ControlId::kBeginUpdate);
    const HMENU menu = GetSystemMenu(window, FALSE);

    // The prompt comes with the timer: blank at first, shown after a blink.
    Click(window, ControlId::kBeginUpdate);
    ASSERT_TRUE(Await(owner, [&] { return ItemText(window, ControlId::kResultLine) == kPrompt; }, "the reset prompt"));

    EXPECT_EQ(ItemText(window, ControlId::kBeginUpdate), "Cancel Update");
    EXPECT_TRUE(IsWindowEnabled(begin));
    for (int id : {IDCANCEL, ControlId::kRefreshSerialPorts, ControlId::kContactInformation})
        EXPECT_FALSE(IsWindowEnabled(GetDlgItem(window, id))) << "control " << id;
    const PortChoices armed = ChoicesOf(window);
    EXPECT_EQ(armed.enabled, std::vector<std::string>{Silent()});
    EXPECT_EQ(armed.checked, std::vector<std::string>{Silent()});
    EXPECT_TRUE(Contains(armed.shown, "COM58"));
    EXPECT_TRUE(MenuItemGreyed(menu, SC_CLOSE));
    EXPECT_TRUE(MenuItemGreyed(menu, SystemCommand::kAbout));
    ExpectEmphasized(window, ControlId::kResultLine, "armed result line");
    ExpectEmphasized(window, ControlId::kProductLine, "product line");

    PostKey(window, VK_ESCAPE);
    PostMessageW(window, WM_CLOSE, 0, 0);
    PostMessageW(window, WM_SYSCOMMAND, SC_CLOSE, 0);
    PostMessageW(window, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
    ASSERT_TRUE(DrainPosted(owner, begin));
    EXPECT_FALSE(run.Finished());
    EXPECT_EQ(ItemText(window, ControlId::kBeginUpdate), "Cancel Update");

    Click(window, ControlId::kBeginUpdate);
    ASSERT_TRUE(Await(owner, [&] { return ItemText(window, ControlId::kBeginUpdate) == "Begin Update"; }, "the cancel"));
    EXPECT_EQ(ItemText(window, ControlId::kResultLine), "");
    for (int id : {IDCANCEL, ControlId::kRefreshSerialPorts, ControlId::kContactInformation, ControlId::kBeginUpdate})
        EXPECT_TRUE(IsWindowEnabled(GetDlgItem(window, id))) << "control " << id;
    const PortChoices idle = ChoicesOf(window);
    EXPECT_EQ(idle.enabled, idle.shown);
    EXPECT_FALSE(MenuItemGreyed(menu, SC_CLOSE));
    EXPECT_FALSE(MenuItemGreyed(menu, SystemCommand::kAbout));
    ExpectPlain(window, ControlId::kResultLine, "result line after the cancel");

    Click(window, IDCANCEL);
    EXPECT_EQ(run.Result(), kCancelResult);
}

// Enter is the default command, which does nothing, even with the focus on Done; Escape is the
// cancel command, which ends the window with the cancel result.
TEST_F(UpdateWindowOnWine, EnterKeepsTheWindowAndEscapeEndsIt)
{
    WriteRelease(programDir.Path());
    UpdateWindowThread run(machine.platform, programDir.Text(), tempDir.Text(), kListedPort);
    const HWND window = run.Window();
    ASSERT_TRUE(window);
    const HWND done = GetDlgItem(window, IDCANCEL);
    ASSERT_EQ(FocusOf(run.ThreadId()), done);

    const HWND begin = GetDlgItem(window, ControlId::kBeginUpdate);
    PostKey(done, VK_RETURN);
    ASSERT_TRUE(DrainPosted(run.Owner(), begin));
    // Tab round the window back to Done, which makes it the default button as it takes the focus.
    for (int stop = 0; stop < 5; ++stop) PostKey(window, VK_TAB);
    ASSERT_TRUE(DrainPosted(run.Owner(), begin));
    ASSERT_EQ(FocusOf(run.ThreadId()), done);
    PostKey(done, VK_RETURN);
    ASSERT_TRUE(DrainPosted(run.Owner(), begin));
    EXPECT_FALSE(run.Finished());
    EXPECT_TRUE(IsWindowVisible(window));

    PostKey(done, VK_ESCAPE);
    EXPECT_EQ(run.Result(), kCancelResult);
}

// The about window, from the system menu and from Contact Information alike: its texts and place,
// the update window disabled under it; each link opens its target on the left button's press and
// on nothing else, and the keyboard focus stays on OK.
TEST_F(UpdateWindowOnWine, AboutWindowShowsTheContactsAndOpensLinksOnTheLeftPress)
{
    WriteRelease(programDir.Path());
    UpdateWindowThread run(machine.platform, programDir.Text(), tempDir.Text(), kListedPort);
    const HWND window = run.Window();
    ASSERT_TRUE(window);
    const WindowOwner owner = run.Owner();

    struct Opening {
        const char* how;
        UINT message;
        WPARAM wParam;
    };
    const Opening openings[] = {
        {"system menu", WM_SYSCOMMAND, SystemCommand::kAbout},
        {"Contact Information", WM_COMMAND, MAKEWPARAM(ControlId::kContactInformation, BN_CLICKED)},
    };
    struct LinkCase {
        int id;
        std::string text;
        std::string target;
    };
    const LinkCase links[] = {
        {ControlId::kAboutWebLink, "www.tolvenmark.com", "http://www.tolvenmark.com"},
        {ControlId::kAboutSalesLink, "sales@tolvenmark.com", "mailto:sales@tolvenmark.com?Subject=Firmware Update Program"},
        {ControlId::kAboutSupportLink, "support@tolvenmark.com",
         "mailto:support@tolvenmark.com?Subject=Firmware Update Program"},
    };
    std::vector<std::string> expectedOpened;

    for (const Opening& opening : openings) {
        SCOPED_TRACE(opening.how);
        PostMessageW(window, opening.message, opening.wParam, 0);
        const HWND about = AwaitWindow(owner, kAboutCaption);
        ASSERT_TRUE(about);
        const HWND ok = GetDlgItem(about, IDOK);
        EXPECT_FALSE(IsWindowEnabled(window)) << "modal over the update window";
        EXPECT_EQ(GetWindow(about, GW_OWNER), window);

        struct TextCase {
            int id;
            std::string text;
        };
        const TextCase texts[] = {
            {ControlId::kAboutProductLine, "Pellacore AT Keyboard Wedge Firmware Update"},
            {ControlId::kAboutVersionLine, "Version 2.0.0.52"},
            {ControlId::kAboutReleaseLine, "Released January 26, 2016"},
            {ControlId::kAboutDescription,
             "This update utility can only be used to update the\nPellacore AT Keyboard Wedge firmware."},
            {ControlId::kAboutRightsNotice, "Copyright (C) 2016 Tolvenmark Systems, Inc."},
            {IDOK, "OK"},
        };
        for (const TextCase& c : texts) EXPECT_EQ(ItemText(about, c.id), c.text) << "control " << c.id;
        RECT frame{};
        GetWindowRect(about, &frame);
        MONITORINFO monitor{};
        monitor.cbSize = sizeof monitor;
        GetMonitorInfoW(MonitorFromWindow(about, MONITOR_DEFAULTTOPRIMARY), &monitor);
        const RECT& area = monitor.rcWork;
        EXPECT_EQ(frame.left - area.left, ((area.right - area.left) - (frame.right - frame.left)) / 2);
        EXPECT_EQ(frame.top - area.top, ((area.bottom - area.top) - (frame.bottom - frame.top)) / 4);
        EXPECT_EQ(FocusOf(run.ThreadId()), ok);

        for (const LinkCase& link : links) {
            SCOPED_TRACE(link.text);
            const HWND field = GetDlgItem(about, link.id);
            EXPECT_EQ(ItemText(about, link.id), link.text);
            EXPECT_FALSE(GetWindowLongW(field, GWL_STYLE) & WS_TABSTOP);
            // A point on the link's third character.
            POINTL at{};
            SendMessageW(field, EM_POSFROMCHAR, reinterpret_cast<WPARAM>(&at), 2);
            const LPARAM point = MAKELPARAM(at.x + 2, at.y + 3);
            PostMessageW(field, WM_MOUSEMOVE, 0, point);
            PostMessageW(field, WM_RBUTTONDOWN, MK_RBUTTON, point);
            PostMessageW(field, WM_RBUTTONUP, 0, point);
            PostMessageW(field, WM_LBUTTONDOWN, MK_LBUTTON, point);
            PostMessageW(field, WM_LBUTTONUP, 0, point);
            expectedOpened.push_back(link.target);
            ASSERT_TRUE(DrainPosted(owner, ok));
            EXPECT_EQ(machine.shell.Opened(), expectedOpened);
            EXPECT_EQ(FocusOf(run.ThreadId()), ok) << "a link never keeps the focus";
        }

        ASSERT_TRUE(CloseAndAwaitEnd(owner, about));
        EXPECT_TRUE(IsWindowEnabled(window));
    }

    Click(window, IDCANCEL);
    EXPECT_EQ(run.Result(), kCancelResult);
}

}  // namespace
