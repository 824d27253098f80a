#pragma once
#include "platform/SettingsStore.h"

#include <string>

// The settings file of an application: CompanyConfigDirectory(company) + applicationName + ".conf".
std::string SettingsFilePath(const std::string& company, const std::string& applicationName);

// Settings kept in an INI file ([Section] Entry=value), read afresh at every call so that two
// programs sharing the file (the window and the terminal front end) see each other's writes.
// Calls read or write the small file and return; a missing directory is made when writing. A file
// (or, for a write, its lock file "<file>.lock") that is not a regular file, such as a FIFO or a
// link to a device, is never opened: it would block or never end.
class LinuxSettingsStore : public SettingsStore {
public:
    explicit LinuxSettingsStore(std::string filePath);

    // Nothing when the entry is absent, its text is not a decimal 32-bit integer, or the file is not
    // a regular file.
    std::optional<int32_t> ReadInt(const std::string& section, const std::string& entry) override;
    // Writes and flushes the file; false when the file could not be written, or when it held lines
    // that are not settings (they are dropped when the file is written). error.reason names the
    // file and, where the system tells, why and which path refused: code is that errno (ENOTDIR
    // when a file stands where a directory must be, EISDIR when the file's path is a directory,
    // EACCES, EROFS), EIO when the system gives no reason, EINVAL for a file that is not settings
    // and for a file or lock file that is not a regular file (a FIFO, a device).
    bool WriteInt(const std::string& section, const std::string& entry, int32_t value,
                  SystemError& error) override;

    const std::string& FilePath() const { return filePath; }

private:
    std::string filePath;
};
