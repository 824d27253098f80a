#pragma once
#include "platform/FileSystem.h"

#include <condition_variable>
#include <mutex>
#include <map>
#include <string>

// The file system shared by the jobs of one run, each on its own thread. Readers share a file, on
// the system as here; an open for writing holds a file alone, so a job's write open of a path
// another job of this process holds open through this object waits until that file is closed
// (and a read open waits for a writer), instead of failing as if another program held it. Every
// file is held only for a check or a copy, so a turn is short. Other programs are still refused
// at once, as the system refuses them.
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
    // Paths open through this object: how many readers hold each, kWriter for a writer.
    std::map<std::string, int> held;
};
