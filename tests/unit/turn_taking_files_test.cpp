// The jobs of one run on the files they open: readers share a file, a writer waits for its turn
// instead of failing as if another program held the file.
#include "cli/TurnTakingFileSystem.h"
#include "tests/support/SystemFileSystem.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <thread>

namespace {

using namespace std::chrono_literals;

// Readers share a file, on the system as through the turns: the jobs (and other updaters) all read
// the firmware file at once, while a writer is still refused at once by the system.
TEST(TurnTakingFiles, ReadersShareAFileAndAWriterIsRefused)
{
    TempDir dir;
    dir.Write("firmware.bin", "firmware");
    const std::string path = dir.File("firmware.bin");
    SystemFileSystem system;
    TurnTakingFileSystem files(system);

    SystemError error;
    const std::unique_ptr<File> first = files.OpenExclusive(path, FileMode::Read, error);
    ASSERT_TRUE(first) << error.Details();
    const std::unique_ptr<File> other = system.OpenExclusive(path, FileMode::Read, error);
    ASSERT_TRUE(other) << error.Details();
    auto second = std::async(std::launch::async, [&] {
        SystemError secondError;
        std::unique_ptr<File> file = files.OpenExclusive(path, FileMode::Read, secondError);
        char bytes[8] = {};
        return file && file->Read(bytes, sizeof bytes) == 8 ? std::string(bytes, 8) : secondError.Details();
    });
    EXPECT_EQ(second.get(), "firmware");

    SystemError refused;
    EXPECT_FALSE(system.OpenExclusive(path, FileMode::ReadWrite, refused));
    EXPECT_NE(refused.reason.find("in use by another program"), std::string::npos) << refused.Details();
}

// A writer through the turns waits for this process's readers to close the file.
TEST(TurnTakingFiles, AWriterWaitsForTheReadersToCloseTheFile)
{
    TempDir dir;
    dir.Write("firmware.bin", "firmware");
    const std::string path = dir.File("firmware.bin");
    SystemFileSystem system;
    TurnTakingFileSystem files(system);

    SystemError error;
    std::unique_ptr<File> reader = files.OpenExclusive(path, FileMode::Read, error);
    ASSERT_TRUE(reader) << error.Details();
    auto writer = std::async(std::launch::async, [&] {
        SystemError writerError;
        std::unique_ptr<File> file = files.OpenExclusive(path, FileMode::ReadWrite, writerError);
        return file ? std::string("opened") : writerError.Details();
    });
    // Still waiting while the reader holds the file.
    EXPECT_EQ(writer.wait_for(100ms), std::future_status::timeout);
    reader.reset();
    EXPECT_EQ(writer.get(), "opened");
}

TEST(TurnTakingFiles, AFailedOpenGivesTheTurnBackAndOtherPathsNeverWait)
{
    TempDir dir;
    dir.Write("a.bin", "a");
    dir.Write("b.bin", "b");
    SystemFileSystem system;
    TurnTakingFileSystem files(system);

    SystemError error;
    EXPECT_FALSE(files.OpenExclusive(dir.File("missing.bin"), FileMode::Read, error));
    EXPECT_TRUE(error.Failed());
    // The failed path is free again: a second try fails at once as well, instead of waiting.
    error = {};
    EXPECT_FALSE(files.OpenExclusive(dir.File("missing.bin"), FileMode::Read, error));
    EXPECT_TRUE(error.Failed());

    const std::unique_ptr<File> a = files.OpenExclusive(dir.File("a.bin"), FileMode::Read, error);
    ASSERT_TRUE(a);
    // A file made by one job while another holds a different one (the page images).
    const std::unique_ptr<File> b = files.OpenExclusive(dir.File("b.bin"), FileMode::Read, error);
    EXPECT_TRUE(b);
    const std::unique_ptr<File> made = files.OpenExclusive(dir.File("Hex-1.tmp"), FileMode::CreateNew, error);
    EXPECT_TRUE(made);
}

}  // namespace
