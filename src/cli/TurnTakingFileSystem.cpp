/*
 * Makes the jobs of one process take turns on each path. A write open waits until no one here
 * holds the path, and a read open waits only while a writer holds it. Each file returned hands its
 * turn back when it is destroyed.
 */
#include "cli/TurnTakingFileSystem.h"

#include <utility>

// A file of the system, whose path is given back for the next turn when it is closed.
class TurnTakingFileSystem::HeldFile : public File {
public:
    HeldFile(TurnTakingFileSystem& owner, std::string path, std::unique_ptr<File> file)
        : owner(owner), path(std::move(path)), file(std::move(file))
    {
    }
    ~HeldFile() override
    {
        // The system file is closed before the turn is given back, so the next holder never meets
        // it still open.
        file.reset();
        owner.Release(path);
    }

    int64_t Length() override { return file->Length(); }
    bool Seek(int64_t offset) override { return file->Seek(offset); }
    int64_t Read(void* buffer, size_t count) override { return file->Read(buffer, count); }
    SystemError LastReadError() const override { return file->LastReadError(); }
    int64_t Write(const void* data, size_t count, SystemError& error) override
    {
        return file->Write(data, count, error);
    }
    std::optional<LocalTime> LastWriteLocalTime() override { return file->LastWriteLocalTime(); }
    FileIdentity Identity() override { return file->Identity(); }
    uint64_t LinkCount() override { return file->LinkCount(); }

private:
    TurnTakingFileSystem& owner;
    std::string path;
    std::unique_ptr<File> file;
};

namespace {
constexpr int kWriter = -1;   // a path's holder count while a writer holds it
}  // namespace

std::unique_ptr<File> TurnTakingFileSystem::OpenExclusive(const std::string& path, FileMode mode, SystemError& error)
{
    const bool reads = mode == FileMode::Read;
    {
        std::unique_lock lock(mutex);
        released.wait(lock, [&] {
            const auto holders = held.find(path);
            return holders == held.end() || (reads && holders->second != kWriter);
        });
        if (reads)
            ++held[path];
        else
            held[path] = kWriter;
    }
    // Opened outside the lock, so opens of other paths need not wait for this one; the turn is
    // already taken.
    std::unique_ptr<File> file = files.OpenExclusive(path, mode, error);
    if (!file) {
        Release(path);
        return nullptr;
    }
    return std::make_unique<HeldFile>(*this, path, std::move(file));
}

void TurnTakingFileSystem::Release(const std::string& path)
{
    {
        std::lock_guard lock(mutex);
        const auto holders = held.find(path);
        // A writer's entry goes at once; a reader's entry goes when the last reader leaves.
        if (holders->second == kWriter || --holders->second == 0) held.erase(holders);
    }
    // One condition variable serves every path, so all waiters wake and each checks its own path.
    released.notify_all();
}
