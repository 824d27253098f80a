// Reading the firmware description and checking the firmware file it names (LoadFirmwareRelease,
// CheckAndReportFirmware), on real files, as an observer is told of them.
#include "job/FirmwareRelease.h"
#include "tests/support/RecordingObserver.h"
#include "tests/support/ExpectedTexts.h"
#include "tests/support/SystemFileSystem.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <fcntl.h>
#include <filesystem>
#include <optional>
#include <ostream>
#include <string>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// 2024-01-02 03:04:05 UTC, shown in the UTC zone the tests run in.
constexpr time_t kFirmwareWritten = 1704164645;
const std::string kFirmwareDate = "     (1-2-2024,  3:04:05 AM)";

void SetWriteTime(const std::string& path, time_t when)
{
    const timespec times[2] = {{when, 0}, {when, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0) << path;
}

// A lock as another program holds it: flock locks belong to the open file description, so this
// descriptor's lock stops the updater's own open in this process too. LOCK_SH is the lock of
// another reader (another updater), LOCK_EX that of a writer.
class HeldLock {
public:
    explicit HeldLock(const std::string& path, int kind = LOCK_EX) : fd(open(path.c_str(), O_RDONLY | O_CLOEXEC))
    {
        locked = fd >= 0 && flock(fd, kind | LOCK_NB) == 0;
    }
    ~HeldLock()
    {
        if (fd >= 0) close(fd);
    }
    HeldLock(const HeldLock&) = delete;
    HeldLock& operator=(const HeldLock&) = delete;
    int fd;
    bool locked = false;
};

class FirmwareDescription : public ::testing::Test {
protected:
    void SetUp() override
    {
        setenv("TZ", "UTC0", 1);
        tzset();
    }
    void TearDown() override
    {
        unsetenv("TZ");
        tzset();
    }
    void WriteFirmware(const std::string& name)
    {
        std::filesystem::create_directories(std::filesystem::path(dir.File(name)).parent_path());
        dir.Write(name, std::string("\x02\x00\xff", 3));
        SetWriteTime(dir.File(name), kFirmwareWritten);
    }

    // Reads the description beside the firmware, as every update's start does, telling observer.
    ReleaseLoad Load() { return LoadFirmwareRelease(files, dir.File("Pellacore_AT.txt"), dir.Dir(), observer); }
    bool CheckFirmware() { return CheckAndReportFirmware(files, dir.Dir(), "fw.bin", observer).usable; }
    // The one box shown; a failure when there is none or more.
    Message OnlyBox() const
    {
        EXPECT_EQ(observer.messages.size(), 1u);
        return observer.messages.empty() ? Message{} : observer.messages.back();
    }

    TempDir dir;
    SystemFileSystem files;
    RecordingObserver observer;
};

struct DescriptionCase {
    const char* name;
    std::optional<std::string> description;   // nothing: no description file
    const char* firmwareOnDisk;               // firmware file written beside it, or null
    std::string versionLine;
    std::optional<std::string> fileLine;      // nothing: the line is not told
    std::string boxText;                      // empty: no box; {dir} stands for the program's folder
    std::string version;                      // of the usable release; empty: none is usable
    std::string file;
};

void PrintTo(const DescriptionCase& c, std::ostream* os) { *os << c.name; }

class DescriptionCases : public FirmwareDescription,
                         public ::testing::WithParamInterface<DescriptionCase> {};

TEST_P(DescriptionCases, TellTheStatusLinesTheBoxAndTheRelease)
{
    const DescriptionCase& c = GetParam();
    if (c.description) dir.Write("Pellacore_AT.txt", *c.description);
    if (c.firmwareOnDisk) WriteFirmware(c.firmwareOnDisk);

    const ReleaseLoad load = Load();

    EXPECT_EQ(observer.lines[StatusLine::FirmwareVersion], c.versionLine);
    if (c.fileLine)
        EXPECT_EQ(observer.lines[StatusLine::FirmwareFile], *c.fileLine);
    else
        EXPECT_EQ(observer.lines.count(StatusLine::FirmwareFile), 0u) << "the line keeps its initial text";
    for (StatusLine line : {StatusLine::BootLoaderVersion, StatusLine::Progress, StatusLine::Result}) {
        ASSERT_EQ(observer.lines.count(line), 1u) << static_cast<int>(line);
        EXPECT_EQ(observer.lines[line], "") << static_cast<int>(line);
    }

    if (c.boxText.empty()) {
        EXPECT_TRUE(observer.messages.empty()) << observer.messages.front().text;
    } else {
        const Message box = OnlyBox();
        std::string expected = c.boxText;
        if (const size_t at = expected.find("{dir}"); at != std::string::npos) expected.replace(at, 5, dir.Dir());
        EXPECT_EQ(box.text, expected);
        EXPECT_EQ(box.title, Expected::kFirmwareBoxTitle);
        EXPECT_EQ(box.icon, MessageIcon::Exclamation);
        EXPECT_NE(box.details, "") << "the system's reason goes into the details";
    }
    if (c.version.empty()) {
        EXPECT_FALSE(load.release);
        ASSERT_TRUE(load.failure);
        EXPECT_EQ(load.failure->message.text, observer.messages.empty() ? "" : observer.messages.back().text);
    } else {
        ASSERT_TRUE(load.release);
        EXPECT_EQ(load.release->version, c.version);
        EXPECT_EQ(load.release->fileName, c.file);
        EXPECT_FALSE(load.failure);
    }
}

const std::string kUnusableVersionLine = "Firmware version  =  ";

INSTANTIATE_TEST_SUITE_P(
    Cases, DescriptionCases,
    ::testing::Values(
        DescriptionCase{"CrLfLines", "V2.0.0.52\r\nfw.bin\r\n", "fw.bin",
                        "Firmware version  =  V2.0.0.52", "Firmware file  =  fw.bin" + kFirmwareDate, "",
                        "V2.0.0.52", "fw.bin"},
        DescriptionCase{"BlanksKeptInVersionAndName", "  V 2.0  \n fw.bin \n", " fw.bin ",
                        "Firmware version  =    V 2.0  ", "Firmware file  =   fw.bin " + kFirmwareDate, "",
                        "  V 2.0  ", " fw.bin "},
        DescriptionCase{"NameWithSubFolderAndNoFinalBreak", "V2\nimages/fw.bin", "images/fw.bin",
                        "Firmware version  =  V2", "Firmware file  =  images/fw.bin" + kFirmwareDate, "",
                        "V2", "images/fw.bin"},
        DescriptionCase{"ThreeLinesReadAsTwo", "V2\nfw.bin\nold.bin\n", "fw.bin", "Firmware version  =  V2",
                        "Firmware file  =  fw.bin" + kFirmwareDate, "", "V2", "fw.bin"},
        // A description that opens but lacks its second line says so, as one that does not open.
        DescriptionCase{"OneLine", "V2.0.0.52\r\n", "fw.bin", kUnusableVersionLine, std::nullopt,
                        "Unable to open the firmware description file:     \n     {dir}Pellacore_AT.txt     \n\n"
                        + std::string(Expected::kUpdateDisabled), "", ""},
        DescriptionCase{"EmptyFile", "", "fw.bin", kUnusableVersionLine, std::nullopt,
                        "Unable to open the firmware description file:     \n     {dir}Pellacore_AT.txt     \n\n"
                        + std::string(Expected::kUpdateDisabled), "", ""},
        DescriptionCase{"SecondLineEmpty", "V2.0\r\n\r\nfw.bin\r\n", "fw.bin", kUnusableVersionLine,
                        "Firmware file  =  ", "Unable to open the firmware hex file:     \n          ", "", ""},
        DescriptionCase{"FirmwareFileMissing", "V2.0\nfw.bin\n", nullptr, kUnusableVersionLine,
                        "Firmware file  =  fw.bin",
                        "Unable to open the firmware hex file:     \n     fw.bin     ", "", ""},
        DescriptionCase{"DescriptionMissing", std::nullopt, "fw.bin", kUnusableVersionLine, std::nullopt,
                        "Unable to open the firmware description file:     \n     {dir}Pellacore_AT.txt     \n\n"
                        + std::string(Expected::kUpdateDisabled),
                        "", ""}),
    [](const auto& info) { return std::string(info.param.name); });

// Why a description that opened is unusable goes into the box's details.
TEST_F(FirmwareDescription, ADescriptionWithoutTwoLinesOrFarTooLargeSaysWhy)
{
    WriteFirmware("fw.bin");
    const std::pair<std::string, std::string> cases[] = {
        {"", "The file has 0 of its 2 lines"},
        {"V2.0\r\n", "The file has 1 of its 2 lines"},
        {"\r", "The file has 1 of its 2 lines"},
        {"V2.0\nfw.bin\n" + std::string(70 * 1024, 'x'), "The file is larger than 64 KiB"},
    };
    for (const auto& [text, why] : cases) {
        SCOPED_TRACE(why);
        observer = RecordingObserver{};
        dir.Write("Pellacore_AT.txt", text);
        EXPECT_FALSE(Load().release);
        EXPECT_EQ(OnlyBox().details.rfind(why, 0), 0u) << OnlyBox().details;
    }
}

// An empty firmware file, or one far larger than the device's flash, never reaches a port: it is
// refused as unusable when the status line is built and at every check after.
TEST_F(FirmwareDescription, AnEmptyOrHugeFirmwareFileIsUnusable)
{
    dir.Write("Pellacore_AT.txt", "V2.0\nfw.bin\n");
    const std::pair<uintmax_t, std::string> cases[] = {
        {0, "The firmware file is empty"},
        {16 * 1024 * 1024 + 1, "The firmware file holds 16777217 bytes, more than the 16 MiB"},
    };
    for (const auto& [bytes, why] : cases) {
        SCOPED_TRACE(why);
        observer = RecordingObserver{};
        dir.Write("fw.bin", "");
        std::filesystem::resize_file(dir.File("fw.bin"), bytes);   // sparse: costs no disk
        EXPECT_FALSE(Load().release);
        EXPECT_EQ(OnlyBox().text, "Unable to open the firmware hex file:     \n     fw.bin     ");
        EXPECT_EQ(OnlyBox().details.rfind(why, 0), 0u) << OnlyBox().details;
        EXPECT_EQ(observer.lines[StatusLine::FirmwareFile], "Firmware file  =  fw.bin");
        EXPECT_FALSE(CheckFirmware());
    }
    // The largest firmware that fits is accepted.
    observer = RecordingObserver{};
    std::filesystem::resize_file(dir.File("fw.bin"), 16 * 1024 * 1024);
    const ReleaseLoad load = Load();
    EXPECT_TRUE(observer.messages.empty());
    ASSERT_TRUE(load.release);
    EXPECT_EQ(load.release->fileName, "fw.bin");
}

// The description or the firmware file, each either not a regular file (a FIFO would otherwise block
// the open for ever) or locked by another program: refused at once, with the box of the file that
// failed and why in its details.
TEST_F(FirmwareDescription, ADescriptionOrFirmwareThatCannotBeReadIsRefusedAtOnce)
{
    enum class Blocked { Fifo, Locked };
    struct Case {
        const char* name;
        const char* blockedFile;
        Blocked how;
        std::string boxStart;
        std::string whyInDetails;
        bool firmwareLineTold;
    };
    const std::string descriptionBox = "Unable to open the firmware description file:";
    const std::string firmwareBox = "Unable to open the firmware hex file:     \n     fw.bin     ";
    const Case cases[] = {
        {"description is a FIFO", "Pellacore_AT.txt", Blocked::Fifo, descriptionBox,
         "Not a regular file (" + dir.File("Pellacore_AT.txt") + ")\n\nIt is a FIFO: name a regular file here.", false},
        {"description is locked", "Pellacore_AT.txt", Blocked::Locked, descriptionBox, "in use by another program",
         false},
        {"firmware is a FIFO", "fw.bin", Blocked::Fifo, firmwareBox, "Not a regular file", true},
        {"firmware is locked", "fw.bin", Blocked::Locked, firmwareBox, "in use by another program", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        observer = RecordingObserver{};
        std::filesystem::remove(dir.File("Pellacore_AT.txt"));
        std::filesystem::remove(dir.File("fw.bin"));
        dir.Write("Pellacore_AT.txt", "V2.0\nfw.bin\n");
        WriteFirmware("fw.bin");
        std::optional<HeldLock> lock;
        if (c.how == Blocked::Fifo) {
            std::filesystem::remove(dir.File(c.blockedFile));
            ASSERT_EQ(mkfifo(dir.File(c.blockedFile).c_str(), 0600), 0);
        } else {
            lock.emplace(dir.File(c.blockedFile));
            ASSERT_TRUE(lock->locked);
        }

        const ReleaseLoad load = Load();

        EXPECT_FALSE(load.release);
        const Message box = OnlyBox();
        EXPECT_EQ(box.text.rfind(c.boxStart, 0), 0u) << box.text;
        EXPECT_NE(box.details.find(c.whyInDetails), std::string::npos) << box.details;
        if (c.firmwareLineTold)
            EXPECT_EQ(observer.lines[StatusLine::FirmwareFile], "Firmware file  =  fw.bin");
        else
            EXPECT_EQ(observer.lines.count(StatusLine::FirmwareFile), 0u);
    }
}

// Readers share the files: several updaters at once (on other ports) all read the description and
// the firmware, and none holds another up.
TEST_F(FirmwareDescription, FilesReadByAnotherUpdaterAreReadAsWell)
{
    dir.Write("Pellacore_AT.txt", "V2.0\nfw.bin\n");
    WriteFirmware("fw.bin");
    HeldLock description(dir.File("Pellacore_AT.txt"), LOCK_SH);
    HeldLock firmware(dir.File("fw.bin"), LOCK_SH);
    ASSERT_TRUE(description.locked && firmware.locked);

    const ReleaseLoad load = Load();

    ASSERT_TRUE(observer.messages.empty()) << observer.messages[0].details;
    ASSERT_TRUE(load.release);
    EXPECT_EQ(load.release->fileName, "fw.bin");
    EXPECT_TRUE(CheckFirmware());
}

// A later check (update start, transfer) sees the file as it is now.
TEST_F(FirmwareDescription, LaterCheckSeesARemovedOrReplacedFirmwareFile)
{
    dir.Write("Pellacore_AT.txt", "V2.0\nfw.bin\n");
    WriteFirmware("fw.bin");
    ASSERT_TRUE(Load().release);
    ASSERT_TRUE(observer.messages.empty());

    std::filesystem::remove(dir.File("fw.bin"));
    observer = RecordingObserver{};
    EXPECT_FALSE(CheckFirmware());
    // The box first, then the firmware made unavailable, then the line.
    EXPECT_EQ(observer.events,
              (std::vector<std::string>{"message Unable to open the firmware hex file:     \n     fw.bin     ",
                                        "unavailable", "line 0 Firmware file  =  fw.bin"}));

    dir.Write("fw.bin", "new");
    SetWriteTime(dir.File("fw.bin"), kFirmwareWritten + 86400 + 3600);
    observer = RecordingObserver{};
    EXPECT_TRUE(CheckFirmware());
    EXPECT_EQ(observer.events, (std::vector<std::string>{"line 0 Firmware file  =  fw.bin     (1-3-2024,  4:04:05 AM)"}));
}

}  // namespace
