#include "platform/linux/LinuxFileSystem.h"

#include "platform/linux/SmallFile.h"
#include "platform/linux/UniqueFd.h"

#include <cerrno>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

SystemError ErrorOf(int code, const std::string& path)
{
    SystemError error;
    error.code = code;
    error.reason = std::string(std::strerror(code)) + " (" + path + ")";
    if (code == EWOULDBLOCK) error.reason = "The file is in use by another program (" + path + ")";
    if (code == ENOSPC) error.hint = "The disk is full: free some space and try again.";
    return error;
}

SystemError NotARegularFile(const std::string& path, mode_t mode)
{
    return {EINVAL, "Not a regular file (" + path + ")",
            "It is " + FileKindOf(mode) + ": name a regular file here."};
}

class LinuxFile : public File {
public:
    LinuxFile(int fd, std::string path) : fd(fd), path(std::move(path)) {}
    ~LinuxFile() override { close(fd); }

    int64_t Length() override
    {
        struct stat info{};
        return fstat(fd, &info) == 0 ? static_cast<int64_t>(info.st_size) : -1;
    }

    bool Seek(int64_t offset) override { return lseek(fd, offset, SEEK_SET) == offset; }

    int64_t Read(void* buffer, size_t count) override
    {
        for (;;) {
            const ssize_t n = read(fd, buffer, count);
            if (n >= 0) return n;
            if (errno != EINTR) {
                readError = ErrorOf(errno, path);
                return -1;
            }
        }
    }

    SystemError LastReadError() const override { return readError; }

    int64_t Write(const void* data, size_t count, SystemError& error) override
    {
        const auto* bytes = static_cast<const char*>(data);
        size_t done = 0;
        while (done < count) {
            const ssize_t n = write(fd, bytes + done, count - done);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) {
                error = ErrorOf(n < 0 ? errno : ENOSPC, path);
                return -1;
            }
            done += static_cast<size_t>(n);
        }
        return static_cast<int64_t>(count);
    }

    FileIdentity Identity() override
    {
        struct stat info{};
        if (fstat(fd, &info) != 0) return {};
        return {static_cast<uint64_t>(info.st_dev), static_cast<uint64_t>(info.st_ino)};
    }

    uint64_t LinkCount() override
    {
        struct stat info{};
        return fstat(fd, &info) == 0 ? static_cast<uint64_t>(info.st_nlink) : 0;
    }

    std::optional<LocalTime> LastWriteLocalTime() override
    {
        struct stat info{};
        if (fstat(fd, &info) != 0) return std::nullopt;
        // localtime_r applies the offset in force at the file's own date, as ls -l shows it.
        std::tm local{};
        const time_t when = info.st_mtim.tv_sec;
        if (localtime_r(&when, &local) == nullptr) return std::nullopt;
        return LocalTime{local.tm_year + 1900, local.tm_mon + 1, local.tm_mday,
                         local.tm_hour, local.tm_min, local.tm_sec};
    }

private:
    int fd;
    std::string path;
    SystemError readError;
};

}  // namespace

std::unique_ptr<File> LinuxFileSystem::OpenExclusive(const std::string& path, FileMode mode,
                                                     SystemError& error)
{
    // Looked at before the open, which has effects of its own on a device (a serial line raises
    // DTR); a new file is made with O_EXCL, which refuses whatever stands there.
    struct stat info{};
    if (mode != FileMode::CreateNew && stat(path.c_str(), &info) == 0 && !S_ISREG(info.st_mode) &&
        !S_ISDIR(info.st_mode)) {
        error = NotARegularFile(path, info.st_mode);
        return nullptr;
    }
    // O_NONBLOCK: a FIFO swapped in since would otherwise block the open until a writer comes.
    int flags = O_CLOEXEC | O_NONBLOCK | O_NOCTTY;
    switch (mode) {
    case FileMode::Read: flags |= O_RDONLY; break;
    case FileMode::ReadWrite: flags |= O_RDWR; break;
    // O_EXCL with O_NOFOLLOW: a name that exists, a planted link included, is never opened.
    case FileMode::CreateNew: flags |= O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW; break;
    }
    UniqueFd fd(open(path.c_str(), flags, 0600));
    if (fd.Get() < 0) {
        error = ErrorOf(errno, path);
        return nullptr;
    }
    if (fstat(fd.Get(), &info) != 0) {
        error = ErrorOf(errno, path);
        return nullptr;
    }
    if (!S_ISREG(info.st_mode)) {
        error = S_ISDIR(info.st_mode) ? ErrorOf(EISDIR, path) : NotARegularFile(path, info.st_mode);
        return nullptr;
    }
    // Reads and writes of a regular file never wait for a peer; the flag only guarded the open.
    fcntl(fd.Get(), F_SETFL, fcntl(fd.Get(), F_GETFL) & ~O_NONBLOCK);
    // Readers share the file (updaters on other ports read the one firmware file at once); a writer
    // holds it alone. Either is refused at once, never waits, while the other kind holds it.
    if (flock(fd.Get(), (mode == FileMode::Read ? LOCK_SH : LOCK_EX) | LOCK_NB) != 0) {
        error = ErrorOf(errno, path);
        return nullptr;
    }
    return std::make_unique<LinuxFile>(fd.Release(), path);
}

bool LinuxFileSystem::Exists(const std::string& path)
{
    struct stat info{};
    return lstat(path.c_str(), &info) == 0;
}

std::optional<FileIdentity> LinuxFileSystem::IdentityOf(const std::string& path)
{
    struct stat info{};
    if (lstat(path.c_str(), &info) != 0) return std::nullopt;
    return FileIdentity{static_cast<uint64_t>(info.st_dev), static_cast<uint64_t>(info.st_ino)};
}

bool LinuxFileSystem::Remove(const std::string& path)
{
    return unlink(path.c_str()) == 0;
}
