#include "platform/linux/LinuxFileSystem.h"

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
    int flags = O_CLOEXEC;
    switch (mode) {
    case FileMode::Read: flags |= O_RDONLY; break;
    case FileMode::ReadWrite: flags |= O_RDWR; break;
    // Truncation waits until the lock is ours, so a file held by another program is left intact.
    case FileMode::CreateReadWrite: flags |= O_RDWR | O_CREAT | O_NOFOLLOW; break;
    }
    const int fd = open(path.c_str(), flags, 0600);
    if (fd < 0) {
        error = ErrorOf(errno, path);
        return nullptr;
    }
    struct stat info{};
    if (fstat(fd, &info) == 0 && S_ISDIR(info.st_mode)) {
        close(fd);
        error = ErrorOf(EISDIR, path);
        return nullptr;
    }
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
        error = ErrorOf(errno, path);
        close(fd);
        return nullptr;
    }
    if (mode == FileMode::CreateReadWrite && ftruncate(fd, 0) != 0) {
        error = ErrorOf(errno, path);
        close(fd);
        return nullptr;
    }
    return std::make_unique<LinuxFile>(fd, path);
}

bool LinuxFileSystem::Exists(const std::string& path)
{
    struct stat info{};
    return lstat(path.c_str(), &info) == 0;
}

bool LinuxFileSystem::Remove(const std::string& path)
{
    return unlink(path.c_str()) == 0;
}
