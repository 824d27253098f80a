#include "platform/linux/LinuxDirectories.h"

#include "platform/linux/UniqueFd.h"

#include <cerrno>
#include <dirent.h>
#include <sys/file.h>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {
constexpr mode_t kPrivateDirMode = 0700;
constexpr mode_t kGroupOrOthersBits = 077;
constexpr const char* kTempDirPrefix = "pellacore-update-";
constexpr const char* kFallbackApplicationName = "pellacore-update";
// readlink of /proc/self/exe appends this when the program file was removed or replaced.
constexpr const char* kDeletedSuffix = " (deleted)";

std::string ExePath()
{
    std::string buffer(4096, '\0');
    const ssize_t n = readlink("/proc/self/exe", buffer.data(), buffer.size());
    if (n <= 0 || static_cast<size_t>(n) >= buffer.size()) return {};
    buffer.resize(static_cast<size_t>(n));
    const std::string deleted = kDeletedSuffix;
    if (buffer.size() > deleted.size() && buffer.ends_with(deleted)) buffer.resize(buffer.size() - deleted.size());
    return buffer;
}

// The program file's path: exePath when known, else argv0.
std::string ProgramPath(const std::string& exePath, const char* argv0)
{
    if (!exePath.empty()) return exePath;
    return argv0 != nullptr ? std::string(argv0) : std::string();
}

std::string Getenv(const char* name)
{
    const char* value = std::getenv(name);
    return value != nullptr ? std::string(value) : std::string();
}

bool IsAbsolute(const std::string& path) { return !path.empty() && path[0] == '/'; }

std::string WithoutTrailingSlashes(std::string path)
{
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    return path;
}

std::string HomeDirectory()
{
    std::string home = Getenv("HOME");
    if (IsAbsolute(home)) return home;
    if (const passwd* entry = getpwuid(getuid()); entry != nullptr && entry->pw_dir != nullptr)
        return entry->pw_dir;
    return "/";
}

std::string ErrorText(int code) { return std::strerror(code); }

}  // namespace

std::string ProgramDirectoryOf(const std::string& exePath, const char* argv0)
{
    const std::string path = ProgramPath(exePath, argv0);
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos) return {};
    return path.substr(0, slash + 1);
}

bool IsPathSeparator(char c) { return c == '/'; }

std::string WithTrailingSeparator(const std::string& directory)
{
    return !directory.empty() && directory.back() == '/' ? directory : directory + "/";
}

std::string ProgramDirectory(const char* argv0) { return ProgramDirectoryOf(ExePath(), argv0); }

std::string ApplicationNameOf(const std::string& exePath, const char* argv0)
{
    const std::string path = ProgramPath(exePath, argv0);
    std::string name = path.substr(path.rfind('/') == std::string::npos ? 0 : path.rfind('/') + 1);
    const size_t dot = name.rfind('.');
    if (dot != std::string::npos && dot > 0) name.resize(dot);
    return name.empty() ? kFallbackApplicationName : name;
}

std::string ApplicationName(const char* argv0) { return ApplicationNameOf(ExePath(), argv0); }

std::string CompanyConfigDirectory(const std::string& company)
{
    std::string base = Getenv("XDG_CONFIG_HOME");
    if (!IsAbsolute(base)) base = WithoutTrailingSlashes(HomeDirectory()) + "/.config";
    return WithoutTrailingSlashes(base) + "/" + company + "/";
}

std::vector<std::string> SystemCompanyConfigDirectories(const std::string& company)
{
    std::string list = Getenv("XDG_CONFIG_DIRS");
    if (list.empty()) list = "/etc/xdg";
    std::vector<std::string> directories;
    size_t start = 0;
    while (start <= list.size()) {
        size_t end = list.find(':', start);
        if (end == std::string::npos) end = list.size();
        const std::string entry = list.substr(start, end - start);
        if (IsAbsolute(entry)) directories.push_back(WithoutTrailingSlashes(entry) + "/" + company + "/");
        start = end + 1;
    }
    return directories;
}

namespace {
// Why the usual private directory dir may not be used, in a sentence naming it (shown); empty when
// it is this user's alone (made now, or made private now).
std::string UsualDirectoryRefusal(const std::string& dir, const std::string& shown, uid_t uid)
{
    if (mkdir(dir.c_str(), kPrivateDirMode) != 0 && errno != EEXIST)
        return "The private temporary directory " + shown + " could not be created: " + ErrorText(errno) + ".";
    struct stat seen{};
    if (lstat(dir.c_str(), &seen) != 0)
        return "The private temporary directory " + shown + " cannot be examined: " + ErrorText(errno) + ".";
    if (S_ISLNK(seen.st_mode))
        return "The private temporary directory " + shown + " is a symbolic link, which another user may have planted.";
    if (!S_ISDIR(seen.st_mode)) return "The private temporary directory " + shown + " is not a directory.";
    if (seen.st_uid != uid)
        return "The private temporary directory " + shown + " belongs to user id " + std::to_string(seen.st_uid) +
               ", not to you (user id " + std::to_string(uid) + ").";
    if ((seen.st_mode & kGroupOrOthersBits) == 0) return {};
    // Protect it through a descriptor that refuses links, and check it is still the directory
    // examined above, so a swap between the two looks cannot redirect the change of mode.
    const UniqueFd fd(open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    struct stat opened{};
    std::string why;
    if (fd.Get() < 0 || fstat(fd.Get(), &opened) != 0)
        why = ErrorText(errno);
    else if (opened.st_dev != seen.st_dev || opened.st_ino != seen.st_ino)
        why = "it was replaced while being checked";
    else if (fchmod(fd.Get(), kPrivateDirMode) != 0)
        why = ErrorText(errno);
    if (why.empty()) return {};
    return "The private temporary directory " + shown + " can be reached by other users and could not be made private: " +
           why + ".";
}
}  // namespace

std::string PrivateTempDirectory(std::string& problem)
{
    std::string notice;
    return PrivateTempDirectory(problem, notice);
}

std::string PrivateTempDirectory(std::string& problem, std::string& notice)
{
    problem.clear();
    notice.clear();
    std::string base = Getenv("TMPDIR");
    if (!IsAbsolute(base)) base = "/tmp";
    const uid_t uid = geteuid();
    const std::string dir = WithoutTrailingSlashes(base) + "/" + kTempDirPrefix + std::to_string(uid);
    const std::string shown = dir + "/";
    const std::string refusal = UsualDirectoryRefusal(dir, shown, uid);
    if (refusal.empty()) return shown;

    // Whoever put something in the way (another user of a shared directory, most likely) must not
    // stop the update: a new directory is made that nobody else can have made, for this run.
    std::string pattern = dir + "-XXXXXX";
    if (mkdtemp(pattern.data()) == nullptr) {
        problem = refusal + " No other directory could be made beside it either (" + ErrorText(errno) +
                  "): remove it, or set TMPDIR to a directory of your own, and try again.";
        return shown;
    }
    notice = refusal + " This run uses the new private directory " + pattern + "/ instead; remove " + shown +
             " (or have it removed) so that the next run need not.";
    return pattern + "/";
}

void RemoveAbandonedFiles(const std::string& directory, const std::string& prefix, const std::string& suffix)
{
    const UniqueFd dirFd(open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (dirFd.Get() < 0) return;
    // The listing takes a descriptor of its own, so dirFd stays for the removals below.
    UniqueFd listed(dup(dirFd.Get()));
    DIR* listing = listed.Get() < 0 ? nullptr : fdopendir(listed.Get());
    if (listing == nullptr) return;
    listed.Release();
    std::vector<std::string> names;
    while (const dirent* entry = readdir(listing)) {
        const std::string name = entry->d_name;
        if (name.size() > prefix.size() + suffix.size() && name.starts_with(prefix) && name.ends_with(suffix))
            names.push_back(name);
    }
    closedir(listing);
    const uid_t uid = geteuid();
    for (const std::string& name : names) {
        const UniqueFd fd(openat(dirFd.Get(), name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
        struct stat info{};
        if (fd.Get() < 0 || fstat(fd.Get(), &info) != 0 || !S_ISREG(info.st_mode) || info.st_uid != uid) continue;
        // An image is locked by its maker before its first byte is written, so an empty one may be
        // one just made and not yet locked.
        if (info.st_size == 0) continue;
        // The lock is the maker's for as long as its update runs: one that can be taken is left from
        // a run that ended without removing it (killed).
        if (flock(fd.Get(), LOCK_EX | LOCK_NB) != 0) continue;
        struct stat named{};
        if (fstatat(dirFd.Get(), name.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 && named.st_dev == info.st_dev &&
            named.st_ino == info.st_ino)
            unlinkat(dirFd.Get(), name.c_str(), 0);
    }
}
