// Building and deleting the page image on real files; a file-system wrapper injects the failures
// of a full disk and an unreadable firmware file.
#include "firmware/PageImage.h"
#include "platform/linux/LinuxFileSystem.h"
#include "tests/support/ExpectedTexts.h"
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

const std::string kErrorTitle = Expected::kErrorTitle;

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
    // Builds the image of firmware fw.bin at place, keeping it open as an update does until the
    // transfer; a failed build gives back its message.
    bool Build()
    {
        build = BuildPageImage(files, program.File("fw.bin"), place);
        return build.Built();
    }
    void Delete()
    {
        build.image.reset();
        DeletePageImage(files, place);
    }
    std::string ImagePath() const { return place.ImagePath(); }
    bool ImageExists() const { return std::filesystem::exists(std::filesystem::symlink_status(ImagePath())); }

    void ExpectMessage(const std::string& text, const std::string& title, const std::string& inDetails)
    {
        ASSERT_TRUE(build.message.has_value());
        EXPECT_EQ(build.message->text, text);
        EXPECT_EQ(build.message->title, title);
        EXPECT_EQ(build.message->icon, MessageIcon::None);
        EXPECT_NE(build.message->details.find(inDetails), std::string::npos) << build.message->details;
    }

    TempDir program;
    TempDir temp;
    FaultyFileSystem files;
    PageImagePlace place{temp.Dir(), "", UniquePageImageName()};
    PageImageBuild build;
};

class PageImageSizes : public PageImage, public ::testing::WithParamInterface<size_t> {};

TEST_P(PageImageSizes, CopiesWholePagesFilledWithFF)
{
    const std::string firmware = Firmware(GetParam());
    program.Write("fw.bin", firmware);

    ASSERT_TRUE(Build());

    EXPECT_FALSE(build.message.has_value());
    EXPECT_EQ(build.pagesRequired, static_cast<int32_t>((GetParam() + 511) / 512));
    EXPECT_EQ(build.pagesWritten, build.pagesRequired);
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

// Every update names its image anew: two names are never the same.
TEST_F(PageImage, EveryUpdateHasAnImageNameOfItsOwn)
{
    const std::string first = UniquePageImageName();
    const std::string second = UniquePageImageName();
    EXPECT_NE(first, second);
    for (const std::string& name : {first, second}) {
        ASSERT_EQ(name.size(), 4u + 16u + 4u) << name;
        EXPECT_EQ(name.rfind("Hex-", 0), 0u) << name;
        EXPECT_EQ(name.substr(20), ".tmp") << name;
        EXPECT_EQ(name.find_first_not_of("0123456789abcdef", 4), 20u) << name;
    }
}

TEST_F(PageImage, MissingFirmwareFileDeletesAnImageLeftAtItsPlace)
{
    program.Write("fw.bin", Firmware(1024));
    ASSERT_TRUE(Build());
    build.image.reset();
    ASSERT_TRUE(ImageExists());
    std::filesystem::remove(program.File("fw.bin"));

    EXPECT_FALSE(Build());

    EXPECT_EQ(build.failure, PageImageFailure::FirmwareUnopenable);
    ExpectMessage("Unable to open the firmware file.", kErrorTitle, "No such file or directory");
    EXPECT_FALSE(ImageExists());
}

TEST_F(PageImage, ATemporaryDirectoryThatIsGoneSaysSo)
{
    program.Write("fw.bin", Firmware(600));
    place.tempDir = temp.Dir() + "gone/";
    EXPECT_FALSE(Build());
    EXPECT_EQ(build.failure, PageImageFailure::ImageUncreatable);
    ExpectMessage(Expected::kImageUncreatable, kErrorTitle, "No such file or directory");
}

// Whatever already stands under the image's name (planted by someone who guessed it) is refused and
// stays as it was: the image is always a new file the build creates.
TEST_F(PageImage, ANameThatIsTakenIsRefusedAndLeftAsItWas)
{
    const std::string before(700, '\x22');
    program.Write("fw.bin", Firmware(600));
    program.Write("target", before);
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
        p.plant(ImagePath());

        EXPECT_FALSE(Build());
        EXPECT_EQ(build.failure, PageImageFailure::ImageUncreatable);
        ExpectMessage(Expected::kImageUncreatable, kErrorTitle, "File exists");
        if (std::filesystem::is_regular_file(std::filesystem::symlink_status(ImagePath()))) {
            EXPECT_EQ(ReadAll(ImagePath()), before);
        }
        EXPECT_EQ(ReadAll(program.File("target")), before);
        std::filesystem::remove_all(ImagePath());
    }
}

// A firmware that grows past what a firmware can be while it is copied (here: a file of 2 GiB - 1
// bytes that the check never saw) is not copied whole: the counts stay small and defined, the build
// fails at the bound and leaves nothing behind.
TEST_F(PageImage, AHugeFirmwareStopsAtTheBoundWithDefinedCounts)
{
    program.Write("fw.bin", "");
    std::filesystem::resize_file(program.File("fw.bin"), (uintmax_t{1} << 31) - 1);   // sparse

    EXPECT_FALSE(Build());

    EXPECT_EQ(build.failure, PageImageFailure::FirmwareTooLarge);
    ExpectMessage("Unable to read the firmware file.", kErrorTitle, "grew beyond 16777216 bytes");
    EXPECT_FALSE(ImageExists());
    EXPECT_EQ(EntriesIn(temp.path), 0u);
}

TEST_F(PageImage, TemporaryDirectoryThatFailedItsCheckIsNotWrittenNorCleaned)
{
    program.Write("fw.bin", Firmware(600));
    temp.Write("Hex.tmp", "someone else's");
    place.tempDirProblem = "The temporary directory belongs to another user.";
    place.name = "Hex.tmp";

    EXPECT_FALSE(Build());
    EXPECT_EQ(build.failure, PageImageFailure::ImageUncreatable);
    ExpectMessage(Expected::kImageUncreatable, kErrorTitle, "");
    EXPECT_EQ(build.message->details, place.tempDirProblem);

    Delete();
    EXPECT_EQ(ReadAll(temp.File("Hex.tmp")), "someone else's");
    EXPECT_EQ(EntriesIn(temp.path), 1u);
}

TEST_F(PageImage, FullDiskLeavesNothingBehind)
{
    program.Write("fw.bin", Firmware(1600));
    files.writeLimit = 1000;   // the second page fits only in part

    EXPECT_FALSE(Build());

    EXPECT_EQ(build.failure, PageImageFailure::ImageUnwritable);
    ExpectMessage("Unable to write the temporary firmware file.", kErrorTitle, "No space left on device");
    EXPECT_FALSE(ImageExists());
    EXPECT_FALSE(build.image);
}

TEST_F(PageImage, UnreadableFirmwareFileLeavesNothingBehind)
{
    program.Write("fw.bin", Firmware(1600));
    files.readLimit = 1024;   // fails in the third page

    EXPECT_FALSE(Build());

    EXPECT_EQ(build.failure, PageImageFailure::FirmwareUnreadable);
    ExpectMessage("Unable to read the firmware file.", kErrorTitle, "Input/output error");
    EXPECT_FALSE(ImageExists());
}

// The firmware file shrank while it was copied: the counts differ and the image waits for the
// cancel; the box carries no title of its own (the host gives it the application's name).
TEST_F(PageImage, PageCountMismatchShowsBothCountsAndLeavesTheImageToTheCancel)
{
    program.Write("fw.bin", Firmware(100));
    files.lengthExtra = 600;

    EXPECT_FALSE(Build());

    EXPECT_EQ(build.failure, PageImageFailure::PageCountMismatch);
    EXPECT_EQ(build.pagesRequired, 2);
    EXPECT_EQ(build.pagesWritten, 1);
    ExpectMessage("Invalid binary output file: \n    Number of pages required = 2\n    Number of pages written = 1",
                  "", "");
    EXPECT_EQ(ReadAll(ImagePath()), PaddedToPages(Firmware(100)));
    Delete();
    EXPECT_FALSE(ImageExists());
}

TEST_F(PageImage, DeleteRemovesTheImageAndIsSilentWhenThereIsNone)
{
    Delete();   // before any build
    program.Write("fw.bin", Firmware(600));
    ASSERT_TRUE(Build());
    Delete();
    EXPECT_FALSE(ImageExists());

    Delete();
    place.tempDir = temp.Dir() + "gone/";
    Delete();
    EXPECT_EQ(EntriesIn(temp.path), 0u);
}

}  // namespace
