#pragma once
#include "platform/FileSystem.h"

// Files opened with an advisory lock taken at once after the open, shared for reading (flock
// LOCK_SH | LOCK_NB) and exclusive otherwise (LOCK_EX | LOCK_NB): a lock of the other kind held by
// another process makes the open fail at once instead of waiting. Links are
// not followed for files that are created, so a planted link cannot redirect a write.
class LinuxFileSystem : public FileSystem {
public:
    std::unique_ptr<File> OpenExclusive(const std::string& path, FileMode mode, SystemError& error) override;
    bool Exists(const std::string& path) override;
    std::optional<FileIdentity> IdentityOf(const std::string& path) override;
    bool Remove(const std::string& path) override;
};
