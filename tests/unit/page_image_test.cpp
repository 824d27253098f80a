// Building and deleting the page image on real files; a file-system wrapper injects the failures
// of a full disk and an unreadable firmware file.
#include "firmware/PageImage.h"
#include "platform/linux/LinuxFileSystem.h"
#include "tests/support/FakePlatform.h"
#include "tests/support/RecordingHost.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <limits>
#include <string>
#include <sys/file.h>
#include <unistd.h>

namespace {

const std::string kErrorTitle = "Firmware Update Error";

std::string ReadAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Firmware bytes that differ from page to page and include 0xFF, so filling and order both show.
std::string Firmware(size_t length)
{
    std::string bytes(length, '\0');
    for (size_t i = 0; i < length; ++i) bytes[i] = static_cast<char>((i * 7 + i / 512 + 3) & 0xFF);
    return bytes;
}

std::string PaddedToPages(std::string bytes)
{
    bytes.append((512 - bytes.size() % 512) % 512, '\xFF');
    return bytes;
}

// Real files whose writes stop with "no space left" after writeLimit bytes, whose reads fail with
// an I/O error after readLimit bytes, and whose length is reported lengthExtra bytes too long.
class FaultyFileSystem : public FileSystem {
public:
    size_t writeLimit = std::numeric_limits<size_t>::max();
    size_t readLimit = std::numeric_limits<size_t>::max();
    int64_t lengthExtra = 0;

    std::unique_ptr<File> OpenExclusive(const std::string& path, FileMode mode, SystemError& error) override
    {
        auto file = real.OpenExclusive(path, mode, error);
        if (!file) return nullptr;
        return std::make_unique<FaultyFile>(std::move(file), *this, path);
    }
    bool Exists(const std::string& path) override { return real.Exists(path); }
    std::optional<FileIdentity> IdentityOf(const std::string& path) override { return real.IdentityOf(path); }
    bool Remove(const std::string& path) override { return real.Remove(path); }

private:
    class FaultyFile : public File {
    public:
        FaultyFile(std::unique_ptr<File> file, FaultyFileSystem& faults, std::string path)
            : file(std::move(file)), faults(faults), path(std::move(path)) {}
        int64_t Length() override { return file->Length() + faults.lengthExtra; }
        bool Seek(int64_t offset) override { return file->Seek(offset); }
        int64_t Read(void* buffer, size_t count) override
        {
            if (readDone + count > faults.readLimit) {
                readError = {EIO, "Input/output error (" + path + ")", ""};
                return -1;
            }
            const int64_t n = file->Read(buffer, count);
            if (n > 0) readDone += static_cast<size_t>(n);
            return n;
        }
        SystemError LastReadError() const override { return readError; }
        int64_t Write(const void* data, size_t count, SystemError& error) override
        {
            if (written + count > faults.writeLimit) {
                // The disk takes what fits, then is full.
                const size_t fits = faults.writeLimit - written;
                if (fits > 0 && file->Write(data, fits, error) < 0) return -1;
                written += fits;
                error = {ENOSPC, "No space left on device (" + path + ")", "The disk is full."};
                return -1;
            }
            const int64_t n = file->Write(data, count, error);
            if (n > 0) written += static_cast<size_t>(n);
            return n;
        }
        std::optional<LocalTime> LastWriteLocalTime() override { return file->LastWriteLocalTime(); }
        FileIdentity Identity() override { return file->Identity(); }
        uint64_t LinkCount() override { return file->LinkCount(); }

    private:
        std::unique_ptr<File> file;
        FaultyFileSystem& faults;
        std::string path;
        size_t readDone = 0;
        size_t written = 0;
        SystemError readError;
    };

    LinuxFileSystem real;
};

class PageImage : public ::testing::Test {
protected:
    void SetUp() override { place = {temp.Dir(), "", UniquePageImageName()}; }
    // Builds the image as an update does; a failure's message is shown as the window shows it (a
    // message without a title under the application's name).
    bool Build()
    {
        PageImageBuild build = BuildPageImage(files, program.File("fw.bin"), place);
        built = std::move(build.image);
        if (build.message) {
            Message shown = *build.message;
            if (shown.title.empty()) shown.title = "pellacore-update";
            host.ShowMessageBox(shown);
        }
        return build.Built();
    }
    void Delete()
    {
        built.reset();
        DeletePageImage(files, place);
    }
    // The image of this update: every update names its own.
    std::string ImagePath() const { return place.ImagePath(); }
    bool ImageExists() const { return std::filesystem::exists(std::filesystem::symlink_status(ImagePath())); }

    void ExpectOneBox(const std::string& text, const std::string& title)
    {
        ASSERT_EQ(host.boxes.size(), 1u);
        EXPECT_EQ(host.boxes[0].text, text);
        EXPECT_EQ(host.boxes[0].title, title);
        EXPECT_EQ(host.boxes[0].icon, MessageIcon::None);
    }

    TempDir program;
    TempDir temp;
    FakeWorld world;
    FaultyFileSystem files;
    RecordingHost host;
    PageImagePlace place;
    std::unique_ptr<File> built;
};

class PageImageSizes : public PageImage, public ::testing::WithParamInterface<size_t> {};

TEST_P(PageImageSizes, CopiesWholePagesFilledWithFF)
{
    const std::string firmware = Firmware(GetParam());
    program.Write("fw.bin", firmware);

    ASSERT_TRUE(Build());

    EXPECT_TRUE(host.boxes.empty());
    ASSERT_TRUE(ImageExists()) << "an empty firmware file gives an empty image";
    const std::string image = ReadAll(ImagePath());
    EXPECT_EQ(image.size(), (GetParam() + 511) / 512 * 512);
    EXPECT_EQ(image, PaddedToPages(firmware));
}

INSTANTIATE_TEST_SUITE_P(Lengths, PageImageSizes, ::testing::Values(0, 1, 511, 512, 513, 1536, 1600));

// Images of other updates (the window beside the terminal program, an earlier run) are never
// reused, read or changed: each update writes a new file of its own.
TEST_F(PageImage, ImagesOfOtherUpdatesAreLeftAsTheyAre)
{
    temp.Write("Hex.tmp", std::string(4096, '\x11'));
    temp.Write("Hex-0123456789abcdef.tmp", std::string(512, '\x22'));
    const std::string firmware = Firmware(513);
    program.Write("fw.bin", firmware);

    ASSERT_TRUE(Build());
    EXPECT_EQ(ReadAll(ImagePath()), PaddedToPages(firmware));
    EXPECT_EQ(ReadAll(temp.File("Hex.tmp")), std::string(4096, '\x11'));
    EXPECT_EQ(ReadAll(temp.File("Hex-0123456789abcdef.tmp")), std::string(512, '\x22'));
    EXPECT_EQ(EntriesIn(temp.path), 3u);
    EXPECT_EQ(std::filesystem::status(ImagePath()).permissions() & std::filesystem::perms::all,
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
}

TEST_F(PageImage, MissingFirmwareFileDeletesTheImageOfThisUpdate)
{
    program.Write("fw.bin", Firmware(1024));
    ASSERT_TRUE(Build());
    ASSERT_TRUE(ImageExists());
    std::filesystem::remove(program.File("fw.bin"));

    EXPECT_FALSE(Build());

    ExpectOneBox("Unable to open the firmware file.", kErrorTitle);
    EXPECT_NE(host.boxes[0].details.find("No such file or directory"), std::string::npos);
    EXPECT_FALSE(ImageExists());
}

TEST_F(PageImage, ATemporaryDirectoryThatIsGoneSaysSo)
{
    program.Write("fw.bin", Firmware(600));
    place.tempDir = temp.Dir() + "gone/";
    EXPECT_FALSE(Build());
    ExpectOneBox("Unable to create the temporary firmware file.", kErrorTitle);
    EXPECT_NE(host.boxes[0].details.find("No such file or directory"), std::string::npos);
}

// Whatever already stands under the image's name (planted by someone who guessed it) is refused and
// stays as it was: the image is always a new file the build creates.
TEST_F(PageImage, ANameThatIsTakenIsRefusedAndLeftAsItWas)
{
    const std::string before(700, '\x22');
    program.Write("fw.bin", Firmware(600));
    program.Write("target", before);
    const PageImagePlace place{temp.Dir(), "", "Hex-planted.tmp"};
    struct Planted {
        const char* what;
        std::function<void(const std::string& imagePath)> plant;
    };
    const Planted planted[] = {
        {"a file of someone else's", [&](const std::string& path) { std::ofstream(path) << before; }},
        {"a hard link to another file",
         [&](const std::string& path) { std::filesystem::create_hard_link(program.File("target"), path); }},
        {"a symbolic link",
         [&](const std::string& path) { std::filesystem::create_symlink(program.File("target"), path); }},
        {"a directory", [&](const std::string& path) { std::filesystem::create_directory(path); }},
    };
    for (const Planted& p : planted) {
        SCOPED_TRACE(p.what);
        p.plant(place.ImagePath());

        const PageImageBuild build = BuildPageImage(files, program.File("fw.bin"), place);
        EXPECT_EQ(build.failure, PageImageFailure::ImageUncreatable);
        ASSERT_TRUE(build.message.has_value());
        EXPECT_EQ(build.message->text, "Unable to create the temporary firmware file.");
        EXPECT_NE(build.message->details.find("File exists"), std::string::npos) << build.message->details;
        if (std::filesystem::is_regular_file(std::filesystem::symlink_status(place.ImagePath()))) {
            EXPECT_EQ(ReadAll(place.ImagePath()), before);
        }
        EXPECT_EQ(ReadAll(program.File("target")), before);
        std::filesystem::remove_all(place.ImagePath());
    }
}

// A firmware that grows past what a firmware can be while it is copied (here: a file of 2 GiB - 1
// bytes that the check never saw) is not copied whole: the counts stay small and defined, the build
// fails at the bound and leaves nothing behind.
TEST_F(PageImage, AHugeFirmwareStopsAtTheBoundWithDefinedCounts)
{
    program.Write("fw.bin", "");
    std::filesystem::resize_file(program.File("fw.bin"), (uintmax_t{1} << 31) - 1);   // sparse
    const PageImagePlace place{temp.Dir(), "", "Hex-huge.tmp"};

    const PageImageBuild build = BuildPageImage(files, program.File("fw.bin"), place);

    EXPECT_EQ(build.failure, PageImageFailure::FirmwareTooLarge);
    ASSERT_TRUE(build.message.has_value());
    EXPECT_EQ(build.message->text, "Unable to read the firmware file.");
    EXPECT_NE(build.message->details.find("grew beyond 16777216 bytes"), std::string::npos) << build.message->details;
    EXPECT_FALSE(std::filesystem::exists(place.ImagePath()));
    EXPECT_EQ(EntriesIn(temp.path), 0u);
}

TEST_F(PageImage, TemporaryDirectoryThatFailedItsCheckIsNotWritten)
{
    program.Write("fw.bin", Firmware(600));
    temp.Write("Hex.tmp", "someone else's");
    place.tempDirProblem = "The temporary directory belongs to another user.";

    EXPECT_FALSE(Build());
    ExpectOneBox("Unable to create the temporary firmware file.", kErrorTitle);
    EXPECT_EQ(host.boxes[0].details, place.tempDirProblem);

    Delete();
    EXPECT_EQ(ReadAll(temp.File("Hex.tmp")), "someone else's");
    EXPECT_EQ(EntriesIn(temp.path), 1u);
    EXPECT_EQ(host.boxes.size(), 1u);
}

TEST_F(PageImage, FullDiskLeavesNothingBehind)
{
    program.Write("fw.bin", Firmware(1600));
    files.writeLimit = 1000;   // the second page fits only in part

    EXPECT_FALSE(Build());

    ExpectOneBox("Unable to write the temporary firmware file.", kErrorTitle);
    EXPECT_NE(host.boxes[0].details.find("No space left on device"), std::string::npos);
    EXPECT_FALSE(ImageExists());
    Delete();   // the cancel that follows
    EXPECT_FALSE(ImageExists());
    EXPECT_EQ(host.boxes.size(), 1u);
}

TEST_F(PageImage, UnreadableFirmwareFileLeavesNothingBehind)
{
    program.Write("fw.bin", Firmware(1600));
    files.readLimit = 1024;   // fails in the third page

    EXPECT_FALSE(Build());

    ExpectOneBox("Unable to read the firmware file.", kErrorTitle);
    EXPECT_NE(host.boxes[0].details.find("Input/output error"), std::string::npos);
    EXPECT_FALSE(ImageExists());
}

// The firmware file shrank while it was copied: the counts differ and the image waits for the cancel.
TEST_F(PageImage, PageCountMismatchShowsBothCountsUnderTheApplicationName)
{
    program.Write("fw.bin", Firmware(100));
    files.lengthExtra = 600;

    EXPECT_FALSE(Build());

    ExpectOneBox("Invalid binary output file: \n    Number of pages required = 2\n    Number of pages written = 1",
                 "pellacore-update");
    EXPECT_EQ(ReadAll(ImagePath()), PaddedToPages(Firmware(100)));
    Delete();
    EXPECT_FALSE(ImageExists());
}

TEST_F(PageImage, DeleteRemovesTheImageAndIsSilentWhenThereIsNone)
{
    Delete();   // before any update
    program.Write("fw.bin", Firmware(600));
    ASSERT_TRUE(Build());
    host.events.clear();
    Delete();
    EXPECT_FALSE(ImageExists());

    Delete();
    place.tempDir = temp.Dir() + "gone/";
    Delete();
    EXPECT_TRUE(host.boxes.empty());
    EXPECT_TRUE(host.events.empty());
}

}  // namespace
