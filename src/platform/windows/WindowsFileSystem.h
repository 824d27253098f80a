#pragma once
#include "platform/FileSystem.h"

// Files through CreateFileW with share mode 0: while this process holds a file no other may open
// it, and an open of a file another program holds fails at once (ERROR_SHARING_VIOLATION).
class WindowsFileSystem : public FileSystem {
public:
    std::unique_ptr<File> OpenExclusive(const std::string& path, FileMode mode, SystemError& error) override;
    bool Exists(const std::string& path) override;
    std::optional<FileIdentity> IdentityOf(const std::string& path) override;
    bool Remove(const std::string& path) override;
};
