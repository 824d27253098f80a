#include "platform/linux/LinuxPlatform.h"

#include "platform/linux/LinuxDirectories.h"

LinuxPlatform::LinuxPlatform(const std::string& applicationName)
    : ports(CompanyConfigDirectory(), SystemCompanyConfigDirectories()),
      serial([this](int port) { return ports.DevicePath(port); }),
      settings(SettingsFilePath(applicationName)),
      platform{clock, serial, ports, settings, files, windows, shell}
{
}
