#include "platform/linux/LinuxSettingsStore.h"

#include "platform/linux/LinuxDirectories.h"
#include "platform/linux/SmallFile.h"

#include <QSettings>
#include <QString>

#include <cerrno>
#include <cstring>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace {
// QLockFile's name for the lock QSettings takes beside the file while writing it.
constexpr const char* kLockFileSuffix = ".lock";

QString KeyOf(const std::string& section, const std::string& entry)
{
    return QString::fromStdString(section) + "/" + QString::fromStdString(entry);
}

// The directory part of path: "/" for a path right under the root, "." for a bare name.
std::string ParentOf(std::string path)
{
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    path.resize(slash);
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    return path;
}

// What the system says stops the settings file from being written: the errno and the path that
// refused. QSettings writes the file itself and, beside it, a lock file, so the file's directory
// must take new files too; when it is missing, the nearest directory that exists must take the
// new directories. code 0 when every check passes and the system gives no reason.
struct WriteRefusal {
    int code = 0;
    std::string path;
};

WriteRefusal FindWriteRefusal(const std::string& filePath)
{
    struct stat info{};
    if (stat(filePath.c_str(), &info) == 0) {
        if (S_ISDIR(info.st_mode)) return {EISDIR, filePath};
        if (access(filePath.c_str(), W_OK) != 0) return {errno, filePath};
    }
    std::string dir = ParentOf(filePath);
    for (;;) {
        if (stat(dir.c_str(), &info) == 0) {
            if (!S_ISDIR(info.st_mode)) return {ENOTDIR, dir};
            if (access(dir.c_str(), W_OK | X_OK) != 0) return {errno, dir};
            return {0, dir};
        }
        // ENOTDIR: a file stands further up the path; the walk up reaches it.
        if (errno != ENOENT && errno != ENOTDIR) return {errno, dir};
        const std::string parent = ParentOf(dir);
        if (parent == dir) return {0, dir};
        dir = parent;
    }
}

SystemError AccessErrorOf(const std::string& filePath)
{
    const WriteRefusal refusal = FindWriteRefusal(filePath);
    SystemError error;
    error.reason = "Cannot write the settings file " + filePath;
    if (refusal.code == 0) {
        error.code = EIO;
        error.hint = "Check that you may write " + refusal.path + " and that its disk is not full.";
        return error;
    }
    error.code = refusal.code;
    error.reason += std::string(": ") + std::strerror(refusal.code);
    if (refusal.path != filePath) error.reason += " (" + refusal.path + ")";
    switch (refusal.code) {
    case ENOTDIR:
        error.hint = "Move " + refusal.path + " aside: it is a file where a directory must be.";
        break;
    case EISDIR:
        error.hint = "Move " + refusal.path + " aside: it is a directory where the settings file must be.";
        break;
    default: error.hint = "Check that you may write " + refusal.path + "."; break;
    }
    return error;
}

// The mode of what stands at path (links followed) when it is something other than a regular file;
// nothing when it is a regular file or missing. QSettings opens its file, and for a write its lock
// file, with a plain open(): on a FIFO that waits for a writer that may never come, and a device
// such as /dev/zero is read until memory runs out. So neither is ever handed to it.
std::optional<mode_t> NotRegularMode(const std::string& path)
{
    struct stat info{};
    if (stat(path.c_str(), &info) != 0 || S_ISREG(info.st_mode)) return std::nullopt;
    return info.st_mode;
}

SystemError NotRegularErrorOf(const std::string& filePath, const std::string& refused, mode_t mode)
{
    SystemError error;
    error.code = EINVAL;
    error.reason = "Cannot write the settings file " + filePath + ": ";
    if (refused != filePath) error.reason += "its lock file " + refused + " is ";
    else error.reason += "it is ";
    error.reason += FileKindOf(mode) + ", not a regular file";
    error.hint = "Move " + refused + " aside: settings are kept in a regular file, made anew when missing.";
    return error;
}

SystemError FormatErrorOf(const std::string& filePath)
{
    SystemError error;
    error.code = EINVAL;
    error.reason = "The settings file " + filePath +
                   " is not valid: a line is neither [Section] nor Entry=value";
    error.hint = "Correct or remove the file. Lines that cannot be read are dropped whenever a setting "
                 "is written to it.";
    return error;
}
}  // namespace

std::string SettingsFilePath(const std::string& company, const std::string& applicationName)
{
    return CompanyConfigDirectory(company) + applicationName + ".conf";
}

LinuxSettingsStore::LinuxSettingsStore(std::string filePath) : filePath(std::move(filePath)) {}

std::optional<int32_t> LinuxSettingsStore::ReadInt(const std::string& section, const std::string& entry)
{
    // Reading takes no lock, so only the file itself must be regular.
    if (NotRegularMode(filePath)) return std::nullopt;
    const QSettings settings(QString::fromStdString(filePath), QSettings::IniFormat);
    const QVariant value = settings.value(KeyOf(section, entry));
    // Read from the file the value is a text; QSettings keeps values this process wrote with their
    // own type. A list (a text with commas) gives an empty text, which is no number either.
    if (!value.isValid()) return std::nullopt;
    bool ok = false;
    const int number = value.toString().toInt(&ok, 10);
    if (!ok) return std::nullopt;
    return static_cast<int32_t>(number);
}

bool LinuxSettingsStore::WriteInt(const std::string& section, const std::string& entry, int32_t value,
                                  SystemError& error)
{
    // A directory as the file keeps its own reason: QSettings fails on it at once, and
    // AccessErrorOf names it. As the lock file it is refused here, as QLockFile would try for ever
    // to remove it as a stale lock.
    if (const auto mode = NotRegularMode(filePath); mode && !S_ISDIR(*mode)) {
        error = NotRegularErrorOf(filePath, filePath, *mode);
        return false;
    }
    const std::string lockPath = filePath + kLockFileSuffix;
    if (const auto mode = NotRegularMode(lockPath)) {
        error = NotRegularErrorOf(filePath, lockPath, *mode);
        return false;
    }
    QSettings settings(QString::fromStdString(filePath), QSettings::IniFormat);
    settings.setValue(KeyOf(section, entry), static_cast<int>(value));
    settings.sync();
    // QSettings only says which kind of failure it met; the system is asked afresh for the reason.
    switch (settings.status()) {
    case QSettings::NoError: return true;
    case QSettings::FormatError: error = FormatErrorOf(filePath); return false;
    case QSettings::AccessError: break;
    }
    error = AccessErrorOf(filePath);
    return false;
}
