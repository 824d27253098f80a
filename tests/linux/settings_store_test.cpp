// The settings store on real INI files under a temporary XDG_CONFIG_HOME.
#include "app/CKRTX_UpdateApp.h"
#include "platform/linux/LinuxSettingsStore.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>

namespace {

std::string ReadAll(const std::string& path)
{
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

TEST(SettingsStore, ReadsWhatTheFileHolds)
{
    struct Case {
        const char* fileText;            // nullptr: no file at all
        std::optional<int32_t> read;     // ReadInt("Settings", "ComPort")
        int32_t profile;                 // GetProfileInt("Settings", "ComPort", -1)
    };
    const Case cases[] = {
        {nullptr, std::nullopt, -1},
        {"", std::nullopt, -1},
        {"[Settings]\nComPort=3\n", 3, 3},
        {"[Settings]\nComPort=-1\n", -1, -1},             // a stored -1: no remembered port
        {"[Settings]\nComPort=2147483647\n", 2147483647, 2147483647},
        {"[Settings]\nComPort=abc\n", std::nullopt, -1},   // unreadable values give the default
        {"[Settings]\nComPort=3x\n", std::nullopt, -1},
        {"[Settings]\nComPort=\n", std::nullopt, -1},
        {"[Settings]\nComPort=4294967295\n", std::nullopt, -1},
        {"[Settings]\nComPort=3, 4\n", std::nullopt, -1},
        {"[Settings]\nComPort=0x10\n", std::nullopt, -1},
        {"[Settings]\nOther=3\n", std::nullopt, -1},
        {"[Elsewhere]\nComPort=3\n", std::nullopt, -1},
        {"[Settings]\nComPort=5\n[Settings]\nComPort=6\n", 6, 6},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fileText ? c.fileText : "(no file)");
        const TempDir dir;
        if (c.fileText) dir.Write("app.conf", c.fileText);
        LinuxSettingsStore store(dir.File("app.conf"));
        EXPECT_EQ(store.ReadInt("Settings", "ComPort"), c.read);
        CKRTX_UpdateApp app("app", store);
        EXPECT_EQ(app.GetProfileInt("Settings", "ComPort", -1), c.profile);
    }
}

TEST(SettingsStore, WritesIntoAFreshConfigDirectoryAndReadsBack)
{
    const TempDir dir;
    const std::string configHome = dir.File("config");   // does not exist yet
    const char* old = std::getenv("XDG_CONFIG_HOME");
    const std::string saved = old ? old : "";
    setenv("XDG_CONFIG_HOME", configHome.c_str(), 1);
    const std::string path = SettingsFilePath("pellacore-update");
    if (old) setenv("XDG_CONFIG_HOME", saved.c_str(), 1);
    else unsetenv("XDG_CONFIG_HOME");
    EXPECT_EQ(path, configHome + "/Tolvenmark Systems/pellacore-update.conf");

    {
        LinuxSettingsStore store(path);
        EXPECT_TRUE(store.WriteInt("Settings", "ComPort", 7));
    }
    LinuxSettingsStore again(path);
    EXPECT_EQ(again.ReadInt("Settings", "ComPort"), 7);
    const std::string text = ReadAll(path);
    EXPECT_NE(text.find("[Settings]\nComPort=7\n"), std::string::npos) << text;

    // A second write replaces the value and keeps what else the file holds.
    dir.Write("config/Tolvenmark Systems/pellacore-update.conf", "[Other]\nKept=yes\n[Settings]\nComPort=7\n");
    EXPECT_TRUE(again.WriteInt("Settings", "ComPort", 12));
    EXPECT_EQ(LinuxSettingsStore(path).ReadInt("Settings", "ComPort"), 12);
    EXPECT_NE(ReadAll(path).find("Kept=yes"), std::string::npos);
}

TEST(SettingsStore, WriteReportsAFileThatCannotBeMade)
{
    const TempDir dir;
    dir.Write("plain-file", "");
    LinuxSettingsStore store(dir.File("plain-file") + "/app.conf");   // a file stands where the directory must be
    EXPECT_FALSE(store.WriteInt("Settings", "ComPort", 3));
}

}  // namespace
