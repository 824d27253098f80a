/*
 * Builds the Linux implementations for one application and bundles them into one Platform value.
 */
#include "platform/linux/LinuxPlatform.h"

#include "platform/linux/LinuxDirectories.h"

// Members start in declaration order, so ports exists before serial, whose lambda looks up device
// paths in it at each open.
LinuxPlatform::LinuxPlatform(const std::string& company, const std::string& applicationName)
    : ports(CompanyConfigDirectory(company), SystemCompanyConfigDirectories(company)),
      serial([this](int port) { return ports.DevicePath(port); }),
      settings(SettingsFilePath(company, applicationName)),
      platform{clock, serial, ports, settings, files, windows, shell}
{
}
