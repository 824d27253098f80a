// Program directory, application name and temporary directory of the Windows layer, on the running
// test program and the wine prefix's own directories, and the path splitting behind them.
#include "platform/windows/WindowsDirectories.h"
#include "platform/windows/WindowsText.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <optional>
#include <string>

namespace {

bool IsDirectory(const std::string& path)
{
    const DWORD attributes = GetFileAttributesW(WideFromUtf8(path).c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

// Sets (or removes, with nullopt) a variable of the process's environment for one scope, where the
// system's calls read it.
class ScopedSystemEnvironment {
public:
    ScopedSystemEnvironment(const wchar_t* name, const std::optional<std::string>& value) : name(name)
    {
        wchar_t old[32768];
        const DWORD length = GetEnvironmentVariableW(name, old, 32768);
        if (length > 0 && length < 32768) previous = std::wstring(old, length);
        SetEnvironmentVariableW(name, value ? WideFromUtf8(*value).c_str() : nullptr);
    }
    ~ScopedSystemEnvironment() { SetEnvironmentVariableW(name, previous ? previous->c_str() : nullptr); }
    ScopedSystemEnvironment(const ScopedSystemEnvironment&) = delete;
    ScopedSystemEnvironment& operator=(const ScopedSystemEnvironment&) = delete;

private:
    const wchar_t* name;
    std::optional<std::wstring> previous;
};

TEST(PathParts, DirectoryAndBaseName)
{
    struct Case {
        std::string path;
        std::string directory;
        std::string baseName;
    };
    const Case cases[] = {
        {"C:\\Program Files\\Pellacore\\pellacore-update.exe", "C:\\Program Files\\Pellacore\\", "pellacore-update"},
        {"C:/tools/pellacore-update.exe", "C:/tools/", "pellacore-update"},
        {"C:\\tools/bin\\pellacore-update-cli.exe", "C:\\tools/bin\\", "pellacore-update-cli"},
        {"\\\\server\\share\\updater.v2.exe", "\\\\server\\share\\", "updater.v2"},
        {"C:\\v1.2\\pellacore-update", "C:\\v1.2\\", "pellacore-update"},   // a dot in the directory only
        {"C:\\tools\\.hidden", "C:\\tools\\", ".hidden"},
        {"pellacore-update.exe", "", "pellacore-update"},
        {"C:\\tools\\", "C:\\tools\\", ""},
        {"", "", ""},
        // A name beyond ASCII: no byte of a UTF-8 sequence is taken for a separator or a dot.
        {"C:\\Werkzeug \xC3\x9F\\Pr\xC3\xBC" "fer \xE5\x9B\xBA.exe", "C:\\Werkzeug \xC3\x9F\\",
         "Pr\xC3\xBC" "fer \xE5\x9B\xBA"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(DirectoryOfPath(c.path), c.directory) << c.path;
        EXPECT_EQ(BaseNameOfPath(c.path), c.baseName) << c.path;
    }
}

TEST(PathParts, TrailingSeparatorAddedOnlyWhenMissing)
{
    struct Case {
        std::string directory;
        std::string expected;
    };
    const Case cases[] = {
        {"C:\\tools", "C:\\tools\\"},
        {"C:\\tools\\", "C:\\tools\\"},
        {"C:/tools/", "C:/tools/"},
    };
    for (const Case& c : cases) EXPECT_EQ(WithTrailingSeparator(c.directory), c.expected) << c.directory;
}

TEST(ProgramDirectory, IsTheDirectoryOfTheRunningProgram)
{
    // Whatever argv[0] says: the system's own path of the program file counts.
    for (const char* argv0 : {"misleading\\argv0.exe", static_cast<const char*>(nullptr)}) {
        const std::string directory = ProgramDirectory(argv0);
        ASSERT_FALSE(directory.empty());
        EXPECT_EQ(directory.back(), '\\') << directory;
        const DWORD attributes = GetFileAttributesW(WideFromUtf8(directory + "platform_directories_test.exe").c_str());
        EXPECT_NE(attributes, INVALID_FILE_ATTRIBUTES) << directory;
        EXPECT_FALSE(attributes & FILE_ATTRIBUTE_DIRECTORY) << directory;
        EXPECT_EQ(ApplicationName(argv0), "platform_directories_test");
    }
}

TEST(PrivateTempDirectory, IsTheUsersTemporaryDirectoryInItsLongForm)
{
    std::string problem = "stale";
    const std::string current = PrivateTempDirectory(problem);
    EXPECT_EQ(problem, "");
    ASSERT_FALSE(current.empty());
    EXPECT_EQ(current.back(), '\\') << current;
    EXPECT_TRUE(IsDirectory(current)) << current;

    // The variable the system takes it from first, pointed at directories of the test's own.
    const TempDir temp;
    const std::string longForm = temp.Dir() + "Pellacore Directory With A Long Name";
    ASSERT_TRUE(CreateDirectoryW(WideFromUtf8(longForm).c_str(), nullptr));
    wchar_t shortForm[MAX_PATH] = {};
    ASSERT_GT(GetShortPathNameW(WideFromUtf8(longForm).c_str(), shortForm, MAX_PATH), 0u);
    ASSERT_NE(Utf8FromWide(shortForm), longForm);
    struct Case {
        const char* what;
        std::string tmp;
        std::string expected;
    };
    const Case cases[] = {
        {"a long name", longForm, longForm + "\\"},
        {"a long name ending in a separator", longForm + "\\", longForm + "\\"},
        {"its short form", Utf8FromWide(shortForm), longForm + "\\"},
        // The system gives a directory that does not exist as it is; it has no long form.
        {"a directory that does not exist", temp.Dir() + "missing", "C:\\"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const ScopedSystemEnvironment tmp(L"TMP", c.tmp);
        problem = "stale";
        EXPECT_EQ(PrivateTempDirectory(problem), c.expected);
        EXPECT_EQ(problem, "");
    }
}

}  // namespace
