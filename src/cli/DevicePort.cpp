/*
 * Matches a device path from the command line to an offered port, and tells whether two paths name
 * one device. Where the port list gives a port's device path, both are resolved through every link
 * and compared; where it gives none, a COM<n> name is matched by its number.
 */
#include "cli/DevicePort.h"

#include "cli/CliOptions.h"

#include <algorithm>
#include <filesystem>
#include <optional>
#include <sys/stat.h>

namespace {
constexpr const char* kDeviceNamespace = "\\\\.\\";

// The path with every link resolved; nothing when it does not exist. The text is UTF-8 on every
// system (the Windows program converts its arguments).
std::optional<std::filesystem::path> Resolved(const std::string& path)
{
    if (path.empty()) return std::nullopt;
    std::error_code failed;
    std::filesystem::path resolved = std::filesystem::canonical(std::u8string(path.begin(), path.end()), failed);
    if (failed) return std::nullopt;
    return resolved;
}
}  // namespace

int OfferedPortOfDevice(const std::string& path, const std::vector<int>& offered,
                        const DevicePathOfPort& devicePathOf)
{
    // "\\.\COM5" and "com5" both come to port 5 through ParsePortValue.
    const std::string name = path.rfind(kDeviceNamespace, 0) == 0 ? path.substr(4) : path;
    const bool comName = name.size() > 3 && (name[0] == 'C' || name[0] == 'c') &&
                         (name[1] == 'O' || name[1] == 'o') && (name[2] == 'M' || name[2] == 'm');
    const std::optional<int> named = comName ? ParsePortValue(name) : std::nullopt;
    const std::optional<std::filesystem::path> device = Resolved(path);
    for (const int port : offered) {
        const std::string listed = devicePathOf ? devicePathOf(port) : std::string();
        // A path that does not exist resolves to nothing and matches no listed device.
        if (listed.empty() ? named == port : device && Resolved(listed) == device) return port;
    }
    return -1;
}

std::optional<DeviceIdentity> IdentityOfDevice(const std::string& path)
{
    struct stat info {};
    if (path.empty() || stat(path.c_str(), &info) != 0) return std::nullopt;
    // stat follows links, so a by-id link and its node give the same device number.
    if (S_ISCHR(info.st_mode)) return DeviceIdentity{true, static_cast<uint64_t>(info.st_rdev), 0};
    return DeviceIdentity{false, static_cast<uint64_t>(info.st_dev), static_cast<uint64_t>(info.st_ino)};
}
