// Who else holds the line when the driver opens it, on real pseudo-terminals: programs that have
// the device open without any lock, UUCP lock files, and the exclusive mark a killed run leaves.
#include "platform/linux/LinuxSerialDriver.h"
#include "tests/linux/PtyPair.h"
#include "tests/linux/UpdaterRun.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fcntl.h>
#include <grp.h>
#include <memory>
#include <stdexcept>
#include <string>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

constexpr int kPort = 5;
constexpr uid_t kNobody = 65534;
// Longer than any test here runs; the process is killed when its object goes.
constexpr const char* kSleepSeconds = "600";

// A "sleep" process that keeps the given descriptors of this process open (close-on-exec is
// cleared in the child only); killed when the object goes.
class SleepingProgram {
public:
    // program: "sleep" on the PATH, or the path of a copy of it under another name.
    explicit SleepingProgram(const std::vector<int>& kept = {}, const std::string& program = "sleep")
    {
        int started[2];
        if (pipe2(started, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
        pid = fork();
        if (pid == 0) {
            close(started[0]);
            for (int fd : kept) fcntl(fd, F_SETFD, 0);
            const std::string name = program.substr(program.rfind('/') + 1);
            execlp(program.c_str(), name.c_str(), kSleepSeconds, static_cast<char*>(nullptr));
            const char failed = 1;
            if (write(started[1], &failed, 1) != 1) _exit(126);
            _exit(127);
        }
        close(started[1]);
        // The pipe closes at the exec (close-on-exec), or says that the exec failed.
        char failed = 0;
        ssize_t n;
        while ((n = read(started[0], &failed, 1)) < 0 && errno == EINTR) {
        }
        close(started[0]);
        if (pid < 0 || n != 0) throw std::runtime_error("cannot start sleep");
    }
    ~SleepingProgram()
    {
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
    }
    SleepingProgram(const SleepingProgram&) = delete;
    SleepingProgram& operator=(const SleepingProgram&) = delete;

    pid_t Pid() const { return pid; }

private:
    pid_t pid = -1;
};

// The pid of a process that has ended and been reaped.
pid_t DeadPid()
{
    const pid_t child = fork();
    if (child == 0) _exit(0);
    waitpid(child, nullptr, 0);
    return child;
}

// The sleep program's file, found on the PATH.
std::string SleepPath()
{
    const std::string path = std::getenv("PATH") ? std::getenv("PATH") : "/usr/bin:/bin";
    for (size_t start = 0; start <= path.size();) {
        const size_t end = std::min(path.find(':', start), path.size());
        const std::string candidate = path.substr(start, end - start) + "/sleep";
        if (access(candidate.c_str(), X_OK) == 0) return candidate;
        start = end + 1;
    }
    return "/bin/sleep";
}

class PortHoldersOnPty : public ::testing::Test {
protected:
    // The slave's own name in /dev/pts, e.g. "7".
    std::string SlaveNumber() const { return pty.SlavePath().substr(pty.SlavePath().rfind('/') + 1); }

    PtyPair pty;
    TempDir lockDir;   // stands for /var/lock and /run/lock
    LinuxSerialDriver driver{[this](int port) { return port == kPort ? pty.SlavePath() : std::string(); },
                             {lockDir.Dir()}};
};

// Another program that has the slave open takes the device's answers however it opened it; the
// program that plays the device holds the master and usually the slave too (to keep the line up
// between opens), and is the line itself, not another user of it.
TEST_F(PortHoldersOnPty, ProgramsHoldingTheLineAreNamedButNotItsDeviceEnd)
{
    struct Case {
        const char* what;
        std::vector<int> kept;   // of this process's descriptors, what the sleeping program holds
        bool refused;
    };
    const Case cases[] = {
        {"the slave alone, as a terminal program", {pty.SlaveFd()}, true},
        {"the master alone, as socat making a link", {pty.MasterFd()}, false},
        {"master and slave, as the simulated device", {pty.MasterFd(), pty.SlaveFd()}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const SleepingProgram holder(c.kept);
        SystemError error;
        const auto device = driver.Open(kPort, error);
        if (!c.refused) {
            EXPECT_NE(device, nullptr) << error.Details();
            continue;
        }
        EXPECT_EQ(device, nullptr);
        EXPECT_EQ(error.code, EBUSY);
        EXPECT_EQ(error.reason, "The port is held by sleep (pid " + std::to_string(holder.Pid()) + ") (" +
                                    pty.SlavePath() + ")");
        EXPECT_EQ(error.fault, SystemFault::PortBusy);
    }
}

// The kernel keeps 15 characters of a program's name (comm): a holder with a longer name is named
// whole, as its program file is called, so "pellacore-updat" is not mistaken for another program.
TEST_F(PortHoldersOnPty, AHolderWithALongNameIsNamedWhole)
{
    const TempDir bin;
    const std::string longName = "pellacore-update-cli";
    std::filesystem::copy_file(SleepPath(), bin.File(longName));
    chmod(bin.File(longName).c_str(), 0755);
    const SleepingProgram holder({pty.SlaveFd()}, bin.File(longName));

    SystemError error;
    EXPECT_EQ(driver.Open(kPort, error), nullptr);
    EXPECT_EQ(error.reason, "The port is held by " + longName + " (pid " + std::to_string(holder.Pid()) + ") (" +
                                pty.SlavePath() + ")");
}

// minicom and picocom name the lock after the device's last path component, other programs after
// its path under /dev with "/" as "_"; the pid is ten ASCII digits and a newline, or a binary int.
// A lock whose process has ended is left behind by a crash and refuses nothing.
TEST_F(PortHoldersOnPty, LiveUucpLockRefusesTheOpenAndAStaleOneDoesNot)
{
    const SleepingProgram locker;
    const pid_t live = locker.Pid();
    const pid_t dead = DeadPid();
    struct Case {
        std::string name;
        pid_t pid;
        bool binary;
    };
    const Case cases[] = {
        {"LCK.." + SlaveNumber(), live, false},
        {"LCK..pts_" + SlaveNumber(), live, true},
        {"LCK.." + SlaveNumber(), dead, false},
        {"LCK..pts_" + SlaveNumber(), dead, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name + (c.binary ? ", binary pid " : ", ASCII pid ") + std::to_string(c.pid));
        const std::string lockFile = lockDir.File(c.name);
        if (c.binary) {
            const int pid = c.pid;
            lockDir.Write(c.name, std::string(reinterpret_cast<const char*>(&pid), sizeof pid));
        } else {
            char text[16];
            std::snprintf(text, sizeof text, "%10d\n", static_cast<int>(c.pid));
            lockDir.Write(c.name, text);
        }
        SystemError error;
        const auto device = driver.Open(kPort, error);
        if (c.pid == dead) {
            EXPECT_NE(device, nullptr) << error.Details();
        } else {
            EXPECT_EQ(device, nullptr);
            EXPECT_EQ(error.code, EBUSY);
            EXPECT_EQ(error.reason, "The port is held by sleep (pid " + std::to_string(live) + ", lock file " +
                                        lockFile + ") (" + pty.SlavePath() + ")");
            EXPECT_EQ(error.fault, SystemFault::PortBusy);
        }
        unlink(lockFile.c_str());
    }
}

// The driver's error for an open by an ordinary user. Root ignores the exclusive mark, so as root
// the open is made by "nobody" in a child process, with the device opened to every user.
SystemError OpenAsOrdinaryUser(LinuxSerialDriver& driver, const std::string& slavePath)
{
    SystemError error;
    if (geteuid() != 0) {
        if (driver.Open(kPort, error) != nullptr) error.reason = "opened";
        return error;
    }
    if (chmod(slavePath.c_str(), 0666) != 0) return {-1, "cannot open the device to every user", ""};
    int channel[2];
    if (pipe2(channel, O_CLOEXEC) != 0) return {-1, "pipe failed", ""};
    const pid_t user = fork();
    if (user == 0) {
        if (setgroups(0, nullptr) != 0 || setgid(kNobody) != 0 || setuid(kNobody) != 0) _exit(3);
        SystemError seen;
        if (driver.Open(kPort, seen) != nullptr) seen.reason = "opened";
        const std::string text = std::to_string(seen.code) + "\n" + seen.reason + "\n" +
                                 std::to_string(static_cast<int>(seen.fault));
        _exit(write(channel[1], text.data(), text.size()) == static_cast<ssize_t>(text.size()) ? 0 : 5);
    }
    close(channel[1]);
    std::string text;
    char buffer[1024];
    for (ssize_t n; (n = read(channel[0], buffer, sizeof buffer)) > 0;) text.append(buffer, static_cast<size_t>(n));
    close(channel[0]);
    int status = 0;
    waitpid(user, &status, 0);
    const size_t first = text.find('\n'), second = text.find('\n', first + 1);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 || second == std::string::npos)
        return {-1, "the child failed: " + std::to_string(status), text};
    error.code = std::stoi(text.substr(0, first));
    error.reason = text.substr(first + 1, second - first - 1);
    error.fault = static_cast<SystemFault>(std::stoi(text.substr(second + 1)));
    return error;
}

// What an ordinary user meets after a run was killed mid-transfer: the run set the terminal's
// exclusive mark, which a pseudo-terminal keeps while its master is open, and the kernel refuses
// the next open with EBUSY although no program holds the line. The person must learn that, and
// what to do, rather than to close a program that does not exist. A run that still holds the port
// gives the same EBUSY, and is named, also when this user cannot see what it has open (a process
// of root, seen by nobody) or it holds the master too (it was forked from the device's end).
TEST_F(PortHoldersOnPty, MarkLeftByAKilledRunIsToldApartFromAHolder)
{
    for (const bool killed : {true, false}) {
        SCOPED_TRACE(killed ? "the run was killed" : "the run holds the port");
        const UpdaterRun run(driver, kPort, killed ? UpdaterRun::End::KilledAtOnce : UpdaterRun::End::Holds);
        ASSERT_EQ(run.holding, !killed);
        int exclusive = 0;
        ASSERT_EQ(ioctl(pty.SlaveFd(), TIOCGEXCL, &exclusive), 0);
        ASSERT_EQ(exclusive, 1) << "the run did not leave the mark";

        const SystemError error = OpenAsOrdinaryUser(driver, pty.SlavePath());
        EXPECT_EQ(error.code, EBUSY) << error.Details();
        if (killed) {
            EXPECT_EQ(error.reason, "The port is still marked for exclusive use, but no program you can see has "
                                    "it open (" + pty.SlavePath() + ")");
            EXPECT_EQ(error.fault, SystemFault::PortLeftMarked);
        } else {
            EXPECT_EQ(error.reason.rfind("The port is held by ", 0), 0u) << error.reason;
            EXPECT_NE(error.reason.find("(pid " + std::to_string(run.Pid()) + ")"), std::string::npos)
                << error.reason;
            EXPECT_EQ(error.fault, SystemFault::PortBusy);
        }
        // The mark of the killed run stays on the line; cleared for the next case.
        ASSERT_EQ(ioctl(pty.SlaveFd(), TIOCNXCL), 0);
    }
}

}  // namespace
