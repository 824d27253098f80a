#include "platform/linux/SmallFile.h"

#include "platform/linux/UniqueFd.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
constexpr size_t kReadChunkBytes = 64 * 1024;
constexpr size_t kBytesPerKiB = 1024;
constexpr size_t kBytesPerMiB = 1024 * 1024;

std::string SizeText(size_t bytes)
{
    if (bytes % kBytesPerMiB == 0) return std::to_string(bytes / kBytesPerMiB) + " MiB";
    if (bytes % kBytesPerKiB == 0) return std::to_string(bytes / kBytesPerKiB) + " KiB";
    return std::to_string(bytes) + " bytes";
}

SmallFile Refused(std::string reason)
{
    SmallFile file;
    file.state = SmallFileState::Refused;
    file.reason = std::move(reason);
    return file;
}

SmallFile TooLarge(size_t maxBytes) { return Refused("it is larger than " + SizeText(maxBytes)); }

// Missing for the errors that mean nothing is there, else refused with the system's reason.
SmallFile FailedWith(int code)
{
    if (code == ENOENT || code == ENOTDIR) return SmallFile{};
    return Refused(std::strerror(code));
}
}  // namespace

std::string FileKindOf(mode_t mode)
{
    switch (mode & S_IFMT) {
    case S_IFREG: return "a regular file";
    case S_IFIFO: return "a FIFO";
    case S_IFCHR: return "a character device";
    case S_IFBLK: return "a block device";
    case S_IFDIR: return "a directory";
    case S_IFSOCK: return "a socket";
    case S_IFLNK: return "a symbolic link";
    default: return "a special file";
    }
}

std::string NotRegularReason(mode_t mode) { return "it is " + FileKindOf(mode) + ", not a regular file"; }

SmallFile ReadSmallFile(const std::string& path, size_t maxBytes)
{
    // Looked at before the open, which has effects of its own on a device (a serial line raises
    // DTR) and would wait on a FIFO without O_NONBLOCK.
    struct stat info{};
    if (stat(path.c_str(), &info) != 0) return FailedWith(errno);
    if (!S_ISREG(info.st_mode)) return Refused(NotRegularReason(info.st_mode));

    UniqueFd fd(open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (fd.Get() < 0) return FailedWith(errno);
    if (fstat(fd.Get(), &info) != 0) return FailedWith(errno);
    if (!S_ISREG(info.st_mode)) return Refused(NotRegularReason(info.st_mode));
    if (static_cast<unsigned long long>(info.st_size) > maxBytes) return TooLarge(maxBytes);

    SmallFile file;
    // One byte more than allowed is asked for, so that a file grown since fstat is caught.
    std::string buffer(std::min(kReadChunkBytes, maxBytes + 1), '\0');
    for (;;) {
        const size_t room = maxBytes + 1 - file.text.size();
        const ssize_t n = read(fd.Get(), buffer.data(), std::min(buffer.size(), room));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return FailedWith(errno);
        if (n == 0) break;
        file.text.append(buffer.data(), static_cast<size_t>(n));
        if (file.text.size() > maxBytes) return TooLarge(maxBytes);
    }
    file.state = SmallFileState::Read;
    file.permissions = info.st_mode & (S_IRWXU | S_IRWXG | S_IRWXO);
    return file;
}
