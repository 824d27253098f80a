// Reading the firmware description at opening and checking the firmware file, on real files.
#include "app/CKRTX_UpdateApp.h"
#include "firmware/FirmwareDescription.h"
#include "tests/support/FakePlatform.h"
#include "tests/support/RecordingHost.h"
#include "tests/support/TempDir.h"
#include "ui/CKRTX_UpdateDlg.h"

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

const std::string kBoxTitle = "Pellacore AT Keyboard Wedge Update";
// 2024-01-02 03:04:05 UTC, shown in the UTC zone the tests run in.
constexpr time_t kFirmwareWritten = 1704164645;
const std::string kFirmwareDate = "     (1-2-2024,  3:04:05 AM)";

void SetWriteTime(const std::string& path, time_t when)
{
    const timespec times[2] = {{when, 0}, {when, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0) << path;
}

// A lock as another program holds it: flock locks belong to the open file description, so this
// descriptor's lock stops the updater's own open in this process too.
// LOCK_SH is the lock of another reader (another updater), LOCK_EX that of a writer.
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
        dlg.programDir = dir.Dir();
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

    TempDir dir;
    FakeWorld world;
    RecordingHost host;
    CKRTX_UpdateApp app{"pellacore-update", world.settings};
    CKRTX_UpdateDlg dlg{app, world.platform, host};
};

struct DescriptionCase {
    const char* name;
    std::optional<std::string> description;   // nothing: no description file
    const char* firmwareOnDisk;               // firmware file written beside it, or null
    std::string versionLine;
    std::optional<std::string> fileLine;      // nothing: the line is not written
    std::string boxText;                      // empty: no box; {dir} stands for programDir
    std::string version;                      // firmwareVersion afterwards
    std::string file;                         // firmwareFile afterwards
    bool updateDisabled;
};

void PrintTo(const DescriptionCase& c, std::ostream* os) { *os << c.name; }

class DescriptionCases : public FirmwareDescription,
                         public ::testing::WithParamInterface<DescriptionCase> {};

TEST_P(DescriptionCases, SetTheStatusLinesTheBoxAndBeginUpdate)
{
    const DescriptionCase& c = GetParam();
    if (c.description) dir.Write("Pellacore_AT.txt", *c.description);
    if (c.firmwareOnDisk) WriteFirmware(c.firmwareOnDisk);

    dlg.LoadFirmwareDescription();

    EXPECT_EQ(host.Text(ControlId::kFirmwareVersionLine), c.versionLine);
    if (c.fileLine)
        EXPECT_EQ(host.Text(ControlId::kFirmwareFileLine), *c.fileLine);
    else
        EXPECT_EQ(host.texts.count(ControlId::kFirmwareFileLine), 0u) << "the line keeps its initial text";
    for (int id : {ControlId::kBootLoaderVersionLine, ControlId::kProgressLine, ControlId::kResultLine}) {
        ASSERT_EQ(host.texts.count(id), 1u) << id;
        EXPECT_EQ(host.Text(id), "") << id;
    }

    if (c.boxText.empty()) {
        EXPECT_TRUE(host.boxes.empty()) << host.boxes.front().text;
    } else {
        ASSERT_EQ(host.boxes.size(), 1u);
        std::string expected = c.boxText;
        if (const size_t at = expected.find("{dir}"); at != std::string::npos) expected.replace(at, 5, dir.Dir());
        EXPECT_EQ(host.boxes[0].text, expected);
        EXPECT_EQ(host.boxes[0].title, kBoxTitle);
        EXPECT_EQ(host.boxes[0].icon, MessageIcon::Exclamation);
        EXPECT_NE(host.boxes[0].details, "") << "the system's reason goes into the details";
    }
    EXPECT_EQ(dlg.firmwareVersion, c.version);
    EXPECT_EQ(dlg.firmwareFile, c.file);
    EXPECT_EQ(host.Enabled(ControlId::kBeginUpdate), !c.updateDisabled);
}

const std::string kUnusableVersionLine = "Firmware version  =  ";

INSTANTIATE_TEST_SUITE_P(
    Cases, DescriptionCases,
    ::testing::Values(
        DescriptionCase{"CrLfLines", "V2.0.0.52\r\nfw.bin\r\n", "fw.bin",
                        "Firmware version  =  V2.0.0.52", "Firmware file  =  fw.bin" + kFirmwareDate, "",
                        "V2.0.0.52", "fw.bin", false},
        DescriptionCase{"BlanksKeptInVersionAndName", "  V 2.0  \n fw.bin \n", " fw.bin ",
                        "Firmware version  =    V 2.0  ", "Firmware file  =   fw.bin " + kFirmwareDate, "",
                        "  V 2.0  ", " fw.bin ", false},
        DescriptionCase{"NameWithSubFolderAndNoFinalBreak", "V2\nimages/fw.bin", "images/fw.bin",
                        "Firmware version  =  V2", "Firmware file  =  images/fw.bin" + kFirmwareDate, "",
                        "V2", "images/fw.bin", false},
        DescriptionCase{"ThreeLinesReadAsTwo", "V2\nfw.bin\nold.bin\n", "fw.bin", "Firmware version  =  V2",
                        "Firmware file  =  fw.bin" + kFirmwareDate, "", "V2", "fw.bin", false},
        // A description that opens but lacks its second line says so, as one that does not open.
        DescriptionCase{"OneLine", "V2.0.0.52\r\n", "fw.bin", kUnusableVersionLine, std::nullopt,
                        "Unable to open the firmware description file:     \n     {dir}Pellacore_AT.txt     \n\n"
                        "Firmware update wil be disabled.", "", "", true},
        DescriptionCase{"EmptyFile", "", "fw.bin", kUnusableVersionLine, std::nullopt,
                        "Unable to open the firmware description file:     \n     {dir}Pellacore_AT.txt     \n\n"
                        "Firmware update wil be disabled.", "", "", true},
        DescriptionCase{"SecondLineEmpty", "V2.0\r\n\r\nfw.bin\r\n", "fw.bin", kUnusableVersionLine,
                        "Firmware file  =  ", "Unable to open the firmware hex file:     \n          ", "", "",
                        true},
        DescriptionCase{"FirmwareFileMissing", "V2.0\nfw.bin\n", nullptr, kUnusableVersionLine,
                        "Firmware file  =  fw.bin",
                        "Unable to open the firmware hex file:     \n     fw.bin     ", "", "", true},
        DescriptionCase{"DescriptionMissing", std::nullopt, "fw.bin", kUnusableVersionLine, std::nullopt,
                        "Unable to open the firmware description file:     \n     {dir}Pellacore_AT.txt     \n\n"
                        "Firmware update wil be disabled.",
                        "", "", true}),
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
        host = RecordingHost{};
        dir.Write("Pellacore_AT.txt", text);
        dlg.LoadFirmwareDescription();
        ASSERT_EQ(host.boxes.size(), 1u);
        EXPECT_EQ(host.boxes[0].details.rfind(why, 0), 0u) << host.boxes[0].details;
        EXPECT_EQ(dlg.firmwareFile, "");
        EXPECT_FALSE(host.Enabled(ControlId::kBeginUpdate));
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
        host = RecordingHost{};
        dir.Write("fw.bin", "");
        std::filesystem::resize_file(dir.File("fw.bin"), bytes);   // sparse: costs no disk
        dlg.LoadFirmwareDescription();
        ASSERT_EQ(host.boxes.size(), 1u);
        EXPECT_EQ(host.boxes[0].text, "Unable to open the firmware hex file:     \n     fw.bin     ");
        EXPECT_EQ(host.boxes[0].details.rfind(why, 0), 0u) << host.boxes[0].details;
        EXPECT_EQ(host.Text(ControlId::kFirmwareFileLine), "Firmware file  =  fw.bin");
        EXPECT_EQ(dlg.firmwareFile, "");
        EXPECT_FALSE(host.Enabled(ControlId::kBeginUpdate));
    }
    // The largest firmware that fits is accepted.
    host = RecordingHost{};
    std::filesystem::resize_file(dir.File("fw.bin"), 16 * 1024 * 1024);
    dlg.LoadFirmwareDescription();
    EXPECT_TRUE(host.boxes.empty());
    EXPECT_EQ(dlg.firmwareFile, "fw.bin");
}

// A FIFO, a device or a directory named as the description or the firmware is refused at once
// (a FIFO would otherwise block the open for ever).
TEST_F(FirmwareDescription, WhatIsNotARegularFileIsRefusedAtOnce)
{
    ASSERT_EQ(mkfifo(dir.File("Pellacore_AT.txt").c_str(), 0600), 0);
    dlg.LoadFirmwareDescription();
    ASSERT_EQ(host.boxes.size(), 1u);
    EXPECT_EQ(host.boxes[0].details, "Not a regular file (" + dir.File("Pellacore_AT.txt") +
                                         ")\n\nIt is a FIFO: name a regular file here.");

    std::filesystem::remove(dir.File("Pellacore_AT.txt"));
    dir.Write("Pellacore_AT.txt", "V2.0\nfw.bin\n");
    ASSERT_EQ(mkfifo(dir.File("fw.bin").c_str(), 0600), 0);
    host = RecordingHost{};
    dlg.LoadFirmwareDescription();
    ASSERT_EQ(host.boxes.size(), 1u);
    EXPECT_EQ(host.boxes[0].text, "Unable to open the firmware hex file:     \n     fw.bin     ");
    EXPECT_EQ(host.boxes[0].details.rfind("Not a regular file", 0), 0u) << host.boxes[0].details;
}

TEST_F(FirmwareDescription, FirmwareFileLockedByAnotherProgramFailsAtOnce)
{
    dir.Write("Pellacore_AT.txt", "V2.0\nfw.bin\n");
    WriteFirmware("fw.bin");
    HeldLock lock(dir.File("fw.bin"));
    ASSERT_TRUE(lock.locked);

    dlg.LoadFirmwareDescription();

    ASSERT_EQ(host.boxes.size(), 1u);
    EXPECT_EQ(host.boxes[0].text, "Unable to open the firmware hex file:     \n     fw.bin     ");
    EXPECT_NE(host.boxes[0].details.find("in use by another program"), std::string::npos)
        << host.boxes[0].details;
    EXPECT_EQ(host.Text(ControlId::kFirmwareFileLine), "Firmware file  =  fw.bin");
    EXPECT_FALSE(host.Enabled(ControlId::kBeginUpdate));
    EXPECT_EQ(dlg.firmwareFile, "");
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

    dlg.LoadFirmwareDescription();

    ASSERT_TRUE(host.boxes.empty()) << host.boxes[0].details;
    EXPECT_EQ(dlg.firmwareFile, "fw.bin");
    EXPECT_TRUE(CheckFirmware(world.files, dir.Dir(), "fw.bin").usable);
}

TEST_F(FirmwareDescription, DescriptionLockedByAnotherProgramShowsTheDescriptionBox)
{
    dir.Write("Pellacore_AT.txt", "V2.0\nfw.bin\n");
    WriteFirmware("fw.bin");
    HeldLock lock(dir.File("Pellacore_AT.txt"));
    ASSERT_TRUE(lock.locked);

    dlg.LoadFirmwareDescription();

    ASSERT_EQ(host.boxes.size(), 1u);
    EXPECT_EQ(host.boxes[0].text.rfind("Unable to open the firmware description file:", 0), 0u);
    EXPECT_NE(host.boxes[0].details.find("in use by another program"), std::string::npos);
    EXPECT_FALSE(host.Enabled(ControlId::kBeginUpdate));
    EXPECT_EQ(host.texts.count(ControlId::kFirmwareFileLine), 0u);
}

// A later check (update start, transfer) sees the file as it is now and keeps the description.
TEST_F(FirmwareDescription, LaterCheckSeesARemovedOrReplacedFirmwareFile)
{
    dir.Write("Pellacore_AT.txt", "V2.0\nfw.bin\n");
    WriteFirmware("fw.bin");
    dlg.LoadFirmwareDescription();
    ASSERT_TRUE(host.boxes.empty());

    std::filesystem::remove(dir.File("fw.bin"));
    host.events.clear();
    EXPECT_FALSE(dlg.CheckFirmwareFile());
    ASSERT_EQ(host.boxes.size(), 1u);
    EXPECT_EQ(host.boxes[0].text, "Unable to open the firmware hex file:     \n     fw.bin     ");
    EXPECT_EQ(host.boxes[0].title, kBoxTitle);
    // The box first, then the button, then the line.
    EXPECT_EQ(host.events, (std::vector<std::string>{"box " + host.boxes[0].text, "enable 1006 0",
                                                     "text 1008 Firmware file  =  fw.bin"}));
    EXPECT_EQ(dlg.firmwareVersion, "V2.0");
    EXPECT_EQ(dlg.firmwareFile, "fw.bin");

    dir.Write("fw.bin", "new");
    SetWriteTime(dir.File("fw.bin"), kFirmwareWritten + 86400 + 3600);
    EXPECT_TRUE(dlg.CheckFirmwareFile());
    EXPECT_EQ(host.Text(ControlId::kFirmwareFileLine), "Firmware file  =  fw.bin     (1-3-2024,  4:04:05 AM)");
    EXPECT_EQ(host.boxes.size(), 1u);
}

}  // namespace
