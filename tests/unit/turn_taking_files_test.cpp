// The jobs of one run take turns on a file they all open exclusively (the firmware file): the
// second waits for the first to close it instead of failing as if another program held it.
#include "cli/TurnTakingFileSystem.h"
#include "tests/support/SystemFileSystem.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <thread>

namespace {

using namespace std::chrono_literals;

TEST(TurnTakingFiles, ASecondJobWaitsForTheFirstToCloseTheFile)
{
    TempDir dir;
    dir.Write("firmware.bin", "firmware");
    const std::string path = dir.File("firmware.bin");
    SystemFileSystem system;
    TurnTakingFileSystem files(system);

    SystemError error;
    std::unique_ptr<File> first = files.OpenExclusive(path, FileMode::Read, error);
    ASSERT_TRUE(first) << error.Details();
    // Without turns the second open fails while the first is open: the fault this prevents.
    SystemError refused;
    EXPECT_FALSE(system.OpenExclusive(path, FileMode::Read, refused));
    EXPECT_TRUE(refused.Failed());

    auto second = std::async(std::launch::async, [&] {
        SystemError secondError;
        std::unique_ptr<File> file = files.OpenExclusive(path, FileMode::Read, secondError);
        char bytes[8] = {};
        return file && file->Read(bytes, sizeof bytes) == 8 ? std::string(bytes, 8) : secondError.Details();
    });
    // Still waiting while the first holds the file.
    EXPECT_EQ(second.wait_for(100ms), std::future_status::timeout);
    first.reset();
    EXPECT_EQ(second.get(), "firmware");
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
