#pragma once
#include "platform/FileSystem.h"

#include <condition_variable>
#include <mutex>
#include <set>
#include <string>

// The file system shared by the jobs of one run, each on its own thread. Files are opened
// exclusively, so two jobs that check or copy the one firmware file at the same moment would make
// the second fail as if another program held it. Here a job waits its turn instead: an open of a
// path that another job of this process holds open through this object waits until that file is
// closed. Every file is held only for a check or a copy, so a turn is short. Other programs are
// still refused at once, as the system refuses them.
class TurnTakingFileSystem : public FileSystem {
public:
    explicit TurnTakingFileSystem(FileSystem& files) : files(files) {}

    std::unique_ptr<File> OpenExclusive(const std::string& path, FileMode mode, SystemError& error) override;
    bool Exists(const std::string& path) override { return files.Exists(path); }
    std::optional<FileIdentity> IdentityOf(const std::string& path) override { return files.IdentityOf(path); }
    bool Remove(const std::string& path) override { return files.Remove(path); }

private:
    class HeldFile;
    void Release(const std::string& path);

    FileSystem& files;
    std::mutex mutex;
    std::condition_variable released;
    std::set<std::string> held;   // paths open through this object
};
