// The settings store on real INI files under a temporary XDG_CONFIG_HOME.
#include "app/CKRTX_UpdateApp.h"
#include "platform/linux/LinuxSettingsStore.h"
#include "tests/linux/ChildRun.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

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
        int32_t profile;                 // ReadProfileInt("Settings", "ComPort", -1)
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
        EXPECT_EQ(app.ReadProfileInt("Settings", "ComPort", -1), c.profile);
    }
}

TEST(SettingsStore, WritesIntoAFreshConfigDirectoryAndReadsBack)
{
    const TempDir dir;
    const std::string configHome = dir.File("config");   // does not exist yet
    const char* old = std::getenv("XDG_CONFIG_HOME");
    const std::string saved = old ? old : "";
    setenv("XDG_CONFIG_HOME", configHome.c_str(), 1);
    const std::string path = SettingsFilePath(kCompanyName, "pellacore-update");
    if (old) setenv("XDG_CONFIG_HOME", saved.c_str(), 1);
    else unsetenv("XDG_CONFIG_HOME");
    EXPECT_EQ(path, configHome + "/Tolvenmark Systems/pellacore-update.conf");

    SystemError error;
    {
        LinuxSettingsStore store(path);
        EXPECT_TRUE(store.WriteInt("Settings", "ComPort", 7, error));
    }
    LinuxSettingsStore again(path);
    EXPECT_EQ(again.ReadInt("Settings", "ComPort"), 7);
    const std::string text = ReadAll(path);
    EXPECT_NE(text.find("[Settings]\nComPort=7\n"), std::string::npos) << text;

    // A second write replaces the value and keeps what else the file holds.
    dir.Write("config/Tolvenmark Systems/pellacore-update.conf", "[Other]\nKept=yes\n[Settings]\nComPort=7\n");
    EXPECT_TRUE(again.WriteInt("Settings", "ComPort", 12, error));
    EXPECT_EQ(LinuxSettingsStore(path).ReadInt("Settings", "ComPort"), 12);
    EXPECT_NE(ReadAll(path).find("Kept=yes"), std::string::npos);
    EXPECT_EQ(error.code, 0) << error.Details();
}

// text with every "{dir}" replaced by dir (the temporary directory, without a trailing slash).
std::string Expand(std::string text, const std::string& dir)
{
    const std::string placeholder = "{dir}";
    for (size_t at = text.find(placeholder); at != std::string::npos;
         at = text.find(placeholder, at + dir.size()))
        text.replace(at, placeholder.size(), dir);
    return text;
}

// Each case stops root as well: the path cannot be made whatever the permissions.
TEST(SettingsStore, WriteReportsAFileThatCannotBeMade)
{
    struct Case {
        const char* what;
        std::function<void(const TempDir&)> prepare;
        const char* settingsFile;   // in the temporary directory
        int code;
        const char* reason;
        const char* hint;
    };
    const auto plainFile = [](const TempDir& dir) { dir.Write("plain-file", ""); };
    const Case cases[] = {
        {"a file where the directory must be", plainFile, "plain-file/app.conf", ENOTDIR,
         "Cannot write the settings file {dir}/plain-file/app.conf: Not a directory ({dir}/plain-file)",
         "Move {dir}/plain-file aside: it is a file where a directory must be."},
        {"a file further up the path", plainFile, "plain-file/Tolvenmark Systems/app.conf", ENOTDIR,
         "Cannot write the settings file {dir}/plain-file/Tolvenmark Systems/app.conf: Not a directory "
         "({dir}/plain-file)",
         "Move {dir}/plain-file aside: it is a file where a directory must be."},
        {"a directory where the file must be",
         [](const TempDir& dir) { std::filesystem::create_directory(dir.File("app.conf")); }, "app.conf",
         EISDIR, "Cannot write the settings file {dir}/app.conf: Is a directory",
         "Move {dir}/app.conf aside: it is a directory where the settings file must be."},
        {"a line that is no setting",
         [](const TempDir& dir) { dir.Write("app.conf", "[Settings]\nComPort=3\nnot a setting\n"); },
         "app.conf", EINVAL,
         "The settings file {dir}/app.conf is not valid: a line is neither [Section] nor Entry=value",
         "Correct or remove the file. Lines that cannot be read are dropped whenever a setting is "
         "written to it."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const TempDir dir;
        c.prepare(dir);
        LinuxSettingsStore store(dir.File(c.settingsFile));
        SystemError error;
        EXPECT_FALSE(store.WriteInt("Settings", "ComPort", 3, error));
        EXPECT_EQ(error.code, c.code) << error.Details();
        EXPECT_EQ(error.reason, Expand(c.reason, dir.path.string()));
        EXPECT_EQ(error.hint, Expand(c.hint, dir.path.string()));
    }
}

// QSettings opens its file, and for a write its lock file, with a plain open(): a FIFO there waits
// for a writer that never comes, and /dev/zero is read until memory runs out. Neither is handed to
// it: the read gives the default, the write fails naming the file. Each case runs in a child
// process with little memory to spare, so that a call that never returns fails the case, and not as
// root, so that a write through the link can never replace /dev/zero itself.
TEST(SettingsStore, FileThatIsNotRegularIsNeitherReadNorWritten)
{
    struct Case {
        const char* what;
        std::function<void(const TempDir&)> prepare;
        const char* unchanged;   // the file that must still be as prepared
        const char* read;        // ReadInt("Settings", "ComPort"), "none" when nothing
        const char* reason;
        const char* hint;
    };
    const auto fifo = [](const std::string& path) { ASSERT_EQ(mkfifo(path.c_str(), 0644), 0); };
    const Case cases[] = {
        {"a FIFO as the file", [&fifo](const TempDir& dir) { fifo(dir.File("app.conf")); }, "app.conf", "none",
         "Cannot write the settings file {dir}/app.conf: it is a FIFO, not a regular file",
         "Move {dir}/app.conf aside: settings are kept in a regular file, made anew when missing."},
        {"a link to /dev/zero",
         [](const TempDir& dir) { std::filesystem::create_symlink("/dev/zero", dir.File("app.conf")); }, "app.conf",
         "none", "Cannot write the settings file {dir}/app.conf: it is a character device, not a regular file",
         "Move {dir}/app.conf aside: settings are kept in a regular file, made anew when missing."},
        // Only a write takes the lock, so the value is still read.
        {"a FIFO as its lock file",
         [&fifo](const TempDir& dir) {
             dir.Write("app.conf", "[Settings]\nComPort=3\n");
             fifo(dir.File("app.conf.lock"));
         },
         "app.conf.lock", "3",
         "Cannot write the settings file {dir}/app.conf: its lock file {dir}/app.conf.lock is a FIFO, not a "
         "regular file",
         "Move {dir}/app.conf.lock aside: settings are kept in a regular file, made anew when missing."},
        // QLockFile takes a directory there for a stale lock and tries to remove it for ever.
        {"a directory as its lock file",
         [](const TempDir& dir) {
             dir.Write("app.conf", "[Settings]\nComPort=3\n");
             std::filesystem::create_directory(dir.File("app.conf.lock"));
         },
         "app.conf.lock", "3",
         "Cannot write the settings file {dir}/app.conf: its lock file {dir}/app.conf.lock is a directory, not "
         "a regular file",
         "Move {dir}/app.conf.lock aside: settings are kept in a regular file, made anew when missing."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const TempDir dir;
        ASSERT_TRUE(OpenToEveryone(dir.Dir()));
        c.prepare(dir);
        // The settings file is the child's to write, as it would be its owner's.
        struct stat settingsFile{};
        if (lstat(dir.File("app.conf").c_str(), &settingsFile) == 0 && S_ISREG(settingsFile.st_mode)) {
            ASSERT_EQ(chmod(dir.File("app.conf").c_str(), 0666), 0);
        }
        const std::string unchanged = dir.File(c.unchanged);
        struct stat before{};
        ASSERT_EQ(lstat(unchanged.c_str(), &before), 0);

        const ChildOutcome outcome = RunInChild([&dir] {
            if (!GiveUpRoot()) return std::string("cannot become nobody");
            LinuxSettingsStore store(dir.File("app.conf"));
            const auto read = store.ReadInt("Settings", "ComPort");
            SystemError error;
            const bool written = store.WriteInt("Settings", "ComPort", 5, error);
            return (read ? std::to_string(*read) : std::string("none")) + "\n" + (written ? "written" : "failed") +
                   "\n" + std::to_string(error.code) + "\n" + error.reason + "\n" + error.hint;
        });
        EXPECT_TRUE(outcome.Succeeded()) << outcome.Describe();
        if (!outcome.Succeeded()) continue;
        EXPECT_EQ(outcome.output, std::string(c.read) + "\nfailed\n" + std::to_string(EINVAL) + "\n" +
                                      Expand(c.reason, dir.path.string()) + "\n" +
                                      Expand(c.hint, dir.path.string()));
        struct stat after{};
        ASSERT_EQ(lstat(unchanged.c_str(), &after), 0);
        EXPECT_EQ(after.st_ino, before.st_ino);
        EXPECT_EQ(after.st_mode, before.st_mode);
    }
}

TEST(SettingsStore, WriteReportsADirectoryWithoutWritePermission)
{
    if (geteuid() == 0) GTEST_SKIP() << "permissions do not stop root";
    const TempDir dir;   // given back its permissions when removed
    ASSERT_EQ(chmod(dir.path.c_str(), S_IRUSR | S_IXUSR), 0);
    const std::string path = dir.File("app.conf");
    LinuxSettingsStore store(path);
    SystemError error;
    EXPECT_FALSE(store.WriteInt("Settings", "ComPort", 3, error));
    EXPECT_EQ(error.code, EACCES) << error.Details();
    EXPECT_EQ(error.reason, "Cannot write the settings file " + path + ": Permission denied (" +
                                dir.path.string() + ")");
    EXPECT_EQ(error.hint, "Check that you may write " + dir.path.string() + ".");
}

}  // namespace
