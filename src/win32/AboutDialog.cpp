/*
 * Runs the about window from template IDD_ABOUT_WINDOW as a modal Win32 dialog and serves as the
 * toolkit side of the window logic `dlg`, which is built with this object as its host. DialogProc
 * finds the object through DWLP_USER and passes messages to HandleMessage, which hands
 * initialisation, link focus and link clicks to `dlg`. The three link fields are rich edit
 * controls, so LoadRichEditControl must run before the template is created. The static asserts
 * keep resource ids equal to ControlId values, so the logic can name controls by its own ids.
 */
#include "win32/AboutDialog.h"

#include "app/ContactInfo.h"
#include "platform/windows/WindowsText.h"
#include "ui/ControlIds.h"
#include "win32/ResourceIds.h"
#include "win32/ScreenArea.h"

#include <richedit.h>

#include <vector>

static_assert(IDC_ABOUT_RIGHTS_NOTICE == ControlId::kAboutRightsNotice);
static_assert(IDC_ABOUT_RELEASE_LINE == ControlId::kAboutReleaseLine);
static_assert(IDC_ABOUT_VERSION_LINE == ControlId::kAboutVersionLine);
static_assert(IDC_ABOUT_DESCRIPTION == ControlId::kAboutDescription);
static_assert(IDC_ABOUT_PRODUCT_LINE == ControlId::kAboutProductLine);
static_assert(IDC_ABOUT_WEB_LINK == ControlId::kAboutWebLink);
static_assert(IDC_ABOUT_SALES_LINK == ControlId::kAboutSalesLink);
static_assert(IDC_ABOUT_SUPPORT_LINK == ControlId::kAboutSupportLink);

namespace {

// The three link ids are contiguous, so any control given an id between them would also be treated
// as a link.
bool IsLink(int id) { return id >= ControlId::kAboutWebLink && id <= ControlId::kAboutSupportLink; }

std::string AddressText()
{
    std::string text;
    // Lines are joined by newlines with no trailing one.
    for (const char* line : kContactAddressLines) text += (text.empty() ? "" : "\n") + std::string(line);
    return text;
}

// The text of a character range of a rich edit field.
std::string TextRange(HWND field, const CHARRANGE& range)
{
    // An empty or reversed range returns empty text without asking the field.
    if (range.cpMax <= range.cpMin) return {};
    // The buffer has one extra character for the terminator; the copied length is the count the
    // message returns, and a negative count becomes 0.
    std::vector<wchar_t> buffer(static_cast<size_t>(range.cpMax - range.cpMin) + 1, L'\0');
    TEXTRANGEW request{range, buffer.data()};
    const LRESULT length = SendMessageW(field, EM_GETTEXTRANGE, 0, reinterpret_cast<LPARAM>(&request));
    return Utf8FromWide(std::wstring(buffer.data(), static_cast<size_t>(length > 0 ? length : 0)));
}

}  // namespace

bool LoadRichEditControl()
{
    // The static local loads the library on the first call only and keeps it; every later call
    // returns that first result.
    static const HMODULE library = LoadLibraryW(L"riched20.dll");
    return library != nullptr;
}

void ShowAboutWindow(HINSTANCE instance, HWND owner, Shell& shell)
{
    // The rich edit window class must be registered before the template's fields are created.
    LoadRichEditControl();
    AboutDialog(instance, shell).DoModal(owner);
}

AboutDialog::AboutDialog(HINSTANCE instance, Shell& shell) : instance(instance), dlg(*this, shell) {}

void AboutDialog::DoModal(HWND owner)
{
    // This pointer is passed as the init parameter, which DialogProc stores on WM_INITDIALOG.
    DialogBoxParamW(instance, MAKEINTRESOURCEW(IDD_ABOUT_WINDOW), owner, DialogProc, reinterpret_cast<LPARAM>(this));
}

INT_PTR CALLBACK AboutDialog::DialogProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_INITDIALOG) {
        SetWindowLongPtrW(window, DWLP_USER, lParam);
        reinterpret_cast<AboutDialog*>(lParam)->window = window;
    }
    // Messages that arrive before WM_INITDIALOG find no object and get default handling.
    auto* self = reinterpret_cast<AboutDialog*>(GetWindowLongPtrW(window, DWLP_USER));
    return self ? self->HandleMessage(message, wParam, lParam) : FALSE;
}

INT_PTR AboutDialog::HandleMessage(UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_INITDIALOG:
        OnInitDialog();
        return TRUE;
    case WM_NOTIFY: return OnNotify(*reinterpret_cast<const NMHDR*>(lParam));
    case WM_COMMAND: {
        const int id = LOWORD(wParam);
        const int notification = HIWORD(wParam);
        // Link fields report getting focus through EN_SETFOCUS commands, which go to the logic.
        if (IsLink(id) && notification == EN_SETFOCUS) {
            dlg.OnLinkFocus(id);
            return TRUE;
        }
        // Escape and the close box send IDCANCEL with code 0, the same value as BN_CLICKED, so
        // both close the window.
        if ((id == IDOK || id == IDCANCEL) && notification == BN_CLICKED) {
            EndDialog(window, id);
            return TRUE;
        }
        return FALSE;
    }
    default: return FALSE;
    }
}

void AboutDialog::OnInitDialog()
{
    // The fixed texts, from the same constants the other windows and the messages use.
    SetItemText(IDC_ABOUT_RIGHTS_SECOND_LINE, kAboutRightsSecondLine);
    SetItemText(IDC_ABOUT_PHONE, kContactPhone);
    SetItemText(IDC_ABOUT_FAX, kContactFax);
    SetItemText(IDC_ABOUT_HOURS, kContactHours);
    SetItemText(IDC_ABOUT_ADDRESS, AddressText());
    // The link fields lie on the window's background like the texts beside them.
    for (int id = ControlId::kAboutWebLink; id <= ControlId::kAboutSupportLink; ++id)
        SendDlgItemMessageW(window, id, EM_SETBKGNDCOLOR, 0, static_cast<LPARAM>(GetSysColor(COLOR_3DFACE)));
    // The logic's own initialisation runs last, after the fixed texts and the link backgrounds are
    // in place.
    dlg.OnInitDialog();
}

// Every mouse message over a link's text goes to the logic, which acts on the left button's press
// only. The result 0 lets the field handle the message as usual.
INT_PTR AboutDialog::OnNotify(const NMHDR& header)
{
    // Notifications other than EN_LINK from a link return FALSE and get the dialog's default
    // handling.
    if (header.code != EN_LINK || !IsLink(static_cast<int>(header.idFrom))) return FALSE;
    const auto& link = reinterpret_cast<const ENLINK&>(header);
    dlg.OnLinkClicked(link.msg, TextRange(header.hwndFrom, link.chrg));
    // A dialog procedure returning TRUE reports its result through DWLP_MSGRESULT, so 0 must be
    // stored there.
    SetWindowLongPtrW(window, DWLP_MSGRESULT, 0);
    return TRUE;
}

void AboutDialog::MakeLink(HWND field)
{
    // The range 0 to -1 selects the whole text. ENM_LINK must be in the event mask, or the field
    // sends no EN_LINK notifications.
    CHARRANGE all{0, -1};
    SendMessageW(field, EM_EXSETSEL, 0, reinterpret_cast<LPARAM>(&all));
    const LRESULT mask = SendMessageW(field, EM_GETEVENTMASK, 0, 0);
    SendMessageW(field, EM_SETEVENTMASK, 0, mask | ENM_LINK);
    CHARFORMAT2W format{};
    format.cbSize = sizeof format;
    format.dwMask = CFM_LINK;
    format.dwEffects = CFE_LINK;
    SendMessageW(field, EM_SETCHARFORMAT, SCF_SELECTION, reinterpret_cast<LPARAM>(&format));
}

// ---- AboutHost ----

void AboutDialog::SetCaption(const std::string& text) { SetWindowTextW(window, WideFromUtf8(text).c_str()); }

void AboutDialog::SetItemText(int id, const std::string& text)
{
    const HWND item = GetDlgItem(window, id);
    // An id missing from the template is ignored.
    if (!item) return;
    SetWindowTextW(item, WideFromUtf8(text).c_str());
    // Link formatting is reapplied after every text change of a link field.
    if (IsLink(id)) MakeLink(item);
}

// Positions are within the work area, whose top-left corner is 0, 0 for the window logic.
void AboutDialog::MoveWindow(int x, int y) { MoveWithinWorkArea(window, x, y); }
// Sizes come from the work area, matching the coordinates MoveWindow uses.
int AboutDialog::ScreenWidth() const { return WorkAreaSize(window).cx; }
int AboutDialog::ScreenHeight() const { return WorkAreaSize(window).cy; }
int AboutDialog::WindowWidth() const { return WindowSize(window).cx; }
int AboutDialog::WindowHeight() const { return WindowSize(window).cy; }

void AboutDialog::FocusOk()
{
    // A last parameter of TRUE makes WM_NEXTDLGCTL treat the first parameter as the control's
    // handle, so the dialog moves focus and the default button together.
    SendMessageW(window, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(GetDlgItem(window, IDOK)), TRUE);
}
