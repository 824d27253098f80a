#pragma once
#include "platform/Platform.h"
#include "platform/windows/Win32WindowSystem.h"
#include "platform/windows/WindowsFileSystem.h"
#include "platform/windows/WindowsSerialDriver.h"
#include "platform/windows/WindowsSerialPortList.h"
#include "platform/windows/WindowsSettingsStore.h"
#include "platform/windows/WindowsShell.h"
#include "platform/windows/WindowsTickClock.h"

#include <string>

// The machine on Windows for one application: the registry's port list and the application's
// profile under HKEY_CURRENT_USER\Software\<company>\<applicationName>, the COM ports, the tick
// counter, files with share mode 0, the desktop's windows and the shell. Making it opens nothing.
class WindowsPlatform {
public:
    WindowsPlatform(const std::string& company, const std::string& applicationName);
    WindowsPlatform(const WindowsPlatform&) = delete;
    WindowsPlatform& operator=(const WindowsPlatform&) = delete;

    Platform& Get() { return platform; }

private:
    WindowsTickClock clock;
    WindowsSerialPortList ports;
    WindowsSerialDriver serial;
    WindowsSettingsStore settings;
    WindowsFileSystem files;
    Win32WindowSystem windows;
    WindowsShell shell;
    Platform platform;
};
