#include "platform/linux/PortHolders.h"

#include "platform/linux/SmallFile.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fstream>
#include <memory>
#include <optional>
#include <sstream>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>
#include <vector>

namespace {
constexpr const char* kProcDirectory = "/proc/";
constexpr const char* kDevDirectory = "/dev/";
constexpr const char* kLockPrefix = "LCK..";
constexpr const char* kLocksFile = "/proc/locks";
// The majors reserved for the slaves of Unix 98 pseudo-terminals, 136 to 143. The kernel gives
// every slave major 136 and its number as the minor (/dev/pts/300 is 136:300).
constexpr unsigned kFirstPtySlaveMajor = 136;
constexpr unsigned kPtySlaveMajors = 8;
// /dev/ptmx (and /dev/pts/ptmx): every master is opened through it and shows its number.
constexpr unsigned kPtmxMajor = 5;
constexpr unsigned kPtmxMinor = 2;
// What /proc/<pid>/fdinfo/<fd> of a master says its slave is.
constexpr const char* kTtyIndexField = "tty-index:";
// comm holds 15 characters and a newline; fdinfo a few short lines; a lock file 11 bytes.
constexpr size_t kProcTextMaxBytes = 4096;
constexpr size_t kLockFileMaxBytes = 128;
constexpr size_t kMaxPidDigits = 10;
// The characters of a program's name that comm keeps (TASK_COMM_LEN less its terminator).
constexpr size_t kCommMaxCharacters = 15;
// readlink of /proc/<pid>/exe appends this when the program file was removed or replaced.
constexpr const char* kDeletedSuffix = " (deleted)";

struct CloseDirectory {
    void operator()(DIR* dir) const { closedir(dir); }
};
using Directory = std::unique_ptr<DIR, CloseDirectory>;

Directory OpenDirectory(const std::string& path) { return Directory(opendir(path.c_str())); }

bool AllDigits(const std::string& text)
{
    return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// The number of the pseudo-terminal whose slave is device, as the master's fdinfo gives it.
std::optional<int> PtyIndexOf(dev_t device)
{
    if (!IsPseudoTerminalSlave(device)) return std::nullopt;
    return static_cast<int>(minor(device));
}

// The slave number of the master behind /proc/<pid>/fd/<fd>; nothing when fdinfo does not say.
std::optional<int> MasterIndexOf(const std::string& processDir, const std::string& fd)
{
    const SmallFile info = ReadSmallFile(processDir + "fdinfo/" + fd, kProcTextMaxBytes);
    const size_t field = info.text.find(kTtyIndexField);
    if (info.state != SmallFileState::Read || field == std::string::npos) return std::nullopt;
    const char* digits = info.text.c_str() + field + std::strlen(kTtyIndexField);
    char* end = nullptr;
    const long index = std::strtol(digits, &end, 10);
    if (end == digits) return std::nullopt;
    return static_cast<int>(index);
}

std::string BaseName(const std::string& path) { return path.substr(path.rfind('/') + 1); }

// The program's file name as the process was started with it, longer than comm (which the kernel
// cuts to kCommMaxCharacters): the name of its program file (exe, readable for this user's
// processes), else that of its first argument (cmdline, readable for all); each only when it
// begins as comm does, since a process may give itself any first argument.
std::string FullNameOf(const std::string& processDir, const std::string& comm)
{
    char target[PATH_MAX];
    const ssize_t length = readlink((processDir + "exe").c_str(), target, sizeof target - 1);
    std::vector<std::string> candidates;
    if (length > 0) {
        std::string exe(target, static_cast<size_t>(length));
        if (exe.ends_with(kDeletedSuffix)) exe.resize(exe.size() - std::strlen(kDeletedSuffix));
        candidates.push_back(BaseName(exe));
    }
    const std::string cmdline = ReadSmallFile(processDir + "cmdline", kProcTextMaxBytes).text;
    candidates.push_back(BaseName(cmdline.substr(0, cmdline.find('\0'))));
    for (const std::string& name : candidates)
        if (name.size() > comm.size() && name.starts_with(comm)) return name;
    return comm;
}

std::string ProgramOf(pid_t pid)
{
    const std::string processDir = kProcDirectory + std::to_string(pid) + "/";
    std::string name = ReadSmallFile(processDir + "comm", kProcTextMaxBytes).text;
    if (!name.empty() && name.back() == '\n') name.pop_back();
    return name.size() == kCommMaxCharacters ? FullNameOf(processDir, name) : name;
}

// Alive, or alive under another user (kill may not signal it, but it is there).
bool IsRunning(pid_t pid) { return pid > 0 && (kill(pid, 0) == 0 || errno == EPERM); }

// The pid a UUCP lock file holds: ASCII digits with blanks around them, or a binary int; 0 when
// it holds neither.
pid_t PidOfLock(const std::string& text)
{
    const size_t first = text.find_first_not_of(" \t\n");
    const size_t last = text.find_last_not_of(" \t\n");
    if (first != std::string::npos) {
        const std::string digits = text.substr(first, last - first + 1);
        if (AllDigits(digits) && digits.size() <= kMaxPidDigits) {
            const long long pid = std::stoll(digits);
            return pid <= INT_MAX ? static_cast<pid_t>(pid) : 0;
        }
    }
    if (text.size() == sizeof(int)) {
        int pid = 0;
        std::memcpy(&pid, text.data(), sizeof pid);
        return pid;
    }
    return 0;
}

std::string LastComponent(const std::string& path) { return path.substr(path.rfind('/') + 1); }

std::string Canonical(const std::string& path)
{
    std::unique_ptr<char, decltype(&std::free)> resolved(realpath(path.c_str(), nullptr), &std::free);
    return resolved ? std::string(resolved.get()) : path;
}

// The names lock files of devicePath may carry after "LCK..", without repeats.
std::vector<std::string> LockNamesOf(const std::string& devicePath)
{
    const std::string device = Canonical(devicePath);
    std::vector<std::string> names{LastComponent(devicePath), LastComponent(device)};
    if (device.rfind(kDevDirectory, 0) == 0) {
        std::string underDev = device.substr(std::strlen(kDevDirectory));
        std::replace(underDev.begin(), underDev.end(), '/', '_');
        names.push_back(underDev);
    }
    std::vector<std::string> unique;
    for (const auto& name : names)
        if (!name.empty() && std::find(unique.begin(), unique.end(), name) == unique.end()) unique.push_back(name);
    return unique;
}
}  // namespace

bool IsPseudoTerminalSlave(dev_t device)
{
    return major(device) >= kFirstPtySlaveMajor && major(device) < kFirstPtySlaveMajor + kPtySlaveMajors;
}

std::vector<PortHolder> FindProcessesHolding(dev_t device)
{
    const std::optional<int> ptyIndex = PtyIndexOf(device);
    const dev_t ptmx = makedev(kPtmxMajor, kPtmxMinor);
    std::vector<PortHolder> holders;
    const Directory proc = OpenDirectory(kProcDirectory);
    if (!proc) return holders;
    const std::string self = std::to_string(getpid());
    while (const dirent* process = readdir(proc.get())) {
        const std::string pid = process->d_name;
        if (!AllDigits(pid) || pid == self) continue;
        const std::string processDir = kProcDirectory + pid + "/";
        // Hidden for processes of other users: EACCES. Gone meanwhile: ENOENT.
        const Directory fds = OpenDirectory(processDir + "fd");
        if (!fds) continue;
        bool holdsDevice = false;
        bool holdsItsMaster = false;
        while (const dirent* fd = readdir(fds.get())) {
            struct stat info{};
            // stat follows the link to the open file itself; it opens nothing, so it never waits.
            if (fd->d_name[0] == '.' || fstatat(dirfd(fds.get()), fd->d_name, &info, 0) != 0) continue;
            if (!S_ISCHR(info.st_mode)) continue;
            if (info.st_rdev == device) holdsDevice = true;
            if (ptyIndex && info.st_rdev == ptmx) {
                // A master whose slave fdinfo does not name (an older kernel) may be this line's:
                // better to miss a holder than to refuse the device end of a simulated line.
                const std::optional<int> index = MasterIndexOf(processDir, fd->d_name);
                if (!index || *index == *ptyIndex) holdsItsMaster = true;
            }
        }
        if (holdsDevice && !holdsItsMaster) {
            const pid_t holder = static_cast<pid_t>(std::stol(pid));
            holders.push_back({holder, ProgramOf(holder), {}});
        }
    }
    return holders;
}

std::vector<PortHolder> FindLockingProcesses(dev_t fileSystem, ino_t inode)
{
    // Lines such as "1: FLOCK  ADVISORY  WRITE 4242 00:1b:3 0 EOF", or with "->" after the number
    // for a process waiting for the lock; the device of the file system in hex, the inode decimal.
    std::ifstream locks(kLocksFile);
    std::vector<PortHolder> holders;
    for (std::string line; std::getline(locks, line);) {
        std::istringstream fields(line);
        std::string number, kind, mode, access, file;
        long long pid = 0;
        fields >> number >> kind;
        if (kind == "->") fields >> kind;
        if (!(fields >> mode >> access >> pid >> file)) continue;
        unsigned fileMajor = 0, fileMinor = 0;
        unsigned long long fileInode = 0;
        if (std::sscanf(file.c_str(), "%x:%x:%llu", &fileMajor, &fileMinor, &fileInode) != 3) continue;
        if (makedev(fileMajor, fileMinor) != fileSystem || fileInode != inode) continue;
        // An open file description lock shows -1: it belongs to no one process.
        if (pid <= 0 || pid > INT_MAX || pid == getpid()) continue;
        const bool known = std::any_of(holders.begin(), holders.end(), [pid](const PortHolder& h) { return h.pid == pid; });
        if (!known) holders.push_back({static_cast<pid_t>(pid), ProgramOf(static_cast<pid_t>(pid)), {}});
    }
    return holders;
}

std::vector<PortHolder> FindUucpLockOwners(const std::string& devicePath,
                                           const std::vector<std::string>& lockDirectories)
{
    std::vector<PortHolder> owners;
    const std::vector<std::string> names = LockNamesOf(devicePath);
    for (std::string dir : lockDirectories) {
        if (!dir.empty() && dir.back() != '/') dir += '/';
        for (const auto& name : names) {
            const std::string lockFile = dir + kLockPrefix + name;
            const SmallFile lock = ReadSmallFile(lockFile, kLockFileMaxBytes);
            if (lock.state != SmallFileState::Read) continue;
            const pid_t pid = PidOfLock(lock.text);
            if (pid == getpid() || !IsRunning(pid)) continue;
            // /var/lock is usually a link to /run/lock: one lock, found twice.
            const bool known = std::any_of(owners.begin(), owners.end(), [pid](const PortHolder& h) { return h.pid == pid; });
            if (!known) owners.push_back({pid, ProgramOf(pid), lockFile});
        }
    }
    return owners;
}

std::string DescribeHolders(const std::vector<PortHolder>& holders)
{
    std::string text;
    for (size_t i = 0; i < holders.size(); ++i) {
        const PortHolder& holder = holders[i];
        if (i > 0) text += i + 1 == holders.size() ? " and " : ", ";
        text += holder.program.empty() ? std::string("a program") : holder.program;
        text += " (pid " + std::to_string(holder.pid);
        if (!holder.lockFile.empty()) text += ", lock file " + holder.lockFile;
        text += ")";
    }
    return text;
}
