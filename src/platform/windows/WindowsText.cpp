/*
 * Converts text between UTF-8 and UTF-16 for the W functions, and builds on that the process's
 * arguments and error texts.
 */
#include "platform/windows/WindowsText.h"

#include <windows.h>
#include <shellapi.h>

std::wstring WideFromUtf8(const std::string& text)
{
    // An empty input returns early, since a conversion of zero characters fails and would give no
    // length.
    if (text.empty()) return {};
    const int size = static_cast<int>(text.size());
    // The first call only measures; the explicit length means no terminator is counted or written,
    // so the string holds exactly the converted characters.
    const int length = MultiByteToWideChar(CP_UTF8, 0, text.data(), size, nullptr, 0);
    std::wstring wide(static_cast<size_t>(length), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text.data(), size, wide.data(), length);
    return wide;
}

std::string Utf8FromWide(const std::wstring& text)
{
    if (text.empty()) return {};
    const int size = static_cast<int>(text.size());
    const int length = WideCharToMultiByte(CP_UTF8, 0, text.data(), size, nullptr, 0, nullptr, nullptr);
    std::string narrow(static_cast<size_t>(length), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), size, narrow.data(), length, nullptr, nullptr);
    return narrow;
}

std::string Utf8FromWide(const wchar_t* text)
{
    // A null pointer gives an empty text instead of building a string from it.
    return text ? Utf8FromWide(std::wstring(text)) : std::string();
}

std::vector<std::string> CommandLineArguments()
{
    std::vector<std::string> arguments;
    int count = 0;
    wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &count);
    if (!wide) return arguments;
    for (int i = 0; i < count; ++i) arguments.push_back(Utf8FromWide(wide[i]));
    // The argument array is one allocation that the caller must free with LocalFree, after its
    // texts are copied.
    LocalFree(wide);
    return arguments;
}

std::string SystemMessage(unsigned long code)
{
    wchar_t* buffer = nullptr;
    const DWORD length = FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code,
        0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
    // The buffer is allocated by FormatMessageW itself and freed here whether or not any text came
    // back.
    std::wstring text = length > 0 && buffer ? std::wstring(buffer, length) : std::wstring();
    if (buffer) LocalFree(buffer);
    // Drops every trailing line break, space and full stop, so a message ending in ".\r\n" ends at
    // its last word.
    while (!text.empty() && (text.back() == L'\n' || text.back() == L'\r' || text.back() == L' ' || text.back() == L'.'))
        text.pop_back();
    return text.empty() ? "Error " + std::to_string(code) : Utf8FromWide(text);
}

SystemError SystemErrorOf(unsigned long code, const std::string& what)
{
    SystemError error;
    error.code = static_cast<int>(code);
    error.reason = SystemMessage(code) + " (" + what + ")";
    return error;
}
