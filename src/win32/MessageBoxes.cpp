#include "win32/MessageBoxes.h"

#include "platform/windows/WindowsText.h"

#include <commctrl.h>

namespace {

constexpr const wchar_t* kShowDetails = L"Show Details...";
constexpr const wchar_t* kHideDetails = L"Hide Details...";

UINT BoxIcon(MessageIcon icon)
{
    switch (icon) {
    case MessageIcon::Exclamation: return MB_ICONEXCLAMATION;
    case MessageIcon::Information: return MB_ICONINFORMATION;
    case MessageIcon::None: break;
    }
    return 0;
}

PCWSTR TaskDialogIcon(MessageIcon icon)
{
    switch (icon) {
    case MessageIcon::Exclamation: return TD_WARNING_ICON;
    case MessageIcon::Information: return TD_INFORMATION_ICON;
    case MessageIcon::None: break;
    }
    return nullptr;
}

using TaskDialogIndirectCall = HRESULT(WINAPI*)(const TASKDIALOGCONFIG*, int*, int*, BOOL*);

// TaskDialogIndirect of the common controls 6 the manifest asks for; null where the loaded common
// controls have none (an older system), so the program still starts there.
TaskDialogIndirectCall FindTaskDialogIndirect()
{
    const HMODULE controls = GetModuleHandleW(L"comctl32.dll");
    if (!controls) return nullptr;
    return reinterpret_cast<TaskDialogIndirectCall>(
        reinterpret_cast<void (*)()>(GetProcAddress(controls, "TaskDialogIndirect")));
}

void PlainBox(HWND owner, const std::string& text, const std::string& title, MessageIcon icon)
{
    MessageBoxW(owner, WideFromUtf8(text).c_str(), WideFromUtf8(title).c_str(), MB_OK | BoxIcon(icon));
}

}  // namespace

void ShowMessageBoxOn(HWND owner, const Message& message, const std::string& details)
{
    if (details.empty()) {
        PlainBox(owner, message.text, message.title, message.icon);
        return;
    }
    static const TaskDialogIndirectCall taskDialogIndirect = FindTaskDialogIndirect();
    const std::wstring text = WideFromUtf8(message.text);
    const std::wstring title = WideFromUtf8(message.title);
    const std::wstring expanded = WideFromUtf8(details);
    TASKDIALOGCONFIG config{};
    config.cbSize = sizeof config;
    config.hwndParent = owner;
    // Escape and the close box end it as they end a message box with one OK button.
    config.dwFlags = TDF_ALLOW_DIALOG_CANCELLATION;
    config.dwCommonButtons = TDCBF_OK_BUTTON;
    config.pszWindowTitle = title.c_str();
    config.pszMainIcon = TaskDialogIcon(message.icon);
    config.pszContent = text.c_str();
    config.pszExpandedInformation = expanded.c_str();
    config.pszCollapsedControlText = kShowDetails;
    config.pszExpandedControlText = kHideDetails;
    if (taskDialogIndirect && SUCCEEDED(taskDialogIndirect(&config, nullptr, nullptr, nullptr))) return;
    // No task dialog could be shown: the details go after the text, so nothing is lost.
    PlainBox(owner, message.text + "\n\n" + details, message.title, message.icon);
}
