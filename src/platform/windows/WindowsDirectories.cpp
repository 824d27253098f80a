/*
 * Derives the program's directory and name from its module path, finds the user's temporary
 * directory, and deletes leftover files from a directory. ModulePath feeds both ProgramDirectory
 * and ApplicationName, and each falls back to argv0 when the module path cannot be had. Path
 * splitting treats both backslash and slash as separators.
 */
#include "platform/windows/WindowsDirectories.h"

#include "platform/windows/WindowsText.h"

#include <windows.h>

#include <algorithm>

namespace {
// GetTempPathW and GetLongPathNameW are asked with a buffer of this many characters.
constexpr DWORD kPathCapacity = 260;
constexpr const char* kTempFallback = "C:\\";

std::string ModulePath()
{
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        // GetModuleFileNameW truncates a path that does not fit and then returns the full buffer
        // size, so only a length below the size is known to be whole; otherwise the buffer doubles
        // and the call is repeated.
        const DWORD length = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
        if (length == 0) return {};
        if (length < path.size()) {
            path.resize(length);
            return Utf8FromWide(path);
        }
        path.resize(path.size() * 2);
    }
}
}  // namespace

bool IsPathSeparator(char c)
{
    return c == '\\' || c == '/';
}

std::string WithTrailingSeparator(const std::string& directory)
{
    return !directory.empty() && IsPathSeparator(directory.back()) ? directory : directory + "\\";
}

std::string DirectoryOfPath(const std::string& path)
{
    const auto separator = std::find_if(path.rbegin(), path.rend(), IsPathSeparator);
    // separator.base() points just past the last separator, so "C:\a\b.exe" gives "C:\a\"; with no
    // separator the reverse iterator is rend, base() is begin, and the result is empty.
    return std::string(path.begin(), separator.base());
}

std::string BaseNameOfPath(const std::string& path)
{
    std::string name = path.substr(DirectoryOfPath(path).size());
    const auto dot = name.rfind('.');
    // dot > 0 keeps a name whose only dot is its first character, such as ".profile", whole;
    // "tool.v2.exe" becomes "tool.v2".
    if (dot != std::string::npos && dot > 0) name.erase(dot);
    return name;
}

std::string ProgramDirectory(const char* argv0)
{
    const std::string module = ModulePath();
    return DirectoryOfPath(module.empty() && argv0 ? std::string(argv0) : module);
}

std::string ApplicationName(const char* argv0)
{
    const std::string module = ModulePath();
    return BaseNameOfPath(module.empty() && argv0 ? std::string(argv0) : module);
}

std::string PrivateTempDirectory(std::string& problem)
{
    problem.clear();
    wchar_t temp[kPathCapacity] = {};
    wchar_t longForm[kPathCapacity] = {};
    GetTempPathW(kPathCapacity, temp);
    const DWORD length = GetLongPathNameW(temp, longForm, kPathCapacity);
    // A long form that did not fit the buffer counts as a failed conversion.
    if (length == 0 || length >= kPathCapacity) return kTempFallback;
    return WithTrailingSeparator(Utf8FromWide(longForm));
}

std::string PrivateTempDirectory(std::string& problem, std::string& notice)
{
    // The user's own temporary directory is not shared with other users.
    notice.clear();
    return PrivateTempDirectory(problem);
}

void RemoveAbandonedFiles(const std::string& directory, const std::string& prefix, const std::string& suffix)
{
    // A file a running update holds is open without sharing, so its removal fails and it stays.
    const std::wstring dir = WideFromUtf8(WithTrailingSeparator(directory));
    WIN32_FIND_DATAW found{};
    const HANDLE search = FindFirstFileW((dir + WideFromUtf8(prefix + "*" + suffix)).c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) return;
    do {
        // Directories and reparse points matched by the pattern are left alone; a DeleteFileW that
        // fails is ignored and the search goes on to the next match.
        if ((found.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) == 0)
            DeleteFileW((dir + found.cFileName).c_str());
    } while (FindNextFileW(search, &found));
    FindClose(search);
}
