#pragma once
#include "platform/FileSystem.h"

// Files opened with an advisory exclusive lock (flock LOCK_EX | LOCK_NB) taken at once after the
// open: a lock held by another process makes the open fail at once instead of waiting. Links are
// not followed for files that are created, so a planted link cannot redirect a write.
class LinuxFileSystem : public FileSystem {
public:
    std::unique_ptr<File> OpenExclusive(const std::string& path, FileMode mode, SystemError& error) override;
    bool Exists(const std::string& path) override;
    std::optional<FileIdentity> IdentityOf(const std::string& path) override;
    bool Remove(const std::string& path) override;
};
