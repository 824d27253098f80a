#include "platform/linux/LinuxSettingsStore.h"

#include "platform/linux/LinuxDirectories.h"

#include <QSettings>
#include <QString>

#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace {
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
