#include "win32/UpdateDialog.h"

#include "platform/windows/WindowsText.h"
#include "ui/CKRTX_UpdateDlg.h"
#include "ui/ControlIds.h"
#include "win32/AboutDialog.h"
#include "win32/MessageBoxes.h"
#include "win32/ResourceIds.h"
#include "win32/ScreenArea.h"
#include "win32/WindowHints.h"

#include <commctrl.h>


// The template and the window logic name the same controls.
static_assert(IDCANCEL == ControlId::kDone && IDOK == ControlId::kOk);
static_assert(IDC_BEGIN_UPDATE == ControlId::kBeginUpdate);
static_assert(IDC_BOOT_LOADER_VERSION_LINE == ControlId::kBootLoaderVersionLine);
static_assert(IDC_FIRMWARE_FILE_LINE == ControlId::kFirmwareFileLine);
static_assert(IDC_FIRMWARE_VERSION_LINE == ControlId::kFirmwareVersionLine);
static_assert(IDC_PROGRESS_LINE == ControlId::kProgressLine);
static_assert(IDC_RESULT_LINE == ControlId::kResultLine);
static_assert(IDC_REFRESH_SERIAL_PORTS == ControlId::kRefreshSerialPorts);
static_assert(IDC_CONTACT_INFORMATION == ControlId::kContactInformation);
static_assert(IDC_PRODUCT_LINE == ControlId::kProductLine);
static_assert(IDC_INSTRUCTIONS == ControlId::kInstructions);
static_assert(IDC_FIRST_PORT_CHOICE == ControlId::kFirstPortChoice);
static_assert(IDC_LAST_PORT_CHOICE == ControlId::kLastPortChoice);
static_assert(SC_CLOSE == SystemCommand::kClose);

namespace {

constexpr COLORREF kEmphasisColour = RGB(192, 0, 0);
// Wide enough for the longest port description; "\n" breaks a tooltip's lines only with a width set.
constexpr int kToolTipWidthPx = 600;

// The running update window of this thread, for the Enter key filter.
thread_local HWND enterKeyWindow = nullptr;

std::string WindowText(HWND window)
{
    if (!window) return {};
    std::wstring text(static_cast<size_t>(GetWindowTextLengthW(window)) + 1, L'\0');
    const int length = GetWindowTextW(window, text.data(), static_cast<int>(text.size()));
    text.resize(static_cast<size_t>(length > 0 ? length : 0));
    return Utf8FromWide(text);
}

}  // namespace

UpdateDialog::UpdateDialog(HINSTANCE instance, Shell& shell) : instance(instance), shell(shell) {}

UpdateDialog::~UpdateDialog()
{
    if (boldFont) DeleteObject(boldFont);
}

void UpdateDialog::SetDialog(CKRTX_UpdateDlg& dialog) { dlg = &dialog; }

INT_PTR UpdateDialog::DoModal()
{
    enterKeyHook = SetWindowsHookExW(WH_MSGFILTER, EnterKeyFilter, nullptr, GetCurrentThreadId());
    const INT_PTR result = DialogBoxParamW(instance, MAKEINTRESOURCEW(IDD_UPDATE_WINDOW), nullptr, DialogProc,
                                           reinterpret_cast<LPARAM>(this));
    if (enterKeyHook) UnhookWindowsHookEx(enterKeyHook);
    enterKeyHook = nullptr;
    enterKeyWindow = nullptr;
    return result;
}

// The dialog manager clicks a focused push button on Enter; here Enter is the window's default
// command wherever the focus is, which does nothing, so the window is never closed by it (Done has
// the focus at opening). Boxes and the about window over the window keep their own Enter.
LRESULT CALLBACK UpdateDialog::EnterKeyFilter(int code, WPARAM wParam, LPARAM lParam)
{
    const MSG* msg = reinterpret_cast<const MSG*>(lParam);
    if (code == MSGF_DIALOGBOX && msg && msg->message == WM_KEYDOWN && msg->wParam == VK_RETURN && enterKeyWindow &&
        (msg->hwnd == enterKeyWindow || IsChild(enterKeyWindow, msg->hwnd))) {
        SendMessageW(enterKeyWindow, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
        return 1;
    }
    return CallNextHookEx(nullptr, code, wParam, lParam);
}

INT_PTR CALLBACK UpdateDialog::DialogProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_INITDIALOG) {
        SetWindowLongPtrW(window, DWLP_USER, lParam);
        reinterpret_cast<UpdateDialog*>(lParam)->window = window;
    }
    auto* self = reinterpret_cast<UpdateDialog*>(GetWindowLongPtrW(window, DWLP_USER));
    return self ? self->HandleMessage(message, wParam, lParam) : FALSE;
}

INT_PTR UpdateDialog::HandleMessage(UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_INITDIALOG:
        OnInitDialog();
        // The dialog manager gives the focus to the first tab stop, Done.
        return TRUE;
    case WM_COMMAND: return OnCommand(LOWORD(wParam), HIWORD(wParam));
    case WM_SYSCOMMAND: return OnSysCommand(wParam);
    case WM_TIMER:
        Dispatch([wParam](CKRTX_UpdateDlg& d) { d.OnTimer(static_cast<int>(wParam)); });
        return FALSE;
    case WM_CTLCOLORSTATIC: return OnCtlColorStatic(reinterpret_cast<HDC>(wParam), reinterpret_cast<HWND>(lParam));
    case WM_PAINT:
        if (!IsIconic(window)) return FALSE;
        PaintMinimised();
        return TRUE;
    case WM_QUERYDRAGICON: return reinterpret_cast<INT_PTR>(largeIcon);
    case WM_SETCURSOR:
        if (waitCursorDepth == 0) return FALSE;
        SetCursor(LoadCursorW(nullptr, IDC_WAIT));
        SetWindowLongPtrW(window, DWLP_MSGRESULT, TRUE);
        return TRUE;
    case WM_DPICHANGED: OnDpiChanged(); return FALSE;
    case WM_DESTROY: OnDestroy(); return FALSE;
    default: break;
    }
    if (message == PrivateMessage::WM_RESET_DETECTED || message == PrivateMessage::WM_CANCEL_UPDATE) {
        Dispatch([message](CKRTX_UpdateDlg& d) { d.OnPostedMessage(message); });
        return TRUE;
    }
    return FALSE;
}

void UpdateDialog::OnInitDialog()
{
    enterKeyWindow = window;
    // The icon of the title bar, the task bar and the switcher, and of the minimised window.
    largeIcon = LoadIconW(instance, MAKEINTRESOURCEW(IDI_APP_ICON));
    smallIcon = static_cast<HICON>(LoadImageW(instance, MAKEINTRESOURCEW(IDI_APP_ICON), IMAGE_ICON,
                                              GetSystemMetrics(SM_CXSMICON), GetSystemMetrics(SM_CYSMICON),
                                              LR_SHARED));
    SendMessageW(window, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(largeIcon));
    SendMessageW(window, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(smallIcon ? smallIcon : largeIcon));
    Dispatch([](CKRTX_UpdateDlg& d) { d.OnInitDialog(); });
}

INT_PTR UpdateDialog::OnCommand(int id, int notification)
{
    if (notification != BN_CLICKED) return FALSE;
    switch (id) {
    case ControlId::kOk: Dispatch([](CKRTX_UpdateDlg& d) { d.OnOK(); }); return TRUE;
    case ControlId::kDone:
        // Escape and the close box come here too; while Close is greyed (an update runs) they are
        // refused, as the disabled Done button is.
        if (closeEnabled) Dispatch([](CKRTX_UpdateDlg& d) { d.OnDone(); });
        return TRUE;
    case ControlId::kBeginUpdate: Dispatch([](CKRTX_UpdateDlg& d) { d.OnBeginUpdate(); }); return TRUE;
    case ControlId::kRefreshSerialPorts: Dispatch([](CKRTX_UpdateDlg& d) { d.OnRefreshSerialPorts(); }); return TRUE;
    case ControlId::kContactInformation: Dispatch([](CKRTX_UpdateDlg& d) { d.OnContactInformation(); }); return TRUE;
    default: return FALSE;
    }
}

INT_PTR UpdateDialog::OnSysCommand(WPARAM command)
{
    if ((command & 0xFFF0u) == SC_CLOSE && !closeEnabled) return TRUE;
    bool handled = false;
    Dispatch([&](CKRTX_UpdateDlg& d) { handled = d.OnSysCommand(static_cast<unsigned>(command)); });
    // Unhandled commands go to the dialog manager's default handling.
    return handled ? TRUE : FALSE;
}

// The colouring rule: the default colours and brush, then, for an emphasized line, the bold font, dark
// red and a transparent background; the brush stays the default one.
INT_PTR UpdateDialog::OnCtlColorStatic(HDC dc, HWND control)
{
    if (!dlg || destroyed || !dlg->CtlColor(GetDlgCtrlID(control)).emphasized) return FALSE;
    const LRESULT brush = DefWindowProcW(window, WM_CTLCOLORSTATIC, reinterpret_cast<WPARAM>(dc),
                                         reinterpret_cast<LPARAM>(control));
    if (boldFont) SelectObject(dc, boldFont);
    SetTextColor(dc, kEmphasisColour);
    SetBkMode(dc, TRANSPARENT);
    return static_cast<INT_PTR>(brush);
}

void UpdateDialog::PaintMinimised()
{
    PAINTSTRUCT paint;
    const HDC dc = BeginPaint(window, &paint);
    SendMessageW(window, WM_ICONERASEBKGND, reinterpret_cast<WPARAM>(dc), 0);
    RECT client;
    GetClientRect(window, &client);
    const int x = (client.right - client.left - GetSystemMetrics(SM_CXICON) + 1) / 2;
    const int y = (client.bottom - client.top - GetSystemMetrics(SM_CYICON) + 1) / 2;
    DrawIcon(dc, x, y, largeIcon);
    EndPaint(window, &paint);
}

// The template's font follows the monitor by itself; the bold font is made again for the new DPI.
void UpdateDialog::OnDpiChanged()
{
    if (!boldFont) return;
    const HFONT previous = boldFont;
    CreateBoldFont();
    Restyle(true);
    DeleteObject(previous);
}

void UpdateDialog::OnDestroy()
{
    if (dlg && !destroyed) dlg->OnDestroy();
    destroyed = true;
    enterKeyWindow = nullptr;
}

template <class Handler>
void UpdateDialog::Dispatch(Handler handler)
{
    if (!dlg || destroyed) return;
    handler(*dlg);
    Restyle();
}

// The bold font is selected by the colouring rule while a line is drawn and is also the line's own
// font: a static control that selects its own font after the colour request still shows it bold.
void UpdateDialog::Restyle(bool force)
{
    if (!dlg || destroyed || !window) return;
    const HFONT dialogFont = reinterpret_cast<HFONT>(SendMessageW(window, WM_GETFONT, 0, 0));
    const auto apply = [&](int id, bool& shown) {
        const bool emphasized = dlg->CtlColor(id).emphasized && boldFont;
        if (!force && emphasized == shown) return;
        shown = emphasized;
        SendMessageW(Item(id), WM_SETFONT, reinterpret_cast<WPARAM>(emphasized ? boldFont : dialogFont), FALSE);
        InvalidateRect(Item(id), nullptr, TRUE);
    };
    apply(ControlId::kProductLine, productLineEmphasized);
    apply(ControlId::kResultLine, resultLineEmphasized);
}

void UpdateDialog::CreateBoldFont()
{
    // A point-size font: tenths of a point at the window's DPI, every other attribute zero.
    const int height = -MulDiv(boldFontSpec.pointSizeTenths, static_cast<int>(WindowDpi(window)), 720);
    boldFont = CreateFontW(height, 0, 0, 0, boldFontSpec.weight, FALSE, FALSE, FALSE, 0, 0, 0, 0, 0,
                           WideFromUtf8(boldFontSpec.face).c_str());
}

// ---- DialogHost ----

void UpdateDialog::SetCaption(const std::string& text) { SetWindowTextW(window, WideFromUtf8(text).c_str()); }

void UpdateDialog::SetItemText(int id, const std::string& text)
{
    SetDlgItemTextW(window, id, WideFromUtf8(text).c_str());
    Restyle();
}

std::string UpdateDialog::GetItemText(int id) const { return WindowText(Item(id)); }

void UpdateDialog::EnableItem(int id, bool enable)
{
    if (const HWND item = Item(id)) EnableWindow(item, enable ? TRUE : FALSE);
}

bool UpdateDialog::IsItemEnabled(int id) const
{
    const HWND item = Item(id);
    return item && IsWindowEnabled(item);
}

void UpdateDialog::ShowItem(int id, bool show)
{
    if (const HWND item = Item(id)) ShowWindow(item, show ? SW_SHOW : SW_HIDE);
}

void UpdateDialog::SetItemToolTip(int id, const std::string& text)
{
    const HWND item = Item(id);
    if (!item) return;
    if (!toolTips) {
        if (text.empty()) return;
        toolTips = CreateWindowExW(WS_EX_TOPMOST, TOOLTIPS_CLASSW, nullptr, WS_POPUP | TTS_ALWAYSTIP | TTS_NOPREFIX,
                                   CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, window, nullptr,
                                   instance, nullptr);
        if (!toolTips) return;
        SendMessageW(toolTips, TTM_SETMAXTIPWIDTH, 0, kToolTipWidthPx);
    }
    TTTOOLINFOW tool{};
    tool.cbSize = sizeof tool;
    tool.uFlags = TTF_IDISHWND | TTF_SUBCLASS;
    tool.hwnd = window;
    tool.uId = reinterpret_cast<UINT_PTR>(item);
    SendMessageW(toolTips, TTM_DELTOOLW, 0, reinterpret_cast<LPARAM>(&tool));
    if (text.empty()) return;
    std::wstring wide = WideFromUtf8(text);
    tool.lpszText = wide.data();
    SendMessageW(toolTips, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&tool));
}

void UpdateDialog::CheckRadioButton(int first, int last, int check)
{
    // Checks check and clears the others of first..last; a check outside the range clears them all.
    ::CheckRadioButton(window, first, last, check);
}

int UpdateDialog::GetCheckedRadioButton(int first, int last) const
{
    for (int id = first; id <= last; ++id)
        if (IsDlgButtonChecked(window, id) == BST_CHECKED) return id;
    return 0;
}

void UpdateDialog::ShowMessageBox(const MessageBoxRequest& request)
{
    ShowMessageBoxOn(window, request, WithHint(request.details, WindowHint(request.fault)));
}

void UpdateDialog::AppendSystemMenuAbout(const std::string& text)
{
    const HMENU menu = GetSystemMenu(window, FALSE);
    if (!menu) return;
    AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
    // The text keeps its "&&", which a menu shows as one "&".
    AppendMenuW(menu, MF_STRING, SystemCommand::kAbout, WideFromUtf8(text).c_str());
    EnableMenuItem(menu, SystemCommand::kAbout, MF_BYCOMMAND | (aboutEnabled ? MF_ENABLED : MF_GRAYED));
}

void UpdateDialog::EnableSystemMenuItem(unsigned command, bool enable)
{
    if (command == SystemCommand::kClose) closeEnabled = enable;
    if (command == SystemCommand::kAbout) aboutEnabled = enable;
    // Greying Close also greys the close box of the title bar.
    if (const HMENU menu = GetSystemMenu(window, FALSE))
        EnableMenuItem(menu, command, MF_BYCOMMAND | (enable ? MF_ENABLED : MF_GRAYED));
}

void UpdateDialog::ShowAboutDialog() { ShowAboutWindow(instance, window, shell); }

void UpdateDialog::DefaultSystemCommand(unsigned command)
{
    if ((command & 0xFFF0u) == SC_CLOSE && !closeEnabled) return;
    DefWindowProcW(window, WM_SYSCOMMAND, command, 0);
}

// Positions are within the work area, whose top-left corner is 0, 0 for the window logic.
void UpdateDialog::MoveWindow(int x, int y) { MoveWithinWorkArea(window, x, y); }
int UpdateDialog::ScreenWidth() const { return WorkAreaSize(window).cx; }
int UpdateDialog::ScreenHeight() const { return WorkAreaSize(window).cy; }
int UpdateDialog::WindowWidth() const { return WindowSize(window).cx; }
int UpdateDialog::WindowHeight() const { return WindowSize(window).cy; }

void UpdateDialog::SetFont(const FontSpec& font)
{
    const HFONT previous = boldFont;
    boldFontSpec = font;
    CreateBoldFont();
    Restyle(true);
    if (previous) DeleteObject(previous);
}

void UpdateDialog::PostPrivateMessage(unsigned message) { PostMessageW(window, message, 0, 0); }

int UpdateDialog::SetTimer(int id, int periodMs)
{
    return ::SetTimer(window, static_cast<UINT_PTR>(id), static_cast<UINT>(periodMs), nullptr) != 0 ? 1 : 0;
}

void UpdateDialog::KillTimer(int id) { ::KillTimer(window, static_cast<UINT_PTR>(id)); }

void UpdateDialog::PostPaintAndPumpMessage()
{
    InvalidateRect(window, nullptr, FALSE);
    MSG msg;
    if (!PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) return;
    if (msg.message == WM_QUIT) {
        // Left for the loop that waits for it.
        PostQuitMessage(static_cast<int>(msg.wParam));
        return;
    }
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
}

void UpdateDialog::RepaintNow()
{
    RedrawWindow(window, nullptr, nullptr, RDW_INVALIDATE | RDW_ALLCHILDREN | RDW_UPDATENOW);
}

void UpdateDialog::BeginWaitCursor()
{
    const HCURSOR previous = SetCursor(LoadCursorW(nullptr, IDC_WAIT));
    if (waitCursorDepth++ == 0) cursorBeforeWait = previous;
}

void UpdateDialog::EndWaitCursor()
{
    if (waitCursorDepth == 0 || --waitCursorDepth > 0) return;
    SetCursor(cursorBeforeWait ? cursorBeforeWait : LoadCursorW(nullptr, IDC_ARROW));
}

void UpdateDialog::EndDialog(int result) { ::EndDialog(window, result); }
