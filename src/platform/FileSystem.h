#pragma once
#include "platform/SystemError.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

// Calendar fields of a moment in local time, with the offset in force at that moment.
struct LocalTime {
    int year = 0;    // four digits
    int month = 0;   // 1..12
    int day = 0;     // 1..31
    int hour = 0;    // 0..23
    int minute = 0;
    int second = 0;
};

// Who a file is, whichever name leads to it: tells the file a name leads to now from the one made
// earlier under that name.
struct FileIdentity {
    uint64_t device = 0;
    uint64_t inode = 0;
    bool operator==(const FileIdentity&) const = default;
};

// One open file. Closed when destroyed, so every way out closes it.
class File {
public:
    virtual ~File() = default;
    // Length in bytes, or -1 on error.
    virtual int64_t Length() = 0;
    virtual bool Seek(int64_t offset) = 0;
    // Reads up to count bytes; returns the count read (0 at the end), or -1 on error.
    virtual int64_t Read(void* buffer, size_t count) = 0;
    // Why the last Read returned -1; nothing failed (code 0) when no read has failed.
    virtual SystemError LastReadError() const { return {}; }
    // Writes all count bytes; returns count, or -1 on error (error then tells why).
    virtual int64_t Write(const void* data, size_t count, SystemError& error) = 0;
    // Last-write time in local time at that moment; nothing when it cannot be read.
    virtual std::optional<LocalTime> LastWriteLocalTime() = 0;
    virtual FileIdentity Identity() = 0;
    // How many names (hard links) the file has; 0 when it cannot be told.
    virtual uint64_t LinkCount() = 0;
};

enum class FileMode {
    Read,        // an existing file, read only
    ReadWrite,   // an existing file, read and write
    CreateNew,   // a new file made by this open, for this user alone; fails when the name exists (a link included)
};

// Files opened with exclusive sharing for writing and shared for reading: a Read open shares the
// file with other readers, and fails at once while a writer holds it; a ReadWrite or CreateNew open
// fails at once while anyone holds it. Readers are updaters side by side on other ports, reading one
// firmware file; nothing may change it while they read.
// Only regular files are opened: a directory, a FIFO, a device or a socket is refused at once with a
// reason (a FIFO never blocks the open).
class FileSystem {
public:
    virtual ~FileSystem() = default;
    // Null on failure, with error telling why.
    virtual std::unique_ptr<File> OpenExclusive(const std::string& path, FileMode mode,
                                                SystemError& error) = 0;
    virtual bool Exists(const std::string& path) = 0;
    // The identity of what the name itself is (a link is not followed); nothing when it is absent.
    virtual std::optional<FileIdentity> IdentityOf(const std::string& path) = 0;
    // True when the file was removed.
    virtual bool Remove(const std::string& path) = 0;
};
