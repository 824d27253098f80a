// Program directory, application name, configuration directories and the private temporary
// directory on a real file system.
#include "app/CKRTX_UpdateApp.h"
#include "platform/linux/LinuxDirectories.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Sets (or unsets, with nullopt) an environment variable for one scope.
class EnvOverride {
public:
    // Saves any old value before changing it, so the destructor can put it back; overrides nested
    // in inner scopes restore in reverse order.
    EnvOverride(const char* name, std::optional<std::string> value) : name(name)
    {
        if (const char* old = std::getenv(name)) previous = old;
        if (value) setenv(name, value->c_str(), 1);
        else unsetenv(name);
    }
    ~EnvOverride()
    {
        if (previous) setenv(name, previous->c_str(), 1);
        else unsetenv(name);
    }

private:
    // Only the pointer is kept, so the name must outlive the override; string literals do.
    const char* name;
    std::optional<std::string> previous;
};

TEST(ProgramDirectory, Cases)
{
    struct Case {
        std::string exePath;
        const char* argv0;
        std::string expected;
    };
    // The executable path wins over argv[0]; only when it is empty is argv[0] used. The result
    // keeps its trailing slash, and a bare program name or no name at all gives "", meaning the
    // current directory.
    const Case cases[] = {
        {"/opt/pellacore/bin/pellacore-update", "pellacore-update", "/opt/pellacore/bin/"},
        {"/opt/My Tools/pellacore-update", nullptr, "/opt/My Tools/"},   // a blank does not cut the path
        {"/pellacore-update", nullptr, "/"},
        {"", "/usr/local/bin/pellacore-update", "/usr/local/bin/"},      // no /proc: argv[0]
        {"", "build/bin/pellacore-update", "build/bin/"},
        {"", "./pellacore-update", "./"},
        {"", "pellacore-update", ""},                                    // bare name: current directory
        {"", "", ""},
        {"", nullptr, ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ProgramDirectoryOf(c.exePath, c.argv0), c.expected)
            << c.exePath << " | " << (c.argv0 ? c.argv0 : "(null)");

    // The running program: its directory holds this very test program, whatever argv[0] says.
    const std::string dir = ProgramDirectory("misleading/argv0");
    ASSERT_FALSE(dir.empty());
    EXPECT_EQ(dir.back(), '/');
    // The program directory holds the test binary itself, so this checks that the
    // "misleading/argv0" argument was ignored.
    EXPECT_TRUE(fs::is_regular_file(dir + "linux_directories_test"));
}

TEST(ApplicationName, IsTheProgramFilesBaseNameWithoutExtension)
{
    struct Case {
        std::string exePath;
        const char* argv0;
        std::string expected;
    };
    // Only the last path part loses its extension: "updater.bin" gives "updater", the dot in
    // "v1.2" is ignored, and a leading dot as in ".hidden" is kept. With no path and no argv[0]
    // the name falls back to "pellacore-update".
    const Case cases[] = {
        {"/opt/pellacore/bin/pellacore-update", "something-else", "pellacore-update"},
        {"/opt/pellacore/bin/updater.bin", nullptr, "updater"},
        {"", "/usr/bin/pellacore-update-cli", "pellacore-update-cli"},
        {"/opt/v1.2/pellacore-update", nullptr, "pellacore-update"},   // a dot in the directory only
        {"/opt/.hidden", nullptr, ".hidden"},
        {"", nullptr, "pellacore-update"},
    };
    for (const auto& c : cases) EXPECT_EQ(ApplicationNameOf(c.exePath, c.argv0), c.expected) << c.exePath;
    EXPECT_EQ(ApplicationName(nullptr), "linux_directories_test");
}

TEST(ConfigDirectories, FollowTheXdgVariables)
{
    // HOME is pinned so the $HOME/.config fallback has a known value.
    const EnvOverride home("HOME", "/home/tech");
    struct Case {
        std::optional<std::string> configHome;
        std::string expected;
    };
    // A trailing slash on XDG_CONFIG_HOME is not doubled; an unset, empty or relative value falls
    // back to $HOME/.config.
    const Case cases[] = {
        {"/srv/cfg", "/srv/cfg/Tolvenmark Systems/"},
        {"/srv/cfg/", "/srv/cfg/Tolvenmark Systems/"},
        {std::nullopt, "/home/tech/.config/Tolvenmark Systems/"},
        {"", "/home/tech/.config/Tolvenmark Systems/"},
        {"relative/cfg", "/home/tech/.config/Tolvenmark Systems/"},
    };
    for (const auto& c : cases) {
        // Declared inside the loop, so each case starts from the value that was there before the
        // test.
        const EnvOverride configHome("XDG_CONFIG_HOME", c.configHome);
        EXPECT_EQ(CompanyConfigDirectory(kCompanyName), c.expected) << c.configHome.value_or("(unset)");
    }

    struct DirsCase {
        std::optional<std::string> configDirs;
        std::vector<std::string> expected;
    };
    // XDG_CONFIG_DIRS is split on colons, and empty and relative entries are dropped:
    // "relative::/etc/xdg" keeps only /etc/xdg. An unset or empty variable gives /etc/xdg.
    const DirsCase dirsCases[] = {
        {std::nullopt, {"/etc/xdg/Tolvenmark Systems/"}},
        {"", {"/etc/xdg/Tolvenmark Systems/"}},
        {"/etc/site:/usr/share/cfg/", {"/etc/site/Tolvenmark Systems/", "/usr/share/cfg/Tolvenmark Systems/"}},
        {"relative::/etc/xdg", {"/etc/xdg/Tolvenmark Systems/"}},
    };
    for (const auto& c : dirsCases) {
        const EnvOverride configDirs("XDG_CONFIG_DIRS", c.configDirs);
        EXPECT_EQ(SystemCompanyConfigDirectories(kCompanyName), c.expected) << c.configDirs.value_or("(unset)");
    }
}

// lstat reports a symbolic link itself rather than its target; the 07777 mask drops the file-type
// bits and keeps the permission, setuid, setgid and sticky bits.
mode_t ModeOf(const std::string& path)
{
    struct stat info{};
    EXPECT_EQ(lstat(path.c_str(), &info), 0) << path;
    return info.st_mode & 07777;
}

TEST(PrivateTempDirectory, Cases)
{
    // One directory per effective user: uid 0 gives "pellacore-update-0".
    const std::string name = "pellacore-update-" + std::to_string(geteuid());
    struct Case {
        const char* what;
        std::function<void(const TempDir&)> prepare;   // puts something at <TMPDIR>/<name>
        std::string problemPart;                       // empty: usable
    };
    const Case cases[] = {
        {"missing: created private", [](const TempDir&) {}, ""},
        {"ours with 0755: made private",
         [&](const TempDir& t) {
             fs::create_directory(t.path / name);
             chmod(t.File(name).c_str(), 0755);
         },
         ""},
        {"a symbolic link to a directory: refused",
         [&](const TempDir& t) {
             fs::create_directory(t.path / "elsewhere");
             chmod(t.File("elsewhere").c_str(), 0755);
             fs::create_directory_symlink(t.path / "elsewhere", t.path / name);
         },
         "is a symbolic link"},
        {"a dangling symbolic link: refused",
         [&](const TempDir& t) { fs::create_symlink(t.path / "nowhere", t.path / name); },
         "is a symbolic link"},
        {"owned by another user: refused",
         [&](const TempDir& t) {
             fs::create_directory(t.path / name);
             chmod(t.File(name).c_str(), 0777);
             // Changing the owner to another user id needs root.
             ASSERT_EQ(chown(t.File(name).c_str(), 65534, 65534), 0) << "the tests run as root";
         },
         "belongs to user id 65534"},
        {"a plain file: refused", [&](const TempDir& t) { t.Write(name, "x"); }, "is not a directory"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const TempDir tmp;
        // TMPDIR ends in a slash here but not in the next test; both must give the same
        // single-slash path.
        const EnvOverride tmpdir("TMPDIR", tmp.path.string() + "/");
        c.prepare(tmp);
        // Preset to "stale" to show that the function clears both outputs when it has nothing to
        // say.
        std::string problem = "stale", notice = "stale";
        const std::string dir = PrivateTempDirectory(problem, notice);
        EXPECT_EQ(problem, "");
        if (c.problemPart.empty()) {
            EXPECT_EQ(dir, tmp.Dir() + name + "/");
            EXPECT_EQ(notice, "");
            // symlink_status does not follow links, so a link to a directory would fail this
            // check.
            EXPECT_TRUE(fs::is_directory(fs::symlink_status(tmp.path / name)));
            EXPECT_EQ(ModeOf(tmp.File(name)), 0700u);
            continue;
        }
        // Whatever stands in the way, the run gets a fresh directory of its own and is told why.
        EXPECT_EQ(dir.rfind(tmp.Dir() + name + "-", 0), 0u) << dir;
        ASSERT_TRUE(dir.ends_with("/")) << dir;
        struct stat made{};
        ASSERT_EQ(lstat(dir.c_str(), &made), 0) << dir;
        EXPECT_TRUE(S_ISDIR(made.st_mode));
        EXPECT_EQ(made.st_uid, geteuid());
        EXPECT_EQ(made.st_mode & 07777, 0700u);
        // The notice names the path that was refused, why, and which directory is used instead.
        EXPECT_NE(notice.find(tmp.Dir() + name + "/"), std::string::npos) << notice;
        EXPECT_NE(notice.find(c.problemPart), std::string::npos) << notice;
        EXPECT_NE(notice.find("This run uses the new private directory " + dir), std::string::npos) << notice;
    }
}

TEST(PrivateTempDirectory, RefusedLinkLeavesItsTargetAlone)
{
    const TempDir tmp;
    const EnvOverride tmpdir("TMPDIR", tmp.path.string());
    const std::string name = "pellacore-update-" + std::to_string(geteuid());
    fs::create_directory(tmp.path / "victim");
    chmod(tmp.File("victim").c_str(), 0755);
    fs::create_directory_symlink(tmp.path / "victim", tmp.path / name);

    std::string problem, notice;
    const std::string dir = PrivateTempDirectory(problem, notice);
    EXPECT_NE(notice.find("is a symbolic link"), std::string::npos) << notice;
    EXPECT_NE(dir, tmp.Dir() + name + "/");
    // The link's target keeps its mode and stays empty, so neither a chmod nor any file was
    // applied through the link.
    EXPECT_EQ(ModeOf(tmp.File("victim")), 0755u);
    EXPECT_TRUE(fs::is_empty(tmp.path / "victim"));
}

TEST(PrivateTempDirectory, UnmakeableDirectoryIsReported)
{
    const TempDir tmp;
    // The parent of the directory does not exist and is not created.
    const EnvOverride tmpdir("TMPDIR", tmp.File("no/such/parent"));
    std::string problem, notice;
    const std::string dir = PrivateTempDirectory(problem, notice);
    // Even on failure the intended path is returned, and the reason goes to problem.
    EXPECT_EQ(dir, tmp.File("no/such/parent") + "/pellacore-update-" + std::to_string(geteuid()) + "/");
    EXPECT_NE(problem.find("could not be created"), std::string::npos) << problem;
    EXPECT_NE(problem.find("No other directory could be made"), std::string::npos) << problem;
}

TEST(PrivateTempDirectory, WithoutAnAbsoluteTmpdirUsesTmp)
{
    // Unset, empty and relative TMPDIR values are each replaced by /tmp; this uses the overload
    // without a notice.
    for (std::optional<std::string> value : {std::optional<std::string>{}, std::optional<std::string>{""},
                                             std::optional<std::string>{"relative"}}) {
        const EnvOverride tmpdir("TMPDIR", value);
        std::string problem;
        EXPECT_EQ(PrivateTempDirectory(problem), "/tmp/pellacore-update-" + std::to_string(geteuid()) + "/");
    }
}

}  // namespace
