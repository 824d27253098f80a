#pragma once
// What the window tests put into the prefix's registry, and take out again: values of their own in
// the system's list of serial ports, and the updater's settings.
#include <windows.h>

#include <string>

namespace window_test {

// A value of HKEY_LOCAL_MACHINE\HARDWARE\DEVICEMAP\SERIALCOMM for as long as the object lives: the
// port COM<port> of a device object named name.
class SerialCommValue {
public:
    SerialCommValue(const std::wstring& name, int port) : name(name)
    {
        // HARDWARE lives in memory only, so SERIALCOMM must be volatile when this makes it.
        if (RegCreateKeyExW(HKEY_LOCAL_MACHINE, L"HARDWARE\\DEVICEMAP\\SERIALCOMM", 0, nullptr, REG_OPTION_VOLATILE,
                            KEY_SET_VALUE, nullptr, &key, nullptr) != ERROR_SUCCESS) {
            key = nullptr;
            return;
        }
        const std::wstring data = L"COM" + std::to_wstring(port);
        added = RegSetValueExW(key, name.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(data.c_str()),
                               static_cast<DWORD>((data.size() + 1) * sizeof(wchar_t))) == ERROR_SUCCESS;
    }
    ~SerialCommValue()
    {
        if (!key) return;
        RegDeleteValueW(key, name.c_str());
        RegCloseKey(key);
    }
    SerialCommValue(const SerialCommValue&) = delete;
    SerialCommValue& operator=(const SerialCommValue&) = delete;

    bool Added() const { return added; }

private:
    std::wstring name;
    HKEY key = nullptr;
    bool added = false;
};

// HKEY_CURRENT_USER\Software\Tolvenmark Systems\<application>: the settings of one application.
inline std::wstring SettingsKey(const std::wstring& application)
{
    return L"Software\\Tolvenmark Systems\\" + application;
}

inline void DeleteSettings(const std::wstring& application)
{
    RegDeleteTreeW(HKEY_CURRENT_USER, SettingsKey(application).c_str());
}

// "Settings"/"ComPort" of the application: true with the value when it is a double word.
inline bool ReadComPort(const std::wstring& application, DWORD& value)
{
    DWORD size = sizeof value;
    return RegGetValueW(HKEY_CURRENT_USER, (SettingsKey(application) + L"\\Settings").c_str(), L"ComPort",
                        RRF_RT_REG_DWORD, nullptr, &value, &size) == ERROR_SUCCESS;
}

}  // namespace window_test
