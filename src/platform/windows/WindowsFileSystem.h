#pragma once
#include "platform/FileSystem.h"

// Files through CreateFileW, shared with other readers (FILE_SHARE_READ) for a Read open and with
// nobody (share mode 0) otherwise: while this process reads a file others may only read it, while it
// writes one no other may open it, and an open that the holders' share modes refuse fails at once
// (ERROR_SHARING_VIOLATION).
class WindowsFileSystem : public FileSystem {
public:
    std::unique_ptr<File> OpenExclusive(const std::string& path, FileMode mode, SystemError& error) override;
    bool Exists(const std::string& path) override;
    std::optional<FileIdentity> IdentityOf(const std::string& path) override;
    bool Remove(const std::string& path) override;
};
