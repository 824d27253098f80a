/*
 * Passes a target to the shell's "open" verb and reports only whether a program was started.
 */
#include "platform/windows/WindowsShell.h"

#include "platform/windows/WindowsText.h"

#include <windows.h>
#include <shellapi.h>

bool WindowsShell::Open(const std::string& target)
{
    const HINSTANCE result = ShellExecuteW(nullptr, L"open", WideFromUtf8(target).c_str(), nullptr, nullptr, SW_SHOWNORMAL);
    // Values above 32 mean the program was started.
    return reinterpret_cast<INT_PTR>(result) > 32;
}
