// Which offered port a device path is: by the resolved path where the port list knows each port's
// device, by the COM name where the system names its ports itself.
#include "cli/DevicePort.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace {

TEST(DevicePort, WindowsNamesAreThePortOfTheSameNumberWhenItIsOffered)
{
    const std::vector<int> offered{3, 5, 12};
    const struct {
        const char* path;
        int port;
    } cases[] = {
        {"COM5", 5}, {"com5", 5}, {"\\\\.\\COM5", 5}, {"\\\\.\\com12", 12}, {"COM005", 5},
        {"COM7", -1},           // not offered
        {"\\\\.\\COM7", -1},
        {"COM5 ", -1}, {"COM", -1}, {"COM0", -1}, {"LPT1", -1}, {"\\\\?\\COM5", -1}, {"/dev/ttyUSB0", -1}, {"", -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(OfferedPortOfDevice(c.path, offered, {}), c.port);
    }
}

TEST(DevicePort, APathIsThePortWhoseDeviceResolvesToTheSameFile)
{
    TempDir dev;
    dev.Write("ttyUSB0", "");
    dev.Write("ttyUSB1", "");
    std::error_code linked;
    std::filesystem::create_directories(dev.path / "by-id");
    std::filesystem::create_symlink("../ttyUSB0", dev.path / "by-id" / "usb-FTDI-if00", linked);
    if (linked) GTEST_SKIP() << "no symbolic links here: " << linked.message();

    // COM3 is listed by its stable link, COM4 by its node, COM9 by a path that does not exist.
    const auto devicePathOf = [&dev](int port) {
        switch (port) {
        case 3: return (dev.path / "by-id" / "usb-FTDI-if00").string();
        case 4: return dev.File("ttyUSB1");
        case 9: return dev.File("ttyUSB9");
        default: return std::string();
        }
    };
    const struct {
        std::string path;
        std::vector<int> offered;
        int port;
    } cases[] = {
        {dev.File("ttyUSB0"), {3, 4, 9}, 3},                          // the node behind COM3's link
        {(dev.path / "by-id" / "usb-FTDI-if00").string(), {3, 4}, 3},   // the link itself
        {(dev.path / "by-id" / ".." / "ttyUSB1").string(), {3, 4}, 4},  // a path spelled otherwise
        {dev.File("ttyUSB1"), {3}, -1},                                // COM4 is not offered
        {dev.File("ttyUSB9"), {9}, -1},                                // neither exists
        {"COM3", {3, 4}, -1},                                          // a name is no path here
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(OfferedPortOfDevice(c.path, c.offered, devicePathOf), c.port);
    }
}

}  // namespace
