#pragma once
#include "platform/Platform.h"
#include "platform/linux/LinuxFileSystem.h"
#include "platform/linux/LinuxSerialDriver.h"
#include "platform/linux/LinuxSerialPortList.h"
#include "platform/linux/LinuxSettingsStore.h"
#include "platform/linux/LinuxShell.h"
#include "platform/linux/LinuxTickClock.h"
#include "platform/linux/X11WindowSystem.h"

#include <string>

// The machine on Linux for one application: owns every implementation and hands them out together.
// The port list numbers the ports from the maker's configuration files; the serial driver opens the
// device behind each number; the settings live in the application's INI file; other programs'
// windows are those of $DISPLAY (none without a display), connected to when first needed. Making it
// reads no port and opens nothing.
class LinuxPlatform {
public:
    // company names the maker's configuration directories (port list, settings); applicationName
    // the settings file in them.
    LinuxPlatform(const std::string& company, const std::string& applicationName);
    LinuxPlatform(const LinuxPlatform&) = delete;
    LinuxPlatform& operator=(const LinuxPlatform&) = delete;

    Platform& Get() { return platform; }

private:
    LinuxTickClock clock;
    LinuxSerialPortList ports;
    LinuxSerialDriver serial;
    LinuxSettingsStore settings;
    LinuxFileSystem files;
    X11WindowSystem windows;
    LinuxShell shell;
    Platform platform;
};
