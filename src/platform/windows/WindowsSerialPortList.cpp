/*
 * Reads the system's list of installed serial ports from the registry and describes single ports
 * from it. Open opens the SERIALCOMM key and empties the map; each ReadValue call then reads one
 * value by index and records its port name, upper-cased, against its device object; Close releases
 * the key but keeps the map. Describe works only from that map, so it knows just the ports whose
 * values were read since the last Open, and adds the Ports class friendly name by walking the
 * present devices anew on each call.
 */
#include "platform/windows/WindowsSerialPortList.h"

#include "platform/TextCompare.h"
#include "platform/windows/WindowsText.h"

#include <windows.h>
#include <initguid.h>
#include <devguid.h>
#include <setupapi.h>

#include <vector>

namespace {
constexpr const wchar_t* kSerialCommKey = L"HARDWARE\\DEVICEMAP\\SERIALCOMM";

// Only ASCII letters change, so a registry name such as "com3" becomes the same key as the "COM3"
// that Describe builds; every other byte is kept as it is.
std::string UpperAscii(std::string text)
{
    for (char& c : text)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return text;
}

// The friendly name the Ports class gives the device whose "PortName" is portName; empty when the
// system has none (wine keeps no such class).
std::string FriendlyPortName(const std::string& portName)
{
    // The loop ends at the first present device whose PortName matches and whose friendly name
    // could be read; a match without a readable friendly name lets the search go on.
    const HDEVINFO devices = SetupDiGetClassDevsW(&GUID_DEVCLASS_PORTS, nullptr, nullptr, DIGCF_PRESENT);
    if (devices == INVALID_HANDLE_VALUE) return {};
    std::string friendly;
    SP_DEVINFO_DATA device{};
    device.cbSize = sizeof device;
    for (DWORD i = 0; friendly.empty() && SetupDiEnumDeviceInfo(devices, i, &device); ++i) {
        const HKEY key = SetupDiOpenDevRegKey(devices, &device, DICS_FLAG_GLOBAL, 0, DIREG_DEV, KEY_QUERY_VALUE);
        if (key == INVALID_HANDLE_VALUE) continue;
        wchar_t name[64] = {};
        // The size in bytes leaves out the last character, so the zeroed array stays terminated
        // even when the value fills the rest: 64 characters give 126 bytes.
        DWORD size = sizeof name - sizeof(wchar_t);
        DWORD type = 0;
        const bool named = RegQueryValueExW(key, L"PortName", nullptr, &type, reinterpret_cast<BYTE*>(name), &size) ==
                               ERROR_SUCCESS && type == REG_SZ;
        RegCloseKey(key);
        if (!named || !EqualIgnoringCase(Utf8FromWide(name), portName)) continue;
        wchar_t text[256] = {};
        if (SetupDiGetDeviceRegistryPropertyW(devices, &device, SPDRP_FRIENDLYNAME, nullptr,
                                              reinterpret_cast<BYTE*>(text), sizeof text - sizeof(wchar_t), nullptr))
            friendly = Utf8FromWide(text);
    }
    // Reached on every path once the list was made, so the device list is always freed.
    SetupDiDestroyDeviceInfoList(devices);
    return friendly;
}
}  // namespace

WindowsSerialPortList::~WindowsSerialPortList()
{
    Close();
}

bool WindowsSerialPortList::Open()
{
    // Closing first keeps a second Open from leaking the earlier key; clearing the map drops
    // values of the earlier listing.
    Close();
    deviceObjects.clear();
    HKEY opened = nullptr;
    // On failure key stays null, so ReadValue returns ERROR_INVALID_HANDLE until an Open succeeds.
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, kSerialCommKey, 0, KEY_QUERY_VALUE, &opened) != ERROR_SUCCESS) return false;
    key = opened;
    return true;
}

int WindowsSerialPortList::ReadValue(int index, std::string& name, std::string& data, size_t nameCapacity,
                                     size_t dataCapacity)
{
    if (!key) return ERROR_INVALID_HANDLE;
    // Each buffer has one character more than is offered to RegEnumValueW, left zero as a
    // terminator; the name is offered in characters and the data in bytes, so a dataCapacity of 16
    // offers 32 bytes.
    std::vector<wchar_t> nameBuffer(nameCapacity + 1, L'\0');
    std::vector<wchar_t> dataBuffer(dataCapacity + 1, L'\0');
    DWORD nameLength = static_cast<DWORD>(nameCapacity);
    DWORD dataBytes = static_cast<DWORD>(dataCapacity * sizeof(wchar_t));
    const LSTATUS status = RegEnumValueW(static_cast<HKEY>(key), static_cast<DWORD>(index), nameBuffer.data(),
                                         &nameLength, nullptr, nullptr, reinterpret_cast<BYTE*>(dataBuffer.data()),
                                         &dataBytes);
    if (status != ERROR_SUCCESS) return static_cast<int>(status);
    // After the call nameLength counts the characters written without the terminator.
    name = Utf8FromWide(std::wstring(nameBuffer.data(), nameLength));
    // The data need not end in a terminator; the spare character of the buffer holds one.
    data = Utf8FromWide(dataBuffer.data());
    // A later value with the same upper-cased port name replaces the device object of an earlier
    // one.
    deviceObjects[UpperAscii(data)] = name;
    return ERROR_SUCCESS;
}

void WindowsSerialPortList::Close()
{
    // Safe to call again: the key is closed only while set and then cleared.
    if (key) RegCloseKey(static_cast<HKEY>(key));
    key = nullptr;
}

std::string WindowsSerialPortList::Describe(int port)
{
    const std::string portName = "COM" + std::to_string(port);
    const auto found = deviceObjects.find(portName);
    if (found == deviceObjects.end()) return {};
    const std::string friendly = FriendlyPortName(portName);
    return friendly.empty() ? found->second : found->second + " \u2014 " + friendly;
}
