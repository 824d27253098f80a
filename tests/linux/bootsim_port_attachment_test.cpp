// The simulator's entry in serialcomm.conf: made, replaced and removed without disturbing the
// lines a person wrote, and read back by the updater's own port-list reader.
#include "platform/linux/SerialCommFile.h"
#include "sim/PortAttachment.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <optional>
#include <string>

namespace {

// Reads the whole file in binary mode, so the expected strings below are compared byte for byte,
// line endings included.
std::string Read(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(BootSimPortAttachment, ReplacesItsPortKeepsOtherLinesAndRemovesOnlyItsOwnEntry)
{
    TempDir dir;
    const std::string file = dir.File("serialcomm.conf");
    const std::string handWritten = "; my ports\n[Ports]\ncom7 = /dev/old\nCOM2=/dev/ttyUSB0\n\n[Other]\nCOM7=keep\n";
    dir.Write("serialcomm.conf", handWritten);
    {
        // Constructing the attachment drops the hand-written lower-case "com7" line from [Ports]
        // and appends COM7 at the end of that section, before its blank line; the COM7 under
        // [Other] is left alone.
        PortAttachment attachment(dir.Dir(), 7, "/dev/pts/9");
        EXPECT_EQ(attachment.FilePath(), file);
        EXPECT_EQ(Read(file), "; my ports\n[Ports]\nCOM2=/dev/ttyUSB0\nCOM7=/dev/pts/9\n\n[Other]\nCOM7=keep\n");
        // The updater's reader sees only [Ports]: COM2 first, then the simulator's COM7.
        const auto entries = ReadPortEntries(file);
        ASSERT_EQ(entries.size(), 2u);
        EXPECT_EQ(entries[1].key, "COM7");
        EXPECT_EQ(entries[1].path, "/dev/pts/9");
    }
    // Leaving the scope removes only the line the attachment wrote, so the file is back to the
    // hand-written text without the old com7 line.
    EXPECT_EQ(Read(file), "; my ports\n[Ports]\nCOM2=/dev/ttyUSB0\n\n[Other]\nCOM7=keep\n");

    // Another program pointed COM7 elsewhere meanwhile: its entry stays.
    {
        PortAttachment attachment(dir.Dir(), 7, "/dev/pts/9");
        // The file is replaced while the attachment lives; on destruction COM7 no longer names
        // /dev/pts/9, so the line is kept.
        dir.Write("serialcomm.conf", "[Ports]\nCOM7=/dev/pts/12\n");
    }
    EXPECT_EQ(Read(file), "[Ports]\nCOM7=/dev/pts/12\n");
}

TEST(BootSimPortAttachment, MakesTheDirectoryAndFileWhenMissing)
{
    TempDir dir;
    // Both directory levels are missing and the last holds a blank; the constructor must make
    // them.
    const std::string configDir = dir.File("config/Tolvenmark Systems") + "/";
    {
        PortAttachment attachment(configDir, 3, "/dev/pts/4");
        EXPECT_EQ(Read(configDir + "serialcomm.conf"), "[Ports]\nCOM3=/dev/pts/4\n");
    }
    // Removing the entry leaves the empty [Ports] header behind.
    EXPECT_EQ(Read(configDir + "serialcomm.conf"), "[Ports]\n");
}

}  // namespace
