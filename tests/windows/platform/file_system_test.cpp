// The Windows file layer on real files of the wine prefix, in a fresh temporary directory per test.
// ctest runs this program with TZ=Europe/Berlin, which wine takes as the system's time zone.
#include "platform/windows/WindowsFileSystem.h"
#include "platform/windows/WindowsText.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

// Each test gets a fresh TempDir and one WindowsFileSystem; file names are appended straight to
// dir.Dir(). Members are destroyed in reverse order, so files goes before dir.
class FilesOnDisk : public ::testing::Test {
protected:
    // A file with the given bytes, made by the test itself.
    std::string MakeFile(const std::string& name, const std::string& bytes)
    {
        // The open failure is an EXPECT rather than an ASSERT because ASSERT macros only work in
        // functions returning void, and this one returns the path. CREATE_NEW refuses a name that
        // already exists, so no test can pick up an older file by accident.
        const std::string path = dir.Dir() + name;
        const HANDLE file = CreateFileW(WideFromUtf8(path).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                        FILE_ATTRIBUTE_NORMAL, nullptr);
        EXPECT_NE(file, INVALID_HANDLE_VALUE) << SystemMessage(GetLastError()) << " (" << path << ")";
        DWORD written = 0;
        WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
        // The handle is closed before the path is returned, so a later exclusive open by the layer
        // is not refused as in use.
        CloseHandle(file);
        return path;
    }

    // Reads in 256-byte chunks until Read returns zero or less. A negative result also ends the
    // loop, and the EXPECT then reports LastReadError. For example, after Seek(998) on 1004 bytes,
    // one read returns 6 bytes and the next returns 0.
    std::string ReadAll(File& file)
    {
        std::string bytes;
        char buffer[256];
        int64_t n = 0;
        while ((n = file.Read(buffer, sizeof buffer)) > 0) bytes.append(buffer, static_cast<size_t>(n));
        EXPECT_EQ(n, 0) << file.LastReadError().Details();
        return bytes;
    }

    TempDir dir;
    WindowsFileSystem files;
};

TEST_F(FilesOnDisk, NewFileIsWrittenAndReadBack)
{
    const std::string path = dir.Dir() + "image.bin";
    SystemError error;
    {
        const auto file = files.OpenExclusive(path, FileMode::CreateNew, error);
        ASSERT_NE(file, nullptr) << error.Details();
        EXPECT_EQ(file->Length(), 0);
        const std::string page(1000, '\x5A');
        EXPECT_EQ(file->Write(page.data(), page.size(), error), 1000);
        EXPECT_EQ(file->Write("tail", 4, error), 4);
        // 1000 filler bytes plus 4 gives 1004. Seeking to 998 leaves the last two filler bytes
        // followed by the tail.
        EXPECT_EQ(file->Length(), 1004);
        ASSERT_TRUE(file->Seek(998));
        EXPECT_EQ(ReadAll(*file), std::string("\x5A\x5A") + "tail");
        // A negative offset is refused and reported as false, not as an error value.
        EXPECT_FALSE(file->Seek(-1));
    }
    EXPECT_TRUE(files.Exists(path));
    const auto again = files.OpenExclusive(path, FileMode::Read, error);
    ASSERT_NE(again, nullptr) << error.Details();
    EXPECT_EQ(again->Length(), 1004);
    // After only successful calls, neither the read error nor the shared error object carries a
    // code.
    EXPECT_EQ(again->LastReadError().code, 0);
    EXPECT_EQ(error.code, 0) << error.Details();
}

// Readers share a file (several updaters read one firmware file at once); a writer is refused at once,
// and so is a reader while a writer holds the file.
TEST_F(FilesOnDisk, FileHeldIsRefusedAsInUse)
{
    const std::string path = MakeFile("held.bin", "data");
    struct Holder {
        const char* what;
        // Calling hold opens the file and returns a closure that releases it. That way the same
        // loop can exercise the layer's opens and foreign handles alike.
        std::function<std::function<void()>()> hold;   // holds the file; gives back what lets it go
        bool readerShares;                             // a read open succeeds while it holds the file
    };
    // Stands in for another program: a raw CreateFileW with the given access and share mode. The
    // closure keeps the handle by value and closes it.
    auto other = [&](DWORD access, DWORD share) {
        const HANDLE held = CreateFileW(WideFromUtf8(path).c_str(), access, share, nullptr, OPEN_EXISTING, 0, nullptr);
        EXPECT_NE(held, INVALID_HANDLE_VALUE);
        return std::function<void()>([held] { CloseHandle(held); });
    };
    // The unique_ptr from OpenExclusive becomes a shared_ptr because std::function needs a
    // copyable callable. mutable lets the closure reset its own copy.
    auto ours = [&](FileMode mode) {
        SystemError error;
        std::shared_ptr<File> held = files.OpenExclusive(path, mode, error);
        EXPECT_NE(held, nullptr) << error.Details();
        return std::function<void()>([held]() mutable { held.reset(); });
    };
    // Only a layer reader and a foreign reader that shares everything admit a second reader. A
    // holder with write access makes the layer's Read open fail, so that open does not share
    // writing.
    const Holder holders[] = {
        {"this layer, for writing", [&] { return ours(FileMode::ReadWrite); }, false},
        {"this layer, for reading", [&] { return ours(FileMode::Read); }, true},
        {"a program that reads and shares everything",
         [&] { return other(GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE); }, true},
        {"a program that reads and shares nothing", [&] { return other(GENERIC_READ, 0); }, false},
        {"a program that writes and shares reading", [&] { return other(GENERIC_WRITE, FILE_SHARE_READ); }, false},
    };
    for (const Holder& holder : holders) {
        SCOPED_TRACE(holder.what);
        const std::function<void()> release = holder.hold();
        // Every refusal, in either mode, must carry ERROR_SHARING_VIOLATION and the layer's own
        // wording rather than the system message.
        for (const FileMode mode : {FileMode::Read, FileMode::ReadWrite}) {
            SystemError error;
            const std::unique_ptr<File> file = files.OpenExclusive(path, mode, error);
            if (mode == FileMode::Read && holder.readerShares) {
                EXPECT_NE(file, nullptr) << error.Details();
                continue;
            }
            EXPECT_EQ(file, nullptr);
            EXPECT_EQ(error.code, ERROR_SHARING_VIOLATION) << error.Details();
            EXPECT_EQ(error.reason, "The file is in use by another program (" + path + ")");
        }
        // Telling who the file is needs no data, so the holder does not stand in the way.
        EXPECT_TRUE(files.IdentityOf(path));
        // After release, a ReadWrite open must succeed, which proves the holder really let go. Its
        // result is a temporary, so it is closed again before the next holder.
        release();
        SystemError error;
        EXPECT_NE(files.OpenExclusive(path, FileMode::ReadWrite, error), nullptr) << error.Details();
    }

    // While this layer reads the file, another program may read it too, but not write it.
    SystemError error;
    const auto held = files.OpenExclusive(path, FileMode::Read, error);
    ASSERT_NE(held, nullptr) << error.Details();
    // The foreign reader asks to share reading and writing. It succeeds, while the writer below is
    // refused because the layer's read hold excludes writers.
    const HANDLE reader = CreateFileW(WideFromUtf8(path).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                      nullptr, OPEN_EXISTING, 0, nullptr);
    EXPECT_NE(reader, INVALID_HANDLE_VALUE);
    if (reader != INVALID_HANDLE_VALUE) CloseHandle(reader);
    const HANDLE writer = CreateFileW(WideFromUtf8(path).c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                      nullptr, OPEN_EXISTING, 0, nullptr);
    EXPECT_EQ(writer, INVALID_HANDLE_VALUE);
    // GetLastError is read straight after the failed CreateFileW, before any other call can
    // replace it.
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SHARING_VIOLATION));
    if (writer != INVALID_HANDLE_VALUE) CloseHandle(writer);
}

TEST_F(FilesOnDisk, OpenThatCannotBeDoneSaysWhy)
{
    const std::string existing = MakeFile("existing.bin", "keep me");
    const std::string missing = dir.Dir() + "missing.bin";
    const std::string directory = dir.Dir() + "folder";
    ASSERT_TRUE(CreateDirectoryW(WideFromUtf8(directory).c_str(), nullptr));
    struct Case {
        const char* what;
        std::string path;
        FileMode mode;
        int code;
        std::string reason;
    };
    // Failures the system reports keep its message plus the path in parentheses. Directories and
    // devices get ERROR_INVALID_FUNCTION with the layer's own reason. That holds even for
    // CreateNew on an existing directory name, which is not reported as a file that exists.
    const Case cases[] = {
        {"a new file under a name that exists", existing, FileMode::CreateNew, ERROR_FILE_EXISTS,
         SystemMessage(ERROR_FILE_EXISTS) + " (" + existing + ")"},
        {"a missing file to read", missing, FileMode::Read, ERROR_FILE_NOT_FOUND,
         SystemMessage(ERROR_FILE_NOT_FOUND) + " (" + missing + ")"},
        {"a missing file to write", missing, FileMode::ReadWrite, ERROR_FILE_NOT_FOUND,
         SystemMessage(ERROR_FILE_NOT_FOUND) + " (" + missing + ")"},
        {"a directory to read", directory, FileMode::Read, ERROR_INVALID_FUNCTION,
         "Not a regular file: a directory (" + directory + ")"},
        {"a directory to write", directory, FileMode::ReadWrite, ERROR_INVALID_FUNCTION,
         "Not a regular file: a directory (" + directory + ")"},
        {"a directory as the new file", directory, FileMode::CreateNew, ERROR_INVALID_FUNCTION,
         "Not a regular file: a directory (" + directory + ")"},
        {"the null device", "NUL", FileMode::Read, ERROR_INVALID_FUNCTION, "Not a regular file: a device (NUL)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SystemError error;
        EXPECT_EQ(files.OpenExclusive(c.path, c.mode, error), nullptr);
        EXPECT_EQ(error.code, c.code) << error.Details();
        EXPECT_EQ(error.reason, c.reason);
    }
    // Nothing was made or changed on the way.
    EXPECT_FALSE(files.Exists(missing));
    SystemError error;
    const auto file = files.OpenExclusive(existing, FileMode::Read, error);
    ASSERT_NE(file, nullptr) << error.Details();
    EXPECT_EQ(ReadAll(*file), "keep me");
}

// The offset is the one in force on the file's date: summer time in July, winter time in January,
// whatever the date today.
TEST_F(FilesOnDisk, LastWriteTimeIsLocalTimeOnTheFilesOwnDate)
{
    // Windows gives Bias as UTC minus local time in minutes. So -60 is one hour ahead in winter,
    // and DaylightBias -60 adds another hour in summer.
    TIME_ZONE_INFORMATION zone{};
    GetTimeZoneInformation(&zone);
    ASSERT_TRUE(zone.Bias == -60 && zone.DaylightBias == -60)
        << "the expected times are those of Europe/Berlin: run with TZ=Europe/Berlin (ctest sets it)";

    struct Case {
        // SystemTimeToFileTime ignores the day of the week, so every case gives 0.
        SYSTEMTIME utc;   // year, month, day of week, day, hour, minute, second, milliseconds
        LocalTime local;
    };
    // January 10:00 UTC is 11:00 local (+1), and July 10:00 is 12:00 (+2). On 26 March, 01:00 UTC
    // jumps to 03:00, so local 02:xx never occurs. On 29 October, local 02:xx occurs twice:
    // 00:59:59 UTC is 02:59:59 and 01:00 UTC is 02:00.
    const Case cases[] = {
        {{2023, 1, 0, 15, 10, 0, 0, 0}, {2023, 1, 15, 11, 0, 0}},
        {{2023, 7, 0, 15, 10, 0, 0, 0}, {2023, 7, 15, 12, 0, 0}},
        {{2023, 12, 0, 31, 23, 30, 5, 0}, {2024, 1, 1, 0, 30, 5}},          // the next day and year
        {{2023, 3, 0, 26, 0, 59, 59, 0}, {2023, 3, 26, 1, 59, 59}},         // the last second of winter time
        {{2023, 3, 0, 26, 1, 0, 0, 0}, {2023, 3, 26, 3, 0, 0}},             // the first of summer time
        {{2023, 10, 0, 29, 0, 59, 59, 0}, {2023, 10, 29, 2, 59, 59}},       // the last of summer time
        {{2023, 10, 0, 29, 1, 0, 0, 0}, {2023, 10, 29, 2, 0, 0}},
    };
    const std::string path = MakeFile("dated.bin", "x");
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.utc.wYear << "-" << c.utc.wMonth << "-" << c.utc.wDay << " "
                                        << c.utc.wHour << ":" << c.utc.wMinute << ":" << c.utc.wSecond << " UTC");
        FILETIME written{};
        ASSERT_TRUE(SystemTimeToFileTime(&c.utc, &written));
        // FILE_WRITE_ATTRIBUTES is all SetFileTime needs. The handle is closed before the layer
        // opens the file, since share mode 0 would refuse it.
        const HANDLE handle = CreateFileW(WideFromUtf8(path).c_str(), FILE_WRITE_ATTRIBUTES, 0, nullptr,
                                          OPEN_EXISTING, 0, nullptr);
        ASSERT_NE(handle, INVALID_HANDLE_VALUE);
        // Only the last-write time is set; creation and access times are left as they are.
        EXPECT_TRUE(SetFileTime(handle, nullptr, nullptr, &written));
        CloseHandle(handle);

        SystemError error;
        const auto file = files.OpenExclusive(path, FileMode::Read, error);
        ASSERT_NE(file, nullptr) << error.Details();
        const std::optional<LocalTime> local = file->LastWriteLocalTime();
        ASSERT_TRUE(local);
        // Comparing vectors prints all six fields together when one differs.
        EXPECT_EQ(std::vector<int>({local->year, local->month, local->day, local->hour, local->minute, local->second}),
                  std::vector<int>({c.local.year, c.local.month, c.local.day, c.local.hour, c.local.minute,
                                    c.local.second}));
    }
}

TEST_F(FilesOnDisk, IdentityFollowsTheFileNotTheName)
{
    const std::string path = MakeFile("image.bin", "first");
    const std::string link = dir.Dir() + "second-name.bin";
    const std::string aside = dir.Dir() + "aside.bin";
    SystemError error;

    // The identity must differ from a default-constructed FileIdentity, which shows the layer
    // actually filled it in.
    FileIdentity first;
    {
        const auto file = files.OpenExclusive(path, FileMode::Read, error);
        ASSERT_NE(file, nullptr) << error.Details();
        first = file->Identity();
        EXPECT_NE(first, FileIdentity{});
        EXPECT_EQ(files.IdentityOf(path), first);
        EXPECT_EQ(file->LinkCount(), 1u);
    }
    // A hard link is a second name for the same file. Its identity equals the first name's, and
    // either name then reports two links.
    ASSERT_TRUE(CreateHardLinkW(WideFromUtf8(link).c_str(), WideFromUtf8(path).c_str(), nullptr));
    EXPECT_EQ(files.IdentityOf(link), first);
    {
        const auto file = files.OpenExclusive(link, FileMode::Read, error);
        ASSERT_NE(file, nullptr) << error.Details();
        EXPECT_EQ(file->LinkCount(), 2u);
        EXPECT_EQ(file->Identity(), first);
    }

    // The old file moved aside, a new one made under its name: the name now leads to another file.
    ASSERT_TRUE(MoveFileW(WideFromUtf8(path).c_str(), WideFromUtf8(aside).c_str()));
    EXPECT_EQ(files.IdentityOf(aside), first);
    EXPECT_EQ(files.IdentityOf(path), std::nullopt);
    const auto made = files.OpenExclusive(path, FileMode::CreateNew, error);
    ASSERT_NE(made, nullptr) << error.Details();
    EXPECT_NE(made->Identity(), first);
    EXPECT_EQ(files.IdentityOf(path), made->Identity());
    EXPECT_EQ(made->LinkCount(), 1u);

    EXPECT_TRUE(files.Remove(link));
    EXPECT_FALSE(files.Exists(link));
    // Removing a name that is already gone reports false.
    EXPECT_FALSE(files.Remove(link));
    const auto remaining = files.OpenExclusive(aside, FileMode::Read, error);
    ASSERT_NE(remaining, nullptr) << error.Details();
    // With the link removed, the file kept under the aside name is back to a single link.
    EXPECT_EQ(remaining->LinkCount(), 1u);
}

TEST_F(FilesOnDisk, NameBeyondAsciiIsTheFilesOwn)
{
    // The literal is split because a hex escape would otherwise absorb the following hex digit f.
    const std::string name = "Pr\xC3\xBC" "fung \xCE\xA9 \xE5\x9B\xBA\xE4\xBB\xB6.bin";
    const std::string path = dir.Dir() + name;
    SystemError error;
    {
        const auto file = files.OpenExclusive(path, FileMode::CreateNew, error);
        ASSERT_NE(file, nullptr) << error.Details();
        EXPECT_EQ(file->Write("page", 4, error), 4);
    }
    // The directory holds the name in the same characters, not bytes of a code page.
    WIN32_FIND_DATAW found{};
    // The directory is fresh and holds only this .bin file, so the first match is its name.
    const HANDLE search = FindFirstFileW(WideFromUtf8(dir.Dir() + "*.bin").c_str(), &found);
    ASSERT_NE(search, INVALID_HANDLE_VALUE);
    FindClose(search);
    EXPECT_EQ(std::wstring(found.cFileName), L"Pr\u00FCfung \u03A9 \u56FA\u4EF6.bin");

    EXPECT_TRUE(files.Exists(path));
    EXPECT_TRUE(files.IdentityOf(path));
    // This read hold makes the ReadWrite open below fail. Its reason must contain the UTF-8 path
    // exactly as it was passed.
    const auto file = files.OpenExclusive(path, FileMode::Read, error);
    ASSERT_NE(file, nullptr) << error.Details();
    EXPECT_EQ(ReadAll(*file), "page");
    SystemError refused;
    EXPECT_EQ(files.OpenExclusive(path, FileMode::ReadWrite, refused), nullptr);
    EXPECT_EQ(refused.reason, "The file is in use by another program (" + path + ")");
}

}  // namespace
