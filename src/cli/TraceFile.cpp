// The log file on Linux: a regular file (or /dev/null) opened by this name alone, appended to
// through its descriptor, with the reason of a failed write kept.
#include "cli/TraceLog.h"

#include "platform/linux/SmallFile.h"
#include "platform/linux/UniqueFd.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <ostream>
#include <streambuf>
#include <sys/stat.h>
#include <unistd.h>

namespace {
constexpr const char* kNullDevice = "/dev/null";
constexpr mode_t kNewLogMode = 0666;   // less the umask, as any file a program makes

// Writes the text given, at each flush, to the end of the file; keeps the reason of the first write
// that failed.
class AppendingBuffer : public std::streambuf {
public:
    explicit AppendingBuffer(int fd) : fd(fd) {}

    const std::string& Failure() const { return failure; }

protected:
    int_type overflow(int_type c) override
    {
        if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
        pending.push_back(traits_type::to_char_type(c));
        return c;
    }

    std::streamsize xsputn(const char* text, std::streamsize count) override
    {
        pending.append(text, static_cast<size_t>(count));
        return count;
    }

    int sync() override
    {
        size_t done = 0;
        while (done < pending.size()) {
            const ssize_t n = write(fd.Get(), pending.data() + done, pending.size() - done);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) {
                if (failure.empty()) failure = std::strerror(n < 0 ? errno : ENOSPC);
                pending.clear();
                return -1;
            }
            done += static_cast<size_t>(n);
        }
        pending.clear();
        return 0;
    }

private:
    UniqueFd fd;
    std::string pending;
    std::string failure;
};

class AppendingStream : public std::ostream {
public:
    explicit AppendingStream(int fd) : std::ostream(nullptr), buffer(fd) { rdbuf(&buffer); }

private:
    AppendingBuffer buffer;
};

// Whether info is the null device's.
bool IsNullDevice(const struct stat& info)
{
    struct stat null{};
    return S_ISCHR(info.st_mode) && stat(kNullDevice, &null) == 0 && S_ISCHR(null.st_mode) &&
           info.st_rdev == null.st_rdev;
}

constexpr const char* kLinkRefusal = "it is a symbolic link, which is not followed for a log: name the file itself";

std::string KindRefusal(const struct stat& info)
{
    return S_ISLNK(info.st_mode) ? kLinkRefusal : NotRegularReason(info.st_mode);
}
}  // namespace

std::unique_ptr<std::ostream> OpenTraceFile(const std::string& path, std::string& error)
{
    // Looked at before the open, which has effects of its own on a device (a serial line raises
    // DTR, a FIFO would wait for a reader).
    struct stat info{};
    if (lstat(path.c_str(), &info) == 0 && !S_ISREG(info.st_mode) && !IsNullDevice(info)) {
        error = KindRefusal(info);
        return nullptr;
    }
    // O_NOFOLLOW: a link swapped in since is not followed either; O_NONBLOCK: nor is a FIFO waited on.
    UniqueFd fd(open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_NOFOLLOW | O_NOCTTY | O_NONBLOCK | O_CLOEXEC,
                     kNewLogMode));
    if (fd.Get() < 0) {
        const int code = errno;
        // ELOOP: a link; ENXIO: a FIFO without a reader.
        error = code == ELOOP ? kLinkRefusal : code == ENXIO ? NotRegularReason(S_IFIFO) : std::strerror(code);
        return nullptr;
    }
    if (fstat(fd.Get(), &info) != 0) {
        error = std::strerror(errno);
        return nullptr;
    }
    if (!S_ISREG(info.st_mode) && !IsNullDevice(info)) {
        error = KindRefusal(info);
        return nullptr;
    }
    return std::make_unique<AppendingStream>(fd.Release());
}

std::string TraceFileFailure(const std::ostream& file)
{
    const auto* buffer = dynamic_cast<const AppendingBuffer*>(file.rdbuf());
    if (buffer && !buffer->Failure().empty()) return buffer->Failure();
    return "the write failed";
}
