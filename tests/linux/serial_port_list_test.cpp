// The port list on real files: serialcomm.conf under a temporary configuration directory, real
// device paths (plain files, links and a pseudo-terminal) and fake enumerated devices.
#include "platform/linux/LinuxSerialPortList.h"
#include "tests/linux/ChildRun.h"
#include "tests/support/ScopedEnvironment.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <pty.h>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace {

namespace fs = std::filesystem;
using Values = std::vector<std::pair<std::string, std::string>>;   // name (device path), data (key)

class PortList : public ::testing::Test {
protected:
    TempDir root;
    std::string userDir = root.Dir() + "user/Tolvenmark Systems/";
    std::string systemDir = root.Dir() + "system/Tolvenmark Systems/";
    std::vector<EnumeratedPort> devices;   // what the fake enumeration finds
    LinuxSerialPortList list{userDir, {systemDir}, [this] { return devices; }};

    // A file standing for a device node.
    std::string Device(const std::string& name)
    {
        fs::create_directories(root.path / "dev");
        root.Write("dev/" + name, "");
        return root.File("dev/" + name);
    }
    std::string Missing(const std::string& name) { return root.File("dev/" + name); }
    void WriteFile(const std::string& dir, const std::string& text)
    {
        fs::create_directories(dir);
        std::ofstream(dir + "serialcomm.conf", std::ios::binary) << text;
    }
    std::string UserFile() const
    {
        std::ifstream in(userDir + "serialcomm.conf", std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }
    Values ReadAll()
    {
        Values values;
        std::string name, data;
        int index = 0;
        for (; list.ReadValue(index, name, data, 501, 51) == 0; ++index) values.push_back({name, data});
        EXPECT_EQ(list.ReadValue(index, name, data, 501, 51), LinuxSerialPortList::kNoMoreItems);
        return values;
    }
};

TEST_F(PortList, InstalledEntriesAreThoseWhosePathExists)
{
    const std::string a = Device("ttyUSB0"), b = Device("ttyUSB1"), c = Device("ttyUSB2"), d = Device("ttyX");
    WriteFile(userDir, "; ports of the bench\n"
                       "[General]\nCOM9=" + Device("not-a-port-entry") + "\n"
                       "[Ports]\n"
                       "COM3=" + a + "\n"
                       "COM5=" + Missing("ttyUSB9") + "\n"
                       "com4 = \"" + b + "\"\r\n"
                       "COM007=" + c + "\n"
                       "Other=" + d + "\n"
                       "# COM8=" + d + "\n");
    ASSERT_TRUE(list.Open());
    EXPECT_EQ(ReadAll(), (Values{{a, "COM3"}, {b, "com4"}, {c, "COM007"}, {d, "Other"}}));
    list.Close();

    struct Case {
        int port;
        std::string devicePath;
    };
    const Case cases[] = {{3, a}, {4, b}, {5, ""}, {7, ""}, {9, ""}, {8, ""}, {150, ""}};
    for (const auto& c : cases) {
        EXPECT_EQ(list.DevicePath(c.port), c.devicePath) << "COM" << c.port;
        EXPECT_EQ(list.Describe(c.port), c.devicePath) << "COM" << c.port;   // no enumerated details
    }
    // Nothing was enumerated, so the file is left exactly as the person wrote it.
    EXPECT_EQ(UserFile().find("COM1="), std::string::npos);
}

// Attached by a link of the test's own, as socat or the simulator attach one: a freed /dev/pts/N may
// be handed to another process at once, so only the link's removal is sure to take the port away.
TEST_F(PortList, PseudoTerminalAttachedAsCom7)
{
    int master = -1, slave = -1;
    char name[256] = {};
    ASSERT_EQ(openpty(&master, &slave, name, nullptr, nullptr), 0);
    const std::string link = root.File("ttyCOM7");
    fs::create_symlink(name, link);
    WriteFile(userDir, "[Ports]\nCOM7=" + link + "\n");

    ASSERT_TRUE(list.Open());
    EXPECT_EQ(ReadAll(), (Values{{link, "COM7"}}));
    list.Close();
    EXPECT_EQ(list.DevicePath(7), link);

    fs::remove(link);   // detached, and with it the only installed port
    close(slave);
    close(master);
    EXPECT_FALSE(list.Open());
    EXPECT_EQ(list.DevicePath(7), "");
}

TEST_F(PortList, NoFilesAndNothingEnumeratedIsNoList)
{
    EXPECT_FALSE(list.Open());
    std::string name, data;
    EXPECT_EQ(list.ReadValue(0, name, data, 501, 51), LinuxSerialPortList::kInvalidHandle);
    EXPECT_FALSE(fs::exists(userDir + "serialcomm.conf"));

    WriteFile(userDir, "[Ports]\nCOM2=" + Missing("ttyUSB0") + "\n");   // entries, none installed
    EXPECT_FALSE(list.Open());
}

TEST_F(PortList, EnumeratedPortsGetTheLowestFreeNumbersAndKeepThem)
{
    const std::string ftdi = Device("ttyUSB0"), acm = Device("ttyACM0"), pinned = Device("ttyUSB1");
    fs::create_directories(root.path / "by-id");
    const std::string ftdiById = root.File("by-id/usb-FTDI_FT232R_USB_UART_A50285BI-if00-port0");
    fs::create_symlink(ftdi, ftdiById);
    devices = {
        {acm, "", "", ""},
        {ftdi, ftdiById, "FT232R USB UART", "A50285BI"},
        {pinned, "", "CP2102", ""},   // named by its node in the user's file
    };
    const std::string handWritten = "# numbers of this bench\n"
                                    "[Ports]\n"
                                    "COM1=" + Missing("ttyUSB7") + "\n"   // unplugged: keeps its number
                                    "COM2=" + Device("ttyS4") + "\n"
                                    "COM12=" + pinned + "\n"
                                    "\n"
                                    "[Notes]\n"
                                    "bench=3\n";
    WriteFile(userDir, handWritten);
    WriteFile(systemDir, "[Ports]\nCOM3=" + Missing("ttyS9") + "\n");

    ASSERT_TRUE(list.Open());
    list.Close();
    // By stable path: the by-id link sorts before the ACM node. 1, 2 and 3 are taken.
    const std::string afterFirst = "# numbers of this bench\n"
                                   "[Ports]\n"
                                   "COM1=" + Missing("ttyUSB7") + "\n"
                                   "COM2=" + Device("ttyS4") + "\n"
                                   "COM12=" + pinned + "\n"
                                   "COM4=" + ftdiById + "\n"
                                   "COM5=" + acm + "\n"
                                   "\n"
                                   "[Notes]\n"
                                   "bench=3\n";
    EXPECT_EQ(UserFile(), afterFirst);
    EXPECT_EQ(list.WriteProblem(), "");
    EXPECT_EQ(list.DevicePath(4), ftdiById);
    EXPECT_EQ(list.Describe(4), ftdi + " \u2014 FT232R USB UART, serial A50285BI");
    EXPECT_EQ(list.Describe(12), pinned + " \u2014 CP2102");
    EXPECT_EQ(list.Describe(5), acm);

    // A second refresh finds every port named: nothing changes.
    ASSERT_TRUE(list.Open());
    EXPECT_EQ(ReadAll(), (Values{{Device("ttyS4"), "COM2"}, {pinned, "COM12"}, {ftdiById, "COM4"}, {acm, "COM5"}}));
    list.Close();
    EXPECT_EQ(UserFile(), afterFirst);

    // The person moves the ACM port to COM9 by hand; a new adapter then takes the freed 5.
    std::string edited = afterFirst;
    edited.replace(edited.find("COM5="), 4, "COM9");
    edited += "; moved by hand\n";
    WriteFile(userDir, edited);
    const std::string added = Device("ttyUSB2");
    devices.push_back({added, "", "", ""});
    ASSERT_TRUE(list.Open());
    list.Close();
    std::string expected = edited;
    expected.insert(expected.find("\n\n[Notes]") + 1, "COM5=" + added + "\n");
    EXPECT_EQ(UserFile(), expected);
    EXPECT_EQ(list.DevicePath(9), acm);
    EXPECT_EQ(list.DevicePath(5), added);
}

TEST_F(PortList, NumbersNeverPassOneHundred)
{
    std::string text = "[Ports]\n";
    for (int n = 1; n <= 99; ++n) text += "COM" + std::to_string(n) + "=" + Missing("gone") + "\n";
    WriteFile(userDir, text);
    devices = {{Device("ttyUSB0"), "", "", ""}, {Device("ttyUSB1"), "", "", ""}};
    ASSERT_TRUE(list.Open());
    EXPECT_EQ(ReadAll(), (Values{{Device("ttyUSB0"), "COM100"}}));
}

TEST_F(PortList, UserEntriesWinOverSystemEntries)
{
    const std::string mine = Device("mine"), theirs = Device("theirs"), shared = Device("shared"), site = Device("site");
    WriteFile(userDir, "[Ports]\nCOM8=" + mine + "\nCOM2=" + shared + "\n");
    WriteFile(systemDir, "[ports]\nCOM6=" + site + "\ncom8=" + theirs + "\nCOM3=" + shared + "\n");
    ASSERT_TRUE(list.Open());
    EXPECT_EQ(ReadAll(), (Values{{mine, "COM8"}, {shared, "COM2"}, {site, "COM6"}}));
    EXPECT_EQ(list.DevicePath(8), mine);
    EXPECT_EQ(list.DevicePath(3), "");
}

TEST_F(PortList, ValuesHonourTheCapacities)
{
    const std::string path = Device("ttyUSB0");
    const std::string longKey = "COM" + std::string(60, '1');
    WriteFile(userDir, "[Ports]\nCOM10=" + path + "\n" + longKey + "=" + path + "\nCOM11=" + path + "\n");
    ASSERT_TRUE(list.Open());
    struct Case {
        int index;
        size_t nameCapacity, dataCapacity;
        int result;
    };
    const Case cases[] = {
        {0, path.size() + 1, 6, 0},
        {0, path.size(), 6, LinuxSerialPortList::kMoreData},
        {0, path.size() + 1, 5, LinuxSerialPortList::kMoreData},
        {1, 501, 51, LinuxSerialPortList::kMoreData},   // a key of 63 characters does not fit 51 bytes
        {2, 501, 51, 0},
        {3, 501, 51, LinuxSerialPortList::kNoMoreItems},
    };
    for (const auto& c : cases) {
        std::string name = "before", data = "before";
        EXPECT_EQ(list.ReadValue(c.index, name, data, c.nameCapacity, c.dataCapacity), c.result)
            << c.index << " " << c.nameCapacity << " " << c.dataCapacity;
    }
}

TEST_F(PortList, FailedWriteBackStillListsThePort)
{
    root.Write("blocker", "");   // a file where the configuration directory must go
    LinuxSerialPortList blocked(root.File("blocker") + "/", {}, [this] { return devices; });
    devices = {{Device("ttyUSB0"), "", "", ""}};
    ASSERT_TRUE(blocked.Open());
    EXPECT_NE(blocked.WriteProblem(), "");
    std::string name, data;
    EXPECT_EQ(blocked.ReadValue(0, name, data, 501, 51), 0);
    EXPECT_EQ(data, "COM1");
    EXPECT_EQ(blocked.DevicePath(1), Device("ttyUSB0"));
}

// A listing for the shell completion (PELLACORE_PORT_LIST_READ_ONLY=1) shows a new port with the
// number it would get and writes nothing: neither the person's file nor, without one, its
// directory. The next ordinary refresh gives the port that number and writes it.
TEST_F(PortList, ReadOnlyListingWritesNothing)
{
    const std::string pinned = Device("ttyS4"), added = Device("ttyUSB0");
    devices = {{added, "", "", ""}};
    for (const bool hasFile : {true, false}) {
        SCOPED_TRACE(hasFile ? "with the person's file" : "without a file");
        fs::remove_all(root.path / "user");
        const std::string text = "[Ports]\nCOM1=" + pinned + "\n";
        if (hasFile) WriteFile(userDir, text);
        const std::string number = hasFile ? "COM2" : "COM1";
        {
            const std::string readOnly = "1";
            const ScopedEnvironment listing("PELLACORE_PORT_LIST_READ_ONLY", &readOnly);
            ASSERT_TRUE(list.Open());
            Values expected{{added, number}};
            if (hasFile) expected.insert(expected.begin(), {pinned, "COM1"});
            EXPECT_EQ(ReadAll(), expected);
            list.Close();
            EXPECT_EQ(list.WriteProblem(), "");
            if (hasFile) {
                EXPECT_EQ(UserFile(), text);
                EXPECT_EQ(std::distance(fs::directory_iterator(userDir), fs::directory_iterator()), 1);
            } else {
                EXPECT_FALSE(fs::exists(root.path / "user"));
            }
        }
        ASSERT_TRUE(list.Open());
        list.Close();
        EXPECT_EQ(UserFile(), (hasFile ? text : "[Ports]\n") + number + "=" + added + "\n");
    }
}

// The list as another process reads it: "open" or "closed", then name=data of every value, then
// WriteProblem(). For checks run in a child process, where a failed expectation would be lost.
std::string Report(LinuxSerialPortList& list)
{
    std::string text = list.Open() ? "open\n" : "closed\n";
    std::string name, data;
    for (int index = 0; list.ReadValue(index, name, data, 501, 51) == 0; ++index) text += name + "=" + data + "\n";
    return text + list.WriteProblem() + list.ReadProblem();
}

// What Report gives for a list whose file cannot be read: no list, and the file and why named.
std::string UnreadableReport(const std::string& file, const std::string& reason)
{
    return "closed\nThe port list " + file + " cannot be read (" + reason +
           "). No port is numbered until it can be read: correct its owner or permissions, or replace it with a "
           "file of at most 1 MiB.";
}

// What stands at path, without following a link: its type, its size, and where a link points.
std::string Snapshot(const std::string& path)
{
    struct stat info{};
    if (lstat(path.c_str(), &info) != 0) return "missing";
    std::string text = "mode " + std::to_string(info.st_mode & S_IFMT) + ", size " + std::to_string(info.st_size) +
                       ", inode " + std::to_string(info.st_ino);
    if (S_ISLNK(info.st_mode)) text += ", link to " + fs::read_symlink(path).string();
    return text;
}

// The person's file cannot be read by this user, in a directory the user may write. Writing the
// new number back would replace it with a file that holds only that number and lose the pinned
// ones: it must be left alone. Nor may any port be numbered, as the number given could be one the
// file gives to another device (COM1 here): there is no list until it can be read. Root reads every file, so
// as root the list is read by "nobody" in a child process; otherwise the file's mode takes the
// read away from this user.
TEST_F(PortList, UnreadableFileIsLeftAsItIs)
{
    const std::string device = Device("ttyUSB0");
    const std::string pinned = "[Ports]\nCOM1=" + Device("ttyUSB4") + "\n";
    WriteFile(userDir, pinned);
    const std::string file = userDir + "serialcomm.conf";
    if (geteuid() == 0) {
        // nobody reaches the devices and may write the directory of the file, but not read the file.
        ASSERT_TRUE(OpenToEveryone(root.Dir()));
        ASSERT_TRUE(OpenToEveryone(userDir));
        ASSERT_EQ(chmod(file.c_str(), 0600), 0);
    } else {
        ASSERT_EQ(chmod(file.c_str(), 0), 0);
    }
    const std::string before = Snapshot(file);
    devices = {{device, "", "", ""}};

    const ChildOutcome outcome = RunInChild([&] {
        if (!GiveUpRoot()) return std::string("cannot become nobody");
        LinuxSerialPortList reader(userDir, {}, [this] { return devices; });
        return Report(reader);
    });
    ASSERT_TRUE(outcome.Succeeded()) << outcome.Describe();
    EXPECT_EQ(outcome.output, UnreadableReport(file, "Permission denied"));
    EXPECT_EQ(Snapshot(file), before);
    ASSERT_EQ(chmod(file.c_str(), 0644), 0);
    EXPECT_EQ(UserFile(), pinned);
}

// The person keeps the list elsewhere and links to it (here through a second link, each relative
// to its own directory): the new number goes into the file at the end of the links, and the links
// stay as they were.
TEST_F(PortList, LinkedFileIsWrittenThroughItsLinks)
{
    const std::string device = Device("ttyUSB0");
    const std::string pinned = "; shared with the bench\n[Ports]\nCOM2=" + Device("ttyUSB4") + "\n";
    fs::create_directories(root.path / "shared");
    fs::create_directories(root.path / "links");
    fs::create_directories(userDir);
    root.Write("shared/ports.conf", pinned);
    fs::create_symlink("../shared/ports.conf", root.path / "links/ports.conf");
    fs::create_symlink("../../links/ports.conf", userDir + "serialcomm.conf");
    devices = {{device, "", "", ""}};

    ASSERT_TRUE(list.Open());
    EXPECT_EQ(list.WriteProblem(), "");
    EXPECT_EQ(UserFile(), pinned + "COM1=" + device + "\n");
    EXPECT_EQ(fs::read_symlink(userDir + "serialcomm.conf"), "../../links/ports.conf");
    EXPECT_EQ(fs::read_symlink(root.path / "links/ports.conf"), "../shared/ports.conf");
    // The temporary file was made beside the target and renamed onto it: none is left anywhere.
    for (const std::string& dir : {userDir, root.File("links"), root.File("shared")})
        EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 1) << dir;
}

// A FIFO waits in open() for a writer that never comes, /dev/zero never ends, and a huge file is no
// port list: none is read or replaced, as the user's file or as a system-wide one, and no port is
// numbered meanwhile. Each case runs
// in a child process with little memory to spare, so that a read that never ends fails the case,
// and not as root, so that a write through the link can never replace /dev/zero itself.
TEST_F(PortList, FileThatIsNoSmallRegularFileIsNeitherReadNorReplaced)
{
    const std::string device = Device("ttyUSB0");
    const std::string other = Device("ttyUSB9");
    struct Case {
        const char* what;
        std::function<void(const std::string& path)> make;
        const char* reason;   // as WriteProblem() gives it for the user's file
    };
    const Case cases[] = {
        {"a FIFO", [](const std::string& path) { ASSERT_EQ(mkfifo(path.c_str(), 0644), 0); },
         "it is a FIFO, not a regular file"},
        {"a link to /dev/zero", [](const std::string& path) { fs::create_symlink("/dev/zero", path); },
         "it is a character device, not a regular file"},
        {"a file larger than 1 MiB",
         [&other](const std::string& path) {
             std::ofstream out(path, std::ios::binary);
             out << "[Ports]\nCOM9=" << other << "\n";
             const std::string padding(1023, ';');
             for (int line = 0; line < 1100; ++line) out << padding << '\n';
         },
         "it is larger than 1 MiB"},
    };
    devices = {{device, "", "", ""}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string userFile = userDir + "serialcomm.conf", systemFile = systemDir + "serialcomm.conf";
        fs::remove_all(userDir);
        fs::remove_all(systemDir);
        fs::create_directories(userDir);
        fs::create_directories(systemDir);
        for (const std::string& dir : {root.Dir(), userDir, systemDir}) ASSERT_TRUE(OpenToEveryone(dir));
        c.make(userFile);
        c.make(systemFile);
        const std::string userBefore = Snapshot(userFile), systemBefore = Snapshot(systemFile);

        const ChildOutcome outcome = RunInChild([this] { return GiveUpRoot() ? Report(list) : "cannot become nobody"; });
        EXPECT_TRUE(outcome.Succeeded()) << outcome.Describe();
        if (!outcome.Succeeded()) continue;
        EXPECT_EQ(outcome.output, UnreadableReport(userFile, c.reason));
        EXPECT_EQ(Snapshot(userFile), userBefore);
        EXPECT_EQ(Snapshot(systemFile), systemBefore);
    }
}

// A system-wide file that cannot be read counts as much as the user's own: its entries may number
// the very device found now, so none is numbered, and the number asked for leads nowhere.
TEST_F(PortList, UnreadableSystemFileNumbersNoPortEither)
{
    const std::string device = Device("ttyUSB0");
    WriteFile(userDir, "[Ports]\nCOM2=" + Device("ttyUSB4") + "\n");
    fs::create_directories(systemDir);
    ASSERT_EQ(mkfifo((systemDir + "serialcomm.conf").c_str(), 0644), 0);
    devices = {{device, "", "", ""}};

    EXPECT_EQ(Report(list), UnreadableReport(systemDir + "serialcomm.conf", "it is a FIFO, not a regular file"));
    EXPECT_EQ(list.DevicePath(1), "");
    EXPECT_EQ(list.DevicePath(2), "");
    EXPECT_EQ(UserFile(), "[Ports]\nCOM2=" + root.File("dev/ttyUSB4") + "\n");
}

TEST(SystemPorts, EnumeratedNodesExistAndByIdLinksResolveToThem)
{
    for (const auto& port : EnumerateSystemPorts()) {
        EXPECT_TRUE(fs::exists(port.node)) << port.node;
        if (!port.byIdPath.empty()) {
            EXPECT_EQ(fs::canonical(port.byIdPath), fs::canonical(port.node)) << port.byIdPath;
        }
    }
}

}  // namespace
