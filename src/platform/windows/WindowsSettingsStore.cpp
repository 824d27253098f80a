/*
 * Keeps integer settings per user in the registry, each section a key below the application's key.
 * ReadInt only opens an existing key and treats any failure or wrong type as no value; WriteInt
 * creates the key and reports a failure with its full path.
 */
#include "platform/windows/WindowsSettingsStore.h"

#include "platform/windows/WindowsText.h"

#include <windows.h>

WindowsSettingsStore::WindowsSettingsStore(const std::string& company, const std::string& applicationName)
    : applicationKey("Software\\" + company + "\\" + applicationName)
{
}

std::string WindowsSettingsStore::SectionKey(const std::string& section) const
{
    return applicationKey + "\\" + section;
}

std::optional<int32_t> WindowsSettingsStore::ReadInt(const std::string& section, const std::string& entry)
{
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, WideFromUtf8(SectionKey(section)).c_str(), 0, KEY_QUERY_VALUE, &key) !=
        ERROR_SUCCESS)
        return std::nullopt;
    DWORD type = 0;
    DWORD value = 0;
    DWORD size = sizeof value;
    const LSTATUS status =
        RegQueryValueExW(key, WideFromUtf8(entry).c_str(), nullptr, &type, reinterpret_cast<BYTE*>(&value), &size);
    RegCloseKey(key);
    // Anything but a double word is as good as absent: the default applies.
    if (status != ERROR_SUCCESS || type != REG_DWORD || size != sizeof value) return std::nullopt;
    // The stored double word is taken back as signed, so 0xFFFFFFFF reads as -1.
    return static_cast<int32_t>(value);
}

bool WindowsSettingsStore::WriteInt(const std::string& section, const std::string& entry, int32_t value,
                                    SystemError& error)
{
    // The full path names the key in the reason and hint; the call itself works relative to
    // HKEY_CURRENT_USER.
    const std::string where = "HKEY_CURRENT_USER\\" + SectionKey(section);
    HKEY key = nullptr;
    LSTATUS status = RegCreateKeyExW(HKEY_CURRENT_USER, WideFromUtf8(SectionKey(section)).c_str(), 0, nullptr, 0,
                                     KEY_SET_VALUE, nullptr, &key, nullptr);
    if (status == ERROR_SUCCESS) {
        // Mirrors ReadInt: -1 is stored as 0xFFFFFFFF.
        const DWORD data = static_cast<DWORD>(value);
        status = RegSetValueExW(key, WideFromUtf8(entry).c_str(), 0, REG_DWORD, reinterpret_cast<const BYTE*>(&data),
                                sizeof data);
        RegCloseKey(key);
    }
    if (status == ERROR_SUCCESS) return true;
    // status holds the failure of whichever step failed, creating the key or setting the value.
    error = SystemErrorOf(static_cast<unsigned long>(status), where + "\\" + entry);
    error.reason = "Cannot write the setting: " + error.reason;
    // A hint is given only for a denied access; other failures carry the system's text alone.
    if (status == ERROR_ACCESS_DENIED) error.hint = "Check that you may write " + where + " in the registry.";
    return false;
}
